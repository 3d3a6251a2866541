// Several files changed as one, in SQLite's order: each file is named in a record in the add-on's
// folder (journal.h) before it is made; every new file is made whole beside its target and its
// bytes proven in the record; every target's old file gets a second name (a hard link; where the
// file system has none, the old file is moved to that name just before the new one takes its
// place); then a flushed `moving` line, the moves, and a flushed `done`. When a move fails, every
// target gets its old file back at once; when the process dies first (a kill, a power loss), the
// next command that reads the folder finishes it from the record (recovery.h), by the same steps.
// The record is there only while a change is unfinished, and locked while its change runs.
#pragma once

#include "files.h"
#include "journal.h"
#include "recovery.h"
#include "report.h"

#include <memory>
#include <string>
#include <vector>

namespace changer {

// A new file of a transaction: its bytes go to disk, and their proof to the record.
class TransactionFile final : public ByteSink {
public:
    bool write(const char* data, std::size_t size) override;
    std::string errorText() const override { return file_.errorText(); }
    // Flushes the content to disk and closes the file.
    bool finish(IoFailure& why);
    const IoFailure& failure() const { return file_.failure(); }
    // The proof of every byte written so far.
    ContentProof proof() const { return hash_.proof(); }

private:
    friend class FileTransaction;
    ReplacementFile file_;
    ProofHash hash_;
    bool finished_ = false;
};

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
    TransactionFile* write(const std::string& file, const std::string& rightsOf = "");
    // `file` gets the bytes `source` has now: the same file under a second name where the file
    // system allows and `how` asks for it, else a copy. Both are table paths.
    bool copy(const std::string& file, const std::string& source, SecondName how);
    // `file` gets the old file of `source`, which this transaction replaces too: a second name
    // where the file system allows, else the file itself, moved to `file` at its move (no copy).
    bool take(const std::string& file, const std::string& source);
    // What `file` (a table path) holds now, as the caller read it under the folder lock: a file
    // taken by a move is proven by it in the record instead of read again. Should the file have
    // changed since, the record does not prove it, and the next command refuses rather than
    // move it.
    void proven(const std::string& file, const ContentProof& now);
    // `file` goes: at its move its old file takes its second name, which goes once the change is
    // done; until then it comes back like any other.
    bool remove(const std::string& file);
    // Moves every new file into place, or puts every old one back; reports either way.
    // `cleanLater`: once the change is complete and on disk, what it replaced is freed only when
    // this object goes (so a caller can report success first); a crash before then leaves it to
    // the next command. That clean-up reports nothing.
    bool commit(bool cleanLater = false);

private:
    struct Entry;
    Entry* plan(const std::string& file);
    bool secondName(const std::string& file, const std::string& source, SecondName how, bool mayTake);
    bool prove(Entry& entry);
    bool resolveTakes();
    bool keepOldFiles();
    bool syncFolders(IoFailure& why);
    bool note(const JournalEvent& event, bool toDisk = false);
    bool rollBack();
    bool finish();

    InstallReport* report_;  // null once a commit left the clean-up for later
    std::uint64_t lookupsFrom_;
    RecordFile record_;
    JournalWriter journal_;
    std::string token_;
    std::size_t recordSize_ = 0;
    FileIdentity recordId_;  // the record this run made, while it runs
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::pair<std::string, ContentProof>> proven_;  // host paths
    std::vector<JournalEvent> planned_;  // the record's lines so far, written again before `moving`
    bool started_ = false, committed_ = false;
};

// For tests: called with 0, 1, ... before each file is moved into place, and once more after the
// last move, before the change is written down as complete.
void setBeforeMoveHook(void (*hook)(std::size_t move));

}  // namespace changer
