// Several files changed as one. Each new file is made beside its target and written down in a
// record in the add-on's folder (journal.h) before it is made; then every target's old file gets
// a second name (a hard link; where the file system has none, the old file is moved to that name
// just before the new one takes its place), and all new files are moved into place. When a move
// fails, every target gets its old file back at once; when the process dies first (a kill, a
// power loss), the next command that reads the folder does the same from the record
// (recoverUnfinished), by the same steps. The record is there only while a change is unfinished,
// and locked while its change runs.
#pragma once

#include "files.h"
#include "journal.h"
#include "report.h"

#include <memory>
#include <string>
#include <vector>

namespace changer {

class FileTransaction {
public:
    // `lookupsFrom`: lookupFailures() as the command began; it moves nothing once that grew.
    FileTransaction(InstallReport& report, std::uint64_t lookupsFrom);
    ~FileTransaction();  // one that was not committed removes what it made
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

    // Starts the record; false, reported, when it cannot be made.
    bool begin();
    // New content for `file` (as the tables write it), to be written and finished by the caller;
    // it takes the access rights of `rightsOf` (a table path; the target itself when empty).
    // Null, reported, when it cannot be made.
    ReplacementFile* write(const std::string& file, const std::string& rightsOf = "");
    // `file` gets the bytes `source` has now: the same file under a second name where the file
    // system allows and `how` asks for it, else a copy. Both are table paths.
    bool copy(const std::string& file, const std::string& source, SecondName how);
    // `file` gets the old file of `source`, which this transaction replaces too: a second name
    // where the file system allows, else the file itself, moved to `file` at its move (no copy).
    bool take(const std::string& file, const std::string& source);
    // Moves every new file into place, or puts every old one back; reports either way.
    // `cleanLater`: once the change is complete and on disk, what it replaced is freed only when
    // this object goes (so a caller can report success first); a crash before then leaves it to
    // the next command. That clean-up reports nothing.
    bool commit(bool cleanLater = false);

private:
    struct Entry;
    Entry* plan(const std::string& file);
    bool secondName(const std::string& file, const std::string& source, SecondName how, bool mayTake);
    bool resolveTakes();
    bool note(const JournalEvent& event, bool toDisk = false);
    bool rollBack();
    bool finish();

    InstallReport* report_;  // null once a commit left the clean-up for later
    std::uint64_t lookupsFrom_;
    RecordFile record_;
    JournalWriter journal_;
    std::string token_;
    std::size_t recordSize_ = 0;
    FileIdentity recordId_;
    std::vector<std::unique_ptr<Entry>> entries_;
    bool started_ = false, committed_ = false;
};

// Puts back the old files of a change that its process did not finish, as its record in the
// current folder says; removes what it made, and the record. Does nothing when there is no
// record; changes nothing, Fault::Busy, while the change that wrote it still runs. `known`: the
// table paths of every file the tools here may replace; a record that names another file, is not
// one this program writes, or does not agree with the files, is refused.
// A dry run only says what would be done. False, reported, when the folder stays unfinished.
bool recoverUnfinished(const std::vector<std::string>& known, bool dryRun, InstallReport& report);

// For tests: called with 0, 1, ... before each file is moved into place, and once more after the
// last move, before the change is written down as complete.
void setBeforeMoveHook(void (*hook)(std::size_t move));

}  // namespace changer
