// Which files an install of a tool reads and writes, in which order, and whether it may write
// them: the one answer for the install, `check` and a restore's guard.
#pragma once

#include "guard.h"
#include "report.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

// A file the install writes, in the order of the moves.
struct Output {
    enum Kind { Backup, Original, Spliced, Whole } kind;
    std::string file;
    const char* copyOf;  // a backup's or an original's file, else null
};

// Every file an install of `tool` writes, in the order of the moves: backups first. The first
// install keeps each settings file as the add-on shipped it: before it no backup exists.
// `wholeThere`: the file replaced whole is there, so it gets a backup.
std::vector<Output> outputsOf(const Tool& tool, bool wholeThere);

// The files of a tool's tables, each once (the files it replaces are among its targets).
std::vector<std::string> readsOf(const Tool& tool);

// Every target of `list` that cannot be replaced, before anything is written (checkWritable).
void checkTargetList(const std::vector<Output>& list, const Guard& guard, std::vector<Problem>& problems);

// Every file an install of `tool` reads and writes, before any is opened: the guard's word, whether
// each target may be replaced, and the record of the last change. `restoreReads`: also the
// backups and originals the install leaves alone, which a restore reads (what `check` asks).
// False when a problem was added.
bool checkInstallFiles(const Tool& tool, const Guard& guard, bool restoreReads, std::vector<Problem>& problems);

// `tools` with `tool` among them.
std::vector<const Tool*> withTool(std::vector<const Tool*> tools, const Tool& tool);

}  // namespace changer
