#include "transaction.h"

#include "hostpath.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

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

std::string folderPart(const std::string& path) {
    const auto at = path.find_last_of("/\\");
    return at == std::string::npos ? "" : path.substr(0, at + 1);
}

// The change's token, in its record and in the name of every file it makes: names nobody else
// could have chosen, which it makes only where nothing is (O_EXCL, or a link, which replaces
// nothing either). With the file's number, that is the proof that a file is the change's own;
// it holds when the drive comes back under another device number.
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

// A record may name the files the tools here write, and plain files of the folder itself: a
// window knows only its own tool, yet must put back what another tool's install left. Nothing
// outside the folder, not even through a link.
bool mayReplace(const std::vector<std::string>& known, const std::string& file) {
    if (std::find(known.begin(), known.end(), file) != known.end()) return true;
    const std::string host = hostPath(file);
    return !file.empty() && file.find_first_of("/\\:") == std::string::npos && file != "." && file != ".." &&
           replacedPath(host) == host;
}

void problem(InstallReport& report, Fault fault, const std::string& file, std::string message) {
    report.problems.push_back({fault, file, 0, std::move(message)});
}

void ioProblem(InstallReport& report, const std::string& file, const IoFailure& why) {
    problem(report, why.fault, file, faultText(why.fault, why.detail));
}

// One file of a change: the name it replaces and the two it makes beside it.
struct ChangeStep {
    std::string file;    // as the tables write it
    std::string target;  // the host path a move replaces
    std::string fresh, undo;
    FileIdentity freshId, undoId;  // once made: the new file; the old file under its second name
    // No hard links: the new file is another target's old file, moved in from here at the move
    // (that target when it moves later, else its old file's second name). Never deleted.
    std::string takeFrom;
};

// Puts the old file back at the step's target, from whatever point of its move the change
// reached; what the names hold now decides, so that a failed move and a recovery after a kill
// take the same path, and a step done twice does nothing the second time.
bool putBack(const ChangeStep& step, IoFailure& why) {
    FileIdentity now, undoNow;
    bool targetThere = identityOf(step.target, now);
    bool isFresh = targetThere && step.freshId.known && now == step.freshId;
    if (isFresh && !step.takeFrom.empty()) {
        // Another target's old file: back where it was taken from, first.
        if (somethingAt(step.takeFrom))
            return why = {Fault::NotWritable, step.takeFrom + " holds a file the install did not take"}, false;
        if (!moveToFreeName(step.target, step.takeFrom, why)) return false;
        targetThere = isFresh = false;
    }
    if (somethingAt(step.undo)) {
        if (!step.undoId.known || !identityOf(step.undo, undoNow) || undoNow != step.undoId)
            return why = {Fault::NotWritable, step.undo + " is not the file the install made"}, false;
        if (targetThere && now == step.undoId) return true;  // the old file has both names
        if (targetThere && !isFresh) return why = {Fault::NotWritable, "it holds a file the install did not make"}, false;
        return moveOver(step.undo, step.target, why);
    }
    if (!isFresh) return true;  // never moved, or already back
    // (a taken file is never here: it went back above)
    if (step.undoId.known) return why = {Fault::NotFound, "its old file is gone from " + step.undo}, false;
    return removeProven(step.target, step.freshId, why);  // it was not there before
}

// Removes what the step made that holds no bytes found nowhere else: a new file not moved, and
// the old file's second name where the old file is back under its own name, or where the change
// is `complete` and its old files are no longer wanted. False, saying why, when a file the
// change made stays; `unproven` names one that cannot be shown to be the change's own.
bool removeMade(const ChangeStep& step, bool complete, IoFailure& why, std::string& unproven) {
    if (somethingAt(step.fresh)) {
        if (!step.freshId.known) {
            IoFailure ignored;
            if (!removeUnproven(step.fresh, ignored)) unproven = step.fresh + ": " + ignored.detail;
        } else if (!removeProven(step.fresh, step.freshId, why)) {
            return false;
        }
    }
    if (!somethingAt(step.undo)) return true;
    FileIdentity now, undoNow;
    const bool secondName = identityOf(step.target, now) && identityOf(step.undo, undoNow) && now == undoNow;
    if (!secondName && !complete)
        return why = {Fault::NotWritable, step.undo + " holds the old bytes of " + step.file}, false;
    return removeProven(step.undo, complete ? step.undoId : undoNow, why);
}

const ChangeStep& asStep(const ChangeStep& step) { return step; }
template <typename T>
const ChangeStep& asStep(const std::unique_ptr<T>& step) {
    return *step;
}

// Makes every name made or moved in the folders of the record and of `steps` last.
template <typename Steps>
bool syncFolders(const Steps& steps, IoFailure& why) {
    std::vector<std::string> folders{folderPart(kUnfinishedRecord)};
    for (const auto& step : steps)
        if (std::find(folders.begin(), folders.end(), folderPart(asStep(step).target)) == folders.end())
            folders.push_back(folderPart(asStep(step).target));
    for (const std::string& folder : folders)
        if (!syncFolderOf(folder + "x", why)) return false;  // a name in that folder
    return true;
}

JournalEvent fileEvent(const ChangeStep& step) {
    JournalEvent event;
    event.file = step.file;
    event.target = step.target;
    return event;
}

JournalEvent madeEvent(std::size_t entry, bool old, const FileIdentity& id) {
    JournalEvent event;
    event.kind = JournalEvent::Made;
    event.entry = entry;
    event.old = old;
    event.id = id;
    return event;
}

JournalEvent mark(JournalEvent::Kind kind) {
    JournalEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

struct FileTransaction::Entry : ChangeStep {
    std::unique_ptr<ReplacementFile> writer;
    bool undoByMove = false;  // no hard links: the old file moves to its second name at its move
    std::string takes;        // the table path whose old file `take` found no second name for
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
    header.record = recordId_;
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

bool FileTransaction::note(const JournalEvent& event, bool toDisk) {
    if (event.kind == JournalEvent::Made && !event.id.known) {
        problem(*report_, Fault::NotReadable, entries_[event.entry]->file, "the file made for it could not be looked at");
        return false;
    }
    const std::string line = journal_.line(event);
    IoFailure why;
    if (line.empty()) {
        problem(*report_, Fault::NotWritable, event.file, "cannot be written (its name holds a control character)");
        return false;
    }
    if (recordSize_ + line.size() > kJournalLimit) {
        problem(*report_, Fault::NotWritable, kUnfinishedRecord, "the change is too large for its record");
        return false;
    }
    if (record_.append(line, why, toDisk)) {
        recordSize_ += line.size();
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
    if (!note(fileEvent(*entry))) return nullptr;
    // Listed at once: the record's lines count the entries.
    entries_.push_back(std::move(entry));
    return entries_.back().get();
}

ReplacementFile* FileTransaction::write(const std::string& file, const std::string& rightsOf) {
    Entry* entry = plan(file);
    if (!entry) return nullptr;
    const std::size_t index = entries_.size() - 1;
    entry->writer = std::make_unique<ReplacementFile>();
    IoFailure why;
    const std::string rights = rightsOf.empty() ? entry->target : replacedPath(hostPath(rightsOf));
    bool recorded = true;
    const auto record = [&](const FileIdentity& id) {
        return recorded = note(madeEvent(index, false, id));
    };
    if (!entry->writer->open(entry->fresh, rights, why, record)) {
        if (recorded) ioProblem(*report_, file, why);
        return nullptr;
    }
    entry->freshId = entry->writer->identity();
    return entry->writer.get();
}

bool FileTransaction::copy(const std::string& file, const std::string& source, SecondName how) {
    return secondName(file, source, how, false);
}

bool FileTransaction::take(const std::string& file, const std::string& source) {
    return secondName(file, source, SecondName::LinkOnly, true);
}

bool FileTransaction::secondName(const std::string& file, const std::string& source, SecondName how, bool mayTake) {
    Entry* entry = plan(file);
    if (!entry) return false;
    const std::size_t index = entries_.size() - 1;
    IoFailure why;
    bool recorded = true;
    const auto record = [&](const FileIdentity& id) {
        return recorded = note(madeEvent(index, false, id));
    };
    if (linkOrCopy(hostPath(source), entry->fresh, how, entry->freshId, why, record)) return true;
    entry->freshId = {};
    if (!recorded) return false;
    // No hard link: the file itself is taken at the move, unless the rename would have to leave
    // its volume; then a copy.
    if (mayTake && why.detail == kNoHardLinks) {
        const std::string from = replacedPath(hostPath(source)), folder = folderPart(entry->target);
        FileIdentity sourceId, folderId;
        if (identityOf(from, sourceId) && identityOf(folder.empty() ? "." : folder, folderId) &&
            sourceId.volume == folderId.volume) {
            entry->takes = source;
            return true;
        }
        if (linkOrCopy(hostPath(source), entry->fresh, SecondName::Copy, entry->freshId, why, record)) return true;
        entry->freshId = {};
        if (!recorded) return false;
    }
    ioProblem(*report_, file, why);
    return false;
}

// Where each taking entry finds the old file it takes at its move: still at its target when
// that moves later, else at the second name its move gave it. Written down before the moves.
bool FileTransaction::resolveTakes() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (entry.takes.empty()) continue;
        const std::string from = replacedPath(hostPath(entry.takes));
        std::size_t k = 0;
        while (k < entries_.size() && (k == i || entries_[k]->target != from)) ++k;
        if (k == entries_.size() || entries_[k]->taken || !identityOf(from, entry.freshId)) {
            entry.freshId = {};
            problem(*report_, Fault::NotWritable, entry.file,
                    faultText(Fault::NotWritable, entry.takes + " is not a file this change replaces"));
            return false;
        }
        entries_[k]->taken = true;
        entries_[k]->takenFirst = k > i;
        entry.takeFrom = k > i ? from : entries_[k]->undo;
        JournalEvent take = mark(JournalEvent::Take);
        take.entry = i;
        take.from = k;
        if (!note(take) || !note(madeEvent(i, false, entry.freshId))) return false;
    }
    return true;
}

bool FileTransaction::commit(bool cleanLater) {
    if (!resolveTakes()) return false;
    // Every new file is whole on disk (finished by its writer); keep each old one under a second
    // name until the last move (one taken by a later entry moves straight to that entry's target
    // and needs none: a taken old file is never deleted).
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (!entry.freshId.known) {
            // Its making failed, and was reported; or its identity could not be read.
            if (report_->ok()) problem(*report_, Fault::NotReadable, entry.file, "its new file could not be looked at");
            return false;
        }
        if (entry.writer) entry.writer->keep();
        IoFailure why;
        if (entry.takenFirst || !somethingAt(entry.target)) continue;
        bool recorded = true;
        const auto record = [&](const FileIdentity& id) {
            return recorded = note(madeEvent(i, true, id));
        };
        if (linkOrCopy(entry.target, entry.undo, SecondName::LinkOnly, entry.undoId, why, record)) continue;
        entry.undoId = {};
        if (!recorded) return false;
        FileIdentity old;
        if (why.detail != kNoHardLinks || !identityOf(entry.target, old)) {
            ioProblem(*report_, entry.file, why);
            return false;
        }
        // Written down before the move: whichever name holds the old file then, it is known.
        if (!note(madeEvent(i, true, old))) return false;
        entry.undoId = old;
        entry.undoByMove = true;
    }
    // Every new file, second name and line of the record on disk before the first move: a
    // power loss from here on finds them all.
    IoFailure why;
    if (!syncFolders(entries_, why)) {
        problem(*report_, why.fault, kUnfinishedRecord, "its folder " + faultText(why.fault, why.detail));
        return false;
    }
    // Every decision so far rests on what the names were found to hold: none on a failed look.
    if (std::string where; lookupFailedSince(lookupsFrom_, where, why)) {
        ioProblem(*report_, where, why);
        return false;
    }
    if (!note(mark(JournalEvent::Moving), true)) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (g_beforeMove) g_beforeMove(i);
        if ((entry.undoByMove && !moveToFreeName(entry.target, entry.undo, why)) ||
            !moveOver(entry.takeFrom.empty() ? entry.fresh : entry.takeFrom, entry.target, why)) {
            ioProblem(*report_, entry.file, why);
            return rollBack();
        }
    }
    if (g_beforeMove) g_beforeMove(entries_.size());
    // The change is complete once its moves last and the record says so, in that order: a record
    // that says so before would let the next command take old files for unwanted ones.
    if (!syncFolders(entries_, why)) {
        problem(*report_, why.fault, kUnfinishedRecord, "its folder " + faultText(why.fault, why.detail));
        return rollBack();
    }
    if (!note(mark(JournalEvent::Done), true)) return rollBack();
    for (auto& entry : entries_) report_->written.push_back(entry->file);
    committed_ = true;
    // What it replaced is freed when this object goes, after the caller said the outcome: the
    // report is the caller's by then (and may have moved), so the clean-up says nothing.
    if (cleanLater) report_ = nullptr;
    else finish();
    return true;
}

// Puts the old file back in every target, newest first.
bool FileTransaction::rollBack() {
    bool whole = true;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = *entries_[i];
        IoFailure why;
        if (putBack(entry, why)) {
            report_->kept.push_back(entry.file);
            continue;
        }
        whole = false;
        report_->written.push_back(entry.file);
        problem(*report_, why.fault, entry.file,
                "could not be put back (" + why.detail + "): it holds its new bytes" +
                    (entry.undoId.known ? "; its old bytes are in " + entry.undo : "; it did not exist before"));
    }
    std::reverse(report_->kept.begin(), report_->kept.end());
    IoFailure why;
    if (whole && syncFolders(entries_, why)) {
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
        std::string unproven;
        if (!removeMade(*entry, committed_, why, unproven)) {
            clean = false;
            if (report_)
                report_->notes.push_back("left " + entry->file + "'s hidden file (" + why.detail +
                                    "): the next install, restore, status or check removes it");
        }
        if (!unproven.empty() && report_) report_->notes.push_back("left " + unproven);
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
    if (!syncFolders(entries_, why) || !removeProven(kUnfinishedRecord, recordId_, why)) {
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

namespace {

// The files named as a change names what it makes, with `token` (any when empty), in `folders`.
std::vector<std::string> changeFilesIn(const std::set<std::string>& folders, const std::string& token) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder), error);
        for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
            std::string name;
            try {
                name = it->path().filename().string();
            } catch (...) {
                continue;  // a name outside the code page: not one a change makes
            }
            if (isChangeFileName(name, token)) found.push_back(folder + name);
        }
    }
    return found;
}

}  // namespace

bool recoverUnfinished(const std::vector<std::string>& known, bool dryRun, InstallReport& report) {
    // What it finds decides what it moves: nothing is done on a look that failed.
    const std::uint64_t lookupsFrom = lookupFailures();
    const auto lookedAtAll = [&] {
        std::string where;
        IoFailure failed;
        if (!lookupFailedSince(lookupsFrom, where, failed)) return true;
        problem(report, failed.fault, where,
                faultText(failed.fault, failed.detail) + "; nothing was put back, and the next install, restore, status "
                                                         "or check tries again");
        return false;
    };
    if (!somethingAt(kUnfinishedRecord)) return lookedAtAll();
    const auto refuse = [&](std::size_t line, const std::string& what) {
        // A look that failed may be all that makes the record look wrong: say so, and keep it.
        if (!lookedAtAll()) return false;
        report.problems.push_back(
            {Fault::NotReadable, kUnfinishedRecord, line,
             "cannot be followed (" + what + "): the files an interrupted install changed may be a mix of old and new; " +
                 "nothing was put back. If no install was interrupted here, delete this file"});
        return false;
    };
    IoFailure why;
    RecordFile record;
    if (!record.claim(kUnfinishedRecord, why)) {
        if (why.fault != Fault::Busy) return refuse(0, faultText(why.fault, why.detail));
        problem(report, Fault::Busy, kUnfinishedRecord,
                faultText(Fault::Busy, "its install holds this record") + "; nothing was changed");
        return false;
    }
    FileIdentity recordNow = record.identity(), named;
    if (!identityOf(kUnfinishedRecord, named) || named != recordNow) return refuse(0, "it changed as it was read");
    std::string bytes;
    if (!record.readAll(bytes, kJournalLimit, why)) {
        if (bytes.size() <= kJournalLimit) return refuse(0, faultText(why.fault, why.detail));
        return refuse(0, "it is larger than a record can be: more than " + std::to_string(kJournalLimit) + " bytes");
    }
    const JournalReading reading = readJournal(bytes);
    if (reading.outcome == JournalReading::Refused) return refuse(reading.line, reading.why);

    std::set<std::string> folders{folderPart(kUnfinishedRecord)};
    for (const std::string& file : known) folders.insert(folderPart(replacedPath(hostPath(file))));
    const auto finishRecord = [&](const std::string& what) {
        record.close();
        if (!removeProven(kUnfinishedRecord, recordNow, why)) {
            ioProblem(report, kUnfinishedRecord, why);
            return false;
        }
        syncFolderOf(kUnfinishedRecord, why);  // should it not last, the record comes back with nothing to do
        report.notes.push_back(what);
        return true;
    };
    if (reading.outcome == JournalReading::Born) {
        // Killed as the record was being made, before it planned a file; so nothing may be here
        // that a change makes.
        const std::vector<std::string> strays = changeFilesIn(folders, "");
        if (!strays.empty()) return refuse(0, "it holds no more than its start, but " + strays.front() + " is here");
        if (!lookedAtAll()) return false;
        if (dryRun) {
            report.notes.push_back("would first remove the record of an install that was interrupted before it began");
            return true;
        }
        return finishRecord("removed the record of an install that was interrupted before it began");
    }

    const Journal& journal = reading.journal;
    // The record's own number proves it; its volume may have another number now (a drive
    // attached again, or the other platform's way of numbering it), and so may the files' on it.
    const auto translated = [&](FileIdentity id) {
        if (journal.windows != kWindows || id.volume == journal.record.volume) id.volume = recordNow.volume;
        return id;
    };
    std::vector<ChangeStep> steps;
    bool moving = false, done = false;
    for (std::size_t i = 0; i < journal.events.size(); ++i) {
        const JournalEvent& event = journal.events[i];
        if (event.kind == JournalEvent::File) {
            if (!mayReplace(known, event.file) || event.target != replacedPath(hostPath(event.file)))
                return refuse(4 + i, "it names " + event.file + ", which no install here writes");
            folders.insert(folderPart(event.target));
            steps.push_back({event.file, event.target, changeFileName(event.target, journal.token, false, journal.windows),
                             changeFileName(event.target, journal.token, true, journal.windows), {}, {}, {}});
        } else if (event.kind == JournalEvent::Take) {
            const ChangeStep& from = steps[event.from];
            steps[event.entry].takeFrom = event.from > event.entry ? from.target : from.undo;
        } else if (event.kind == JournalEvent::Made) {
            (event.old ? steps[event.entry].undoId : steps[event.entry].freshId) = translated(event.id);
        }
        moving = moving || event.kind == JournalEvent::Moving;
        done = done || event.kind == JournalEvent::Done;
    }
    if (journal.record.index != recordNow.index) return refuse(0, "it is not the record an install made");
    if (!moving) {
        // It says no file was moved. A record cut short says so too: believe it only when the
        // files agree, and every file named with its token is one it plans.
        std::vector<std::string> ours;
        for (const ChangeStep& step : steps) ours.insert(ours.end(), {step.fresh, step.undo});
        for (const std::string& found : changeFilesIn(folders, journal.token))
            if (std::find(ours.begin(), ours.end(), found) == ours.end())
                return refuse(0, "it is cut short: it does not name " + found);
        for (ChangeStep& step : steps) {
            FileIdentity now, undoNow;
            const bool targetThere = identityOf(step.target, now);
            if (targetThere && step.freshId.known && now == step.freshId)
                return refuse(0, "it is cut short: it says no file was moved, but " + step.file + " holds the new file");
            if (somethingAt(step.undo)) {
                if (!targetThere || !identityOf(step.undo, undoNow) || now != undoNow || (step.undoId.known && undoNow != step.undoId))
                    return refuse(0, "it is cut short: it says no file was moved, but " + step.file + " is not its old file");
                step.undoId = undoNow;  // a second name of the target, proven by the target itself
            } else if (step.undoId.known && (!targetThere || now != step.undoId)) {
                return refuse(0, "it is cut short: it says no file was moved, but " + step.file + " is not its old file");
            }
        }
    }

    std::vector<std::string> putBackFiles;
    for (const ChangeStep& step : steps)
        if (std::find(putBackFiles.begin(), putBackFiles.end(), step.file) == putBackFiles.end()) putBackFiles.push_back(step.file);
    const std::string what = !moving ? "removed the files of an install that was interrupted before it changed anything"
                             : done  ? "removed the files an install left when it was interrupted after it completed"
                                     : "an install that was interrupted was undone: " + listed(putBackFiles) +
                                           (putBackFiles.size() == 1 ? " is" : " are") + " as before it";
    if (!lookedAtAll()) return false;
    if (dryRun) {
        report.notes.push_back("would first finish what an interrupted install left: " + what);
        return true;
    }

    bool whole = true;
    if (moving && !done) {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            if (putBack(*step, why)) continue;
            whole = false;
            problem(report, why.fault, step->file,
                    "could not be put back as it was before an interrupted install (" + why.detail + ")" +
                        (step->undoId.known ? "; its old bytes are in " + step->undo : ""));
        }
        if (!whole) return false;
    }
    for (const ChangeStep& step : steps) {
        std::string unproven;
        if (!removeMade(step, done, why, unproven)) {
            whole = false;
            problem(report, why.fault, step.file, "could not remove what an interrupted install made (" + why.detail + ")");
        }
        if (!unproven.empty()) report.notes.push_back("left " + unproven);
    }
    if (whole && !syncFolders(steps, why)) {
        whole = false;
        problem(report, why.fault, kUnfinishedRecord, "its folder " + faultText(why.fault, why.detail));
    }
    if (!whole) {
        problem(report, Fault::WriteError, kUnfinishedRecord, "stays in the folder: the next install, restore, status or check tries again");
        return false;
    }
    return finishRecord(what);
}

void setBeforeMoveHook(void (*hook)(std::size_t move)) { g_beforeMove = hook; }

}  // namespace changer
