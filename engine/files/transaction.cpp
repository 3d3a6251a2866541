#include "transaction.h"

#include "hostpath.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace changer {

namespace {

void (*g_beforeMove)(std::size_t) = nullptr;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// The change's token, in its record and in the name of every file it makes: names nobody else
// could have chosen, which it makes only where nothing is (O_EXCL, or a link, which replaces
// nothing either). That name is the proof that a file is the change's own, on any device.
std::string newToken() {
    static std::mt19937_64 random([] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device() ^
               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(getpid());
    }());
    char token[kTokenLength + 1];
    std::snprintf(token, sizeof token, "%016llx", static_cast<unsigned long long>(random()));
    return token;
}

void problem(InstallReport& report, Fault fault, const std::string& file, std::string message) {
    report.problems.push_back({fault, file, 0, std::move(message)});
}

void ioProblem(InstallReport& report, const std::string& file, const IoFailure& why) {
    problem(report, why.fault, file, faultText(why.fault, why.detail));
}

JournalEvent event(JournalEvent::Kind kind, std::size_t entry = 0) {
    JournalEvent e;
    e.kind = kind;
    e.entry = entry;
    return e;
}

}  // namespace

bool TransactionFile::write(const char* data, std::size_t size) {
    hash_.add(data, size);
    return file_.write(data, size);
}

bool TransactionFile::finish(IoFailure& why) { return finished_ = file_.finish(why); }

struct FileTransaction::Entry : ChangeStep {
    std::unique_ptr<TransactionFile> writer;
    bool undoByMove = false;  // no hard links: the old file moves to its second name at its move
    std::string takes;        // the table path whose old file this one takes
    bool taken = false;       // this target's old file is another entry's new file
    bool takenFirst = false;  // ... moved away by an earlier entry's move: it needs no second name
};

FileTransaction::FileTransaction(InstallReport& report, std::uint64_t lookupsFrom)
    : report_(&report), lookupsFrom_(lookupsFrom) {}

FileTransaction::~FileTransaction() {
    if (started_) finish();
}

bool FileTransaction::begin() {
    IoFailure why;
    token_ = newToken();
    if (!record_.create(kUnfinishedRecord, why)) {
        ioProblem(*report_, kUnfinishedRecord, why);
        return false;
    }
    recordId_ = record_.identity();
    Journal header;
    header.token = token_;
    header.windows = kWindows;
    const std::string start = journal_.start(header);
    // Locked, the record is still the one at its name: a command that came between its making
    // and its lock may have taken it for one whose install died as it began, and removed it.
    FileIdentity named;
    const std::uint64_t lookupsFrom = lookupFailures();
    if (!recordId_.known || !identityOf(kUnfinishedRecord, named) || named != recordId_ || !record_.append(start, why) ||
        !syncFolderOf(kUnfinishedRecord, why)) {
        std::string where;
        if (why.detail.empty() && lookupFailedSince(lookupsFrom, where, why)) why.detail = where + ": " + why.detail;
        if (why.detail.empty()) why = {Fault::Busy, "the record was taken over as it was made"};
        record_.close();
        // Only ours goes: removeProven asks which file is at the name.
        IoFailure ignored;
        if (recordId_.known) removeProven(kUnfinishedRecord, recordId_, ignored);
        ioProblem(*report_, kUnfinishedRecord, why);
        return false;
    }
    recordSize_ = start.size();
    started_ = true;
    return true;
}

bool FileTransaction::note(const JournalEvent& line, bool toDisk) {
    const std::string text = journal_.line(line);
    IoFailure why;
    if (text.empty()) {
        problem(*report_, Fault::NotWritable, line.file, "cannot be written (its name holds a control character)");
        return false;
    }
    if (recordSize_ + text.size() > kJournalLimit || entries_.size() > kJournalFiles) {
        problem(*report_, Fault::NotWritable, kUnfinishedRecord, "the change is too large for its record");
        return false;
    }
    if (record_.append(text, why, toDisk)) {
        recordSize_ += text.size();
        if (line.kind != JournalEvent::Moving && line.kind != JournalEvent::Done) planned_.push_back(line);
        return true;
    }
    ioProblem(*report_, kUnfinishedRecord, why);
    return false;
}

// Writes the entry's names down before any of its files exists, so that whatever is made is
// known to the next command even if this process dies the moment after.
FileTransaction::Entry* FileTransaction::plan(const std::string& file) {
    auto entry = std::make_unique<Entry>();
    entry->file = file;
    entry->target = replacedPath(hostPath(file));
    entry->fresh = changeFileName(entry->target, token_, false, kWindows);
    entry->undo = changeFileName(entry->target, token_, true, kWindows);
    JournalEvent line = event(JournalEvent::File, entries_.size());
    line.file = entry->file;
    line.target = entry->target;
    if (!note(line)) return nullptr;
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

TransactionFile* FileTransaction::write(const std::string& file, const std::string& rightsOf) {
    Entry* entry = plan(file);
    if (!entry) return nullptr;
    const std::string rights = rightsOf.empty() ? entry->target : replacedPath(hostPath(rightsOf));
    entry->writer = std::make_unique<TransactionFile>();
    IoFailure why;
    if (!entry->writer->file_.open(entry->fresh, rights, why)) {
        ioProblem(*report_, file, why);
        return nullptr;
    }
    return entry->writer.get();
}

bool FileTransaction::copy(const std::string& file, const std::string& source, SecondName how) {
    return secondName(file, source, how, false);
}

bool FileTransaction::take(const std::string& file, const std::string& source) {
    return secondName(file, source, SecondName::LinkOnly, true);
}

void FileTransaction::proven(const std::string& file, const ContentProof& now) {
    proven_.emplace_back(replacedPath(hostPath(file)), now);
}

bool FileTransaction::remove(const std::string& file) {
    Entry* entry = plan(file);
    if (!entry) return false;
    entry->kind = ChangeStep::Removes;
    entry->fresh.clear();
    return note(event(JournalEvent::Gone, entries_.size() - 1));
}

bool FileTransaction::secondName(const std::string& file, const std::string& source, SecondName how, bool mayTake) {
    Entry* entry = plan(file);
    if (!entry) return false;
    IoFailure why;
    FileIdentity made;
    // A second name of a file this change replaces too is proven by that file's old bytes.
    if (linkOrCopy(hostPath(source), entry->fresh, how, made, why))
        return mayTake ? (entry->kind = ChangeStep::TakesLink, entry->takes = source, true) : prove(*entry);
    // No hard link: the file itself is taken at the move, unless the rename would have to leave
    // its volume; then a copy.
    if (mayTake && why.detail == kNoHardLinks) {
        const std::string from = replacedPath(hostPath(source)), folder = folderPart(entry->target);
        FileIdentity sourceId, folderId;
        if (identityOf(from, sourceId) && identityOf(folder.empty() ? "." : folder, folderId) &&
            sourceId.volume == folderId.volume) {
            entry->kind = ChangeStep::TakesMove;
            entry->takes = source;
            return true;
        }
        if (linkOrCopy(hostPath(source), entry->fresh, SecondName::Copy, made, why)) return prove(*entry);
    }
    ioProblem(*report_, file, why);
    return false;
}

bool FileTransaction::prove(Entry& entry) {
    ContentProof proof;
    IoFailure why;
    if (!proofOf(entry.fresh, proof, why)) return ioProblem(*report_, entry.file, why), false;
    entry.newProof = proof;
    return true;
}

// Which entry's old file each taking entry takes, and, without hard links, where it finds it at
// its move: still at its target when that moves later, else at the second name its move gave it.
bool FileTransaction::resolveTakes() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (entry.takes.empty()) continue;
        const std::string from = replacedPath(hostPath(entry.takes));
        std::size_t k = 0;
        while (k < entries_.size() && (k == i || entries_[k]->target != from)) ++k;
        if (k == entries_.size() && entry.kind == ChangeStep::TakesLink) {
            // A second name of a file the change leaves: proven as any other new file.
            entry.kind = ChangeStep::Writes;
            if (!prove(entry)) return false;
            continue;
        }
        if (k == entries_.size() || entries_[k]->taken) {
            problem(*report_, Fault::NotWritable, entry.file,
                    faultText(Fault::NotWritable, entry.takes + " is not a file this change replaces"));
            return false;
        }
        Entry& source = *entries_[k];
        source.taken = true;
        entry.from = k;
        JournalEvent take = event(JournalEvent::Take, i);
        take.from = k;
        take.byMove = entry.kind == ChangeStep::TakesMove;
        if (!note(take)) return false;
        if (!take.byMove) continue;
        source.takenFirst = k > i;
        source.takenByMove = true;
        entry.takeFrom = k > i ? from : source.undo;
        // Moved, the old file is found again by its bytes: as the caller read them, or read now.
        ContentProof proof;
        IoFailure why;
        const auto known = std::find_if(proven_.begin(), proven_.end(), [&](const auto& p) { return p.first == from; });
        if (known != proven_.end()) proof = known->second;
        else if (!proofOf(from, proof, why)) return ioProblem(*report_, source.file, why), false;
        source.oldProof = proof;
        JournalEvent old = event(JournalEvent::Old, k);
        old.proof = proof;
        if (!note(old)) return false;
    }
    return true;
}

// Every old file a move replaces keeps a second name until the change is done: written down
// before it is made. One taken by a later entry's move goes straight to that entry's target and
// needs none: a taken old file is never deleted.
bool FileTransaction::keepOldFiles() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (entry.takenFirst || !somethingAt(entry.target)) continue;
        entry.kept = true;
        if (!note(event(JournalEvent::Kept, i))) return false;
        IoFailure why;
        FileIdentity made;
        if (entry.kind == ChangeStep::Removes) {
            entry.undoByMove = true;
            continue;
        }
        if (linkOrCopy(entry.target, entry.undo, SecondName::LinkOnly, made, why)) continue;
        if (why.detail != kNoHardLinks) return ioProblem(*report_, entry.file, why), false;
        entry.undoByMove = true;
    }
    return true;
}

bool FileTransaction::commit(bool cleanLater) {
    if (!resolveTakes()) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (entry.writer) {
            // Its making failed, and was reported, when its writer did not finish.
            if (!entry.writer->finished_) {
                if (report_->ok()) problem(*report_, Fault::WriteError, entry.file, "its new file was not finished");
                return false;
            }
            entry.newProof = entry.writer->hash_.proof();
            entry.writer->file_.keep();
        }
        if (entry.newProof) {
            JournalEvent proven = event(JournalEvent::New, i);
            proven.proof = *entry.newProof;
            if (!note(proven)) return false;
        }
    }
    if (!keepOldFiles()) return false;
    // Every new file, second name and line of the record on disk before the first move: a
    // power loss from here on finds them all.
    IoFailure why;
    if (!syncFolders(why)) {
        problem(*report_, why.fault, kUnfinishedRecord, "its folder " + faultText(why.fault, why.detail));
        return false;
    }
    // Every decision so far rests on what the names were found to hold: none on a failed look.
    if (std::string where; lookupFailedSince(lookupsFrom_, where, why)) {
        ioProblem(*report_, where, why);
        return false;
    }
    // Every line so far once more: any one damaged later is known from its twin.
    const std::vector<JournalEvent> lines = std::move(planned_);
    for (const JournalEvent& line : lines)
        if (!note(line)) return false;
    if (!note(event(JournalEvent::Moving, entries_.size()), true)) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (g_beforeMove) g_beforeMove(i);
        const bool moved = (!entry.undoByMove || moveToFreeName(entry.target, entry.undo, why)) &&
                           (entry.kind == ChangeStep::Removes ||
                            moveOver(entry.kind == ChangeStep::TakesMove ? entry.takeFrom : entry.fresh, entry.target, why));
        if (!moved) {
            ioProblem(*report_, entry.file, why);
            return rollBack();
        }
    }
    if (g_beforeMove) g_beforeMove(entries_.size());
    // The change is complete once its moves last and the record says so, in that order: a record
    // that says so before would let the next command take old files for unwanted ones.
    if (!syncFolders(why)) {
        problem(*report_, why.fault, kUnfinishedRecord, "its folder " + faultText(why.fault, why.detail));
        return rollBack();
    }
    if (!note(event(JournalEvent::Done), true)) return rollBack();
    for (auto& entry : entries_) report_->written.push_back(entry->file);
    committed_ = true;
    // What it replaced is freed when this object goes, after the caller said the outcome: the
    // report is the caller's by then (and may have moved), so the clean-up says nothing.
    if (cleanLater) report_ = nullptr;
    else finish();
    return true;
}

// Makes every name made or moved in the folders of the record and of the entries last.
bool FileTransaction::syncFolders(IoFailure& why) {
    std::vector<std::string> folders{folderPart(kUnfinishedRecord)};
    for (const auto& entry : entries_)
        if (std::find(folders.begin(), folders.end(), folderPart(entry->target)) == folders.end())
            folders.push_back(folderPart(entry->target));
    for (const std::string& folder : folders)
        if (!syncFolderOf(folder + "x", why)) return false;  // a name in that folder
    return true;
}

// Puts the old file back in every target, newest first.
bool FileTransaction::rollBack() {
    std::vector<ChangeStep> steps;
    for (const auto& entry : entries_) steps.push_back(*entry);
    bool whole = true;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        const Entry& entry = *entries_[i];
        IoFailure why;
        if (putBack(entry, steps, why)) {
            report_->kept.push_back(entry.file);
            continue;
        }
        whole = false;
        report_->written.push_back(entry.file);
        problem(*report_, why.fault, entry.file,
                "could not be put back (" + why.detail + "): it holds its new bytes" +
                    (entry.kept ? "; its old bytes are in " + entry.undo : "; it did not exist before"));
    }
    std::reverse(report_->kept.begin(), report_->kept.end());
    IoFailure why;
    if (whole && syncFolders(why)) {
        finish();
        return false;
    }
    // The record stays, so that the next command tries again.
    started_ = false;
    problem(*report_, whole ? why.fault : Fault::WriteError, kUnfinishedRecord,
            (whole ? "could not be made lasting (" + why.detail + ")" : std::string("stays in the folder")) +
                ": the next install, restore, status or check puts back the rest");
    return false;
}

// Removes what the change made and then its record; whatever cannot be removed keeps the record,
// so that the next command removes it.
bool FileTransaction::finish() {
    started_ = false;
    bool clean = true;
    const std::uint64_t lookupsFrom = lookupFailures();
    for (auto& entry : entries_) {
        entry->writer.reset();  // deletes its file unless it was kept
        IoFailure why;
        std::string left;
        if (!removeMade(*entry, why, left)) {
            clean = false;
            if (report_)
                report_->notes.push_back("left " + entry->file + "'s hidden file (" + why.detail +
                                         "): the next install, restore, status or check removes it");
        }
        if (!left.empty() && report_) report_->notes.push_back("left " + left);
    }
    record_.close();
    IoFailure why;
    // A hidden file that a failed look took for gone may still be there: the record that
    // names it stays for the next command.
    if (std::string where; clean && lookupFailedSince(lookupsFrom, where, why)) {
        clean = false;
        if (report_)
            report_->notes.push_back(std::string(kUnfinishedRecord) + " stays (" + where + ": " + why.detail +
                                     "): the next install, restore, status or check removes what it names");
    }
    if (!clean) return false;
    if (!syncFolders(why) || !removeProven(kUnfinishedRecord, recordId_, why)) {
        if (report_)
            report_->notes.push_back(std::string(kUnfinishedRecord) + " stays (" + why.detail +
                                     "): the next install, restore, status or check removes it");
        return false;
    }
    // Should this last name change not outlive a power loss, the record comes back with nothing
    // left to do but go again.
    syncFolderOf(kUnfinishedRecord, why);
    return true;
}

void setBeforeMoveHook(void (*hook)(std::size_t move)) { g_beforeMove = hook; }

}  // namespace changer
