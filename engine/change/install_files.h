// Which files an install of a tool reads and writes, in which order, and whether it may write
// them: the one answer for the install, `check` and a restore's guard.
#pragma once

#include "contentproof.h"
#include "guard.h"
#include "report.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

// A file the install writes, in the order of the moves.
struct Output {
    // EarlierOriginal: an original that a changed file's new original displaces, under its new
    // name (a second name where the file system allows: it is the same file).
    enum Kind { Backup, EarlierOriginal, Original, Spliced, Whole } kind;
    std::string file;
    std::string copyOf;  // a backup's or an original's file, else empty
};

// A settings file changed from outside since our last command wrote it: the install keeps it
// as it is now as the new original, the version now in the folder as it shipped (or as edited).
struct Renewal {
    std::string file;     // as the tables write it
    std::string earlier;  // where its original goes, when one is there that holds other bytes
};

// Every file an install of `tool` writes, in the order of the moves: backups first. The first
// install keeps each settings file as the add-on shipped it: before it no backup exists; the
// first after a change from outside keeps the changed file (`renewals`).
// `wholeThere`: the file replaced whole is there, so it gets a backup.
std::vector<Output> outputsOf(const Tool& tool, bool wholeThere, const std::vector<Renewal>& renewals = {});

// The renewal of `file`, changed from outside and now holding `now`: its original moves to the
// first free earlier original's name unless it holds these very bytes. False, reported, when the
// original cannot be read.
bool renewalOf(const std::string& file, const ContentProof& now, Renewal& renewal, std::vector<Problem>& problems);

// The files of a tool's tables, each once (the files it replaces are among its targets).
std::vector<std::string> readsOf(const Tool& tool);

// Every target of `list` that cannot be replaced, before anything is written (checkWritable).
void checkTargetList(const std::vector<Output>& list, const Guard& guard, std::vector<Problem>& problems);

// Every file an install of `tool` reads and writes, before any is opened: the guard's word, whether
// each target may be replaced, and the record of the last change. `restoreReads`: also the
// backups and originals the install leaves alone, which a restore reads (what `check` asks).
// False when a problem was added.
bool checkInstallFiles(const Tool& tool, const Guard& guard, bool restoreReads, std::vector<Problem>& problems,
                       const std::vector<Renewal>& renewals = {});

// `tools` with `tool` among them.
std::vector<const Tool*> withTool(std::vector<const Tool*> tools, const Tool& tool);

}  // namespace changer
