// `changer --tool FILE pack OUT.zip`: an add-on's release as players unzip it into the add-on's
// folder: the files the tool names, as the folder spells them, the window program under the tool
// file's own name with the tool file beside it, and a players' guide. Every check runs first;
// with one problem nothing is written. The same folder gives the same bytes wherever it lies.
#pragma once

#include "check.h"
#include "tooltable.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace changer {

struct PackRequest {
    std::string toolFile;  // host paths, absolute: named before the run entered the add-on's folder
    std::string out;
    std::string window;    // the window program; empty: changerwindow.exe beside this program
    bool check = false;    // then unpack it in a fresh folder and install from there
};

// One entry of the zip: its name, and where its bytes come from.
struct PackEntry {
    std::string name;         // in the zip, "/" between names
    std::string tablePath;    // an add-on file, opened as the installs open it; else:
    std::string hostFile;     // the tool file or the window, by its host path; else:
    std::string text;         // the guide
};

struct PackPlan {
    CheckResult check;  // the add-on's check, with pack's own problems and notes after it
    std::vector<PackEntry> entries;  // sorted by name
};

// What `pack` would put in the zip, and what stands in its way, from the working folder.
PackPlan planPack(const Tool& tool, const PackRequest& request);

// Runs changer's command line (as main does) for --check's installs.
using ChangerCommand = std::function<int(const std::vector<std::string>& args)>;

// `pack`: prints the check's lines, then writes the zip when there is no problem; 0 when it is
// written (and, with --check, installs from its unpacked copy), else 1.
int runPack(const Tool& tool, const PackRequest& request, const ChangerCommand& changer, std::FILE* out, std::FILE* err);

// changerwindow.exe beside the running program, as the release lays them out; empty when the
// program's own file cannot be told.
std::string windowBesideProgram();

}  // namespace changer
