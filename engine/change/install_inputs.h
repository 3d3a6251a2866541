// The files an install reads: every one opened before anything is written, so that nothing is
// written unless every input is there.
#pragma once

#include "files.h"
#include "report.h"
#include "tooltable.h"

#include <memory>
#include <string>
#include <vector>

namespace changer {

struct Input {
    const char* file = nullptr;  // as the tables write it
    std::unique_ptr<FileSource> source;
};

struct InstallInputs {
    Input settings;               // the spliced settings file
    std::vector<Input> snippets;  // each block's chosen snippet, one per row of the block table
    Input current;                // the file replaced whole as it is now, for its backup
    Input variant;                // the variant that replaces it
    const char* noBackupOf = nullptr;  // the file replaced whole was not there: it gets no backup

    // Opens every input of `tool` for the choices `choices`; false, with each one that cannot be
    // opened reported, when any cannot.
    bool open(const Tool& tool, const int* choices, InstallReport& report);
    // Windows will not move a file over one that is still open, ours included.
    void close();
};

// Reports a failed open or read of `file` (as the tables write it) in the install's words: a read
// that stopped at a 0x1A with the line of `readFrom` (its host path) where data would be lost.
void ioProblem(InstallReport& report, const char* file, const IoFailure& why);
void readProblem(InstallReport& report, const char* file, const std::string& readFrom, const ReadFailure& failure);
// The line (from 1) that holds byte `offset` of a host file; 0 when it cannot be read.
std::size_t lineOf(const std::string& hostFile, std::uint64_t offset);

}  // namespace changer
