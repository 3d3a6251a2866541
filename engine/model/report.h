// What an install did and did not do, and why: the facts both front ends show, each in its own
// form.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace changer {

struct PendingCleanUp;

enum class Fault {
    NotFound,          // the file is not there
    NotReadable,       // there, but it cannot be opened or read
    NotRegular,        // a folder, pipe, device or socket where a file should be
    ReadOnly,          // the file to replace is marked read-only
    Locked,            // another program holds the file
    NotWritable,       // the file or its folder cannot be written for another reason
    WriteError,        // writing failed part way (disk full, quota, device error)
    DataAfterEndMark,  // a 0x1A with data after it: rewriting would lose that data
    Utf16Text,         // UTF-16 text where the install reads lines: it is saved in another encoding
    SnippetEnded,      // a block would be filled from past the end of its snippet
    MarkerMissing,     // a chosen block's marker is not a line of the settings file
    MarkerPassedOver,  // the check order would copy a chosen block's marker line unchanged
    BadChoice,         // an option value the tool does not have
    Busy,              // another install holds the folder
    ChangedOutside,    // a settings file no longer holds what the last install or restore wrote
};

struct Problem {
    Fault fault;
    std::string file;      // as the tool's tables write it (a group's label for BadChoice)
    std::size_t line = 0;  // from 1; 0 where no line applies
    std::string message;   // what is wrong, in words
};

// A file a dry run would write, prepared outside the add-on's folder.
struct PreparedFile {
    std::string file;        // as the tables write it
    std::string target;      // the file on this host
    std::string prepared;    // the new content's host path while the report lives; empty when
                             // the temporary folder could not take it (see `unavailable`)
    std::string copyOf;      // for a backup or an original: the table path of the file it copies
    std::string unavailable; // why the new content could not be kept for showing
};

struct InstallReport {
    std::vector<Problem> problems;
    std::vector<std::string> notes;    // facts worth saying that are not failures
    std::vector<std::string> written;  // files that now hold (or would hold) their new content
    std::vector<std::string> kept;     // files the install meant to write that keep their bytes
    // Groups (by key) whose blocks held no option before the install: as the add-on ships them,
    // or edited by hand. Their old lines are in the backup.
    std::vector<std::string> unmatchedBlocks;
    // For each of them, how its block differs from the nearest option where a line was added or
    // removed by hand (what the install then leaves behind the block or takes after it); else "".
    std::vector<std::string> handEdits;
    std::vector<PreparedFile> prepared;           // a dry run's files, in the order of the moves
    std::shared_ptr<const void> preparedStorage;  // keeps them until the last copy goes
    // A complete change's clean-up, done when the last copy goes (InstallOptions::finishLater).
    std::shared_ptr<PendingCleanUp> finishing;
    bool ok() const { return problems.empty(); }
};

// How a settings file that no longer holds what the last install or restore wrote is said,
// wherever it is said.
constexpr const char* kChangedOutsideText = "changed since the last install (the add-on was updated, or the file edited)";

// The text of one problem, e.g.
// Car.ini:700: has data after an end-of-file mark (0x1A at byte 31337)
std::string describe(const Problem& problem);

// What the folder holds now: "nothing was changed", or which files are new and which are old.
std::string outcome(const InstallReport& report);

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items);

// The words for an input/output fault, with the system's reason when there is one.
std::string faultText(Fault fault, const std::string& detail = "");

}  // namespace changer
