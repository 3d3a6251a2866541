// The file steps an install is made of. Paths are written as the tools' tables write them;
// every problem goes into the report, naming the file that way. Every file written is
// replaced all-or-nothing (files.h).
#pragma once

#include "report.h"
#include "tooltable.h"

#include <string>
#include <string_view>
#include <vector>

namespace changer {

// The main settings file and its backup: both tools rewrite them, each its own blocks.
constexpr const char* kMainSettings = "Zarn_KMRB_XRT.ini";
constexpr const char* kMainBackup = "Zarn_KMRB_XRT-ini.bak";

// Copies the lines of `source` over `destination`; false, with the reason in the report, when
// no copy was made. `alsoUnchanged` names files the caller will leave alone if so.
bool copyLines(std::string_view source, std::string_view destination, InstallReport& report,
               std::vector<std::string> alsoUnchanged = {});

struct SpliceRowSpec {
    std::string_view marker;
    std::size_t length;
    std::string_view snippet;  // snippet file of the current choice
};

// Rebuilds `settings` from `backup` with the rows (in check order), provided `backupMade` says
// this install made the backup and every input opens. The settings file keeps its bytes when a
// block would be filled from past the end of its snippet.
void spliceFromBackup(std::string_view settings, std::string_view backup, bool backupMade,
                      const std::vector<SpliceRowSpec>& rows, InstallReport& report);

// True when every value of `felni` names an option of its group; else reports each that does not.
bool checkChoices(const Tool& tool, const int* felni, InstallReport& report);

// The tool's block table in check order, with the snippet of each block's chosen option.
std::vector<SpliceRowSpec> choiceRows(const Tool& tool, const int* felni);

}  // namespace changer
