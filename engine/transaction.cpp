#include "transaction.h"

#include "hostpath.h"
#include "lines.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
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
constexpr char kHidden = '~';
#else
constexpr char kHidden = '.';
#endif
constexpr char kMiddle[] = ".changer-";
// Who wrote a record: file identities are the system's own, and the two tell a file's volume
// differently (a Windows program under Wine gets the drive's serial number, not the device).
#ifdef _WIN32
constexpr char kPlatform[] = "windows";
#else
constexpr char kPlatform[] = "posix";
#endif
constexpr char kNewEnd[] = ".new", kOldEnd[] = ".old";
constexpr std::size_t kTokenLength = 16;
constexpr char kHeading[] =
    "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
    "status or check puts back the files it changed, as this record says. Do not edit it.\n";

std::string::size_type lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string folderPart(const std::string& path) {
    const auto at = lastSeparator(path);
    return at == std::string::npos ? "" : path.substr(0, at + 1);
}

std::string namePart(const std::string& path) {
    const auto at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// A name of its own beside `target`; the token makes it one nobody else could have chosen.
std::string besideName(const std::string& target, const char* end) {
    static std::mt19937_64 random([] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device() ^
               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(getpid());
    }());
    char token[kTokenLength + 1];
    std::snprintf(token, sizeof token, "%016llx", static_cast<unsigned long long>(random()));
    return folderPart(target) + kHidden + namePart(target) + kMiddle + token + end;
}

// Either platform's lead: a native changer puts back what a Windows program under Wine left,
// and the other way round.
bool isBesideName(const std::string& target, const std::string& candidate, const char* end) {
    if (candidate.size() <= folderPart(target).size()) return false;
    const char lead = candidate[folderPart(target).size()];
    if (lead != '.' && lead != '~') return false;
    const std::string head = folderPart(target) + lead + namePart(target) + kMiddle;
    const std::size_t tail = std::char_traits<char>::length(end);
    if (candidate.size() != head.size() + kTokenLength + tail || candidate.compare(0, head.size(), head) != 0 ||
        candidate.compare(candidate.size() - tail, tail, end) != 0)
        return false;
    return candidate.find_first_not_of("0123456789abcdef", head.size()) == head.size() + kTokenLength;
}

std::string identityText(const FileIdentity& id) { return std::to_string(id.volume) + "\t" + std::to_string(id.index); }

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> result;
    for (;;) {
        const auto tab = line.find('\t');
        result.emplace_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return result;
        line.remove_prefix(tab + 1);
    }
}

bool parseIdentity(const std::string& volume, const std::string& index, FileIdentity& id) {
    if (volume.empty() || index.empty() || volume.size() > 20 || index.size() > 20 ||
        volume.find_first_not_of("0123456789") != std::string::npos || index.find_first_not_of("0123456789") != std::string::npos)
        return false;
    id = {std::stoull(volume), std::stoull(index), true};
    return true;
}

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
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

}  // namespace

struct FileTransaction::Entry {
    std::string file;    // as the tables write it
    std::string target;  // the host path a move replaces
    std::string fresh, undo;
    FileIdentity freshId, undoId;
    std::unique_ptr<ReplacementFile> writer;
    bool hasUndo = false;     // the old file has its second name
    bool undoByMove = false;  // no hard links: the old file moves to its second name at its move
    bool moved = false;
    bool freshIn = false;     // the new file is at the target
    // No hard links: the entry's new file is the old file of another target (`takes`, a table
    // path), moved in from `takeFrom` at its move; `taken`: this target's old file is moved
    // away by an earlier entry, which then holds it in place of a second name of its own.
    std::string takes, takeFrom;
    bool taken = false;
};

FileTransaction::FileTransaction(InstallReport& report) : report_(report) {}

FileTransaction::~FileTransaction() {
    if (cleanPending_) cleanUp();
    if (started_ && !committed_) {
        removeMade();
        record_.close();
        IoFailure ignored;
        removeProven(kUnfinishedRecord, recordId_, ignored);
    }
}

bool FileTransaction::begin() {
    IoFailure why;
    if (!record_.create(kUnfinishedRecord, why) || !identityOf(kUnfinishedRecord, recordId_) ||
        !record_.append(std::string(kHeading) + "record\t" + identityText(recordId_) + "\t" + kPlatform + "\n", why)) {
        record_.close();
        if (recordId_.known) removeProven(kUnfinishedRecord, recordId_, why);
        problem(report_, why.fault, kUnfinishedRecord, faultText(why.fault, why.detail));
        return false;
    }
    syncFolderOf(kUnfinishedRecord);
    started_ = true;
    return true;
}

// Writes the entry's names down before any of its files exists, so that whatever is made is
// known to the next command even if this process dies the moment after.
bool FileTransaction::plan(Entry& entry) {
    entry.target = replacedPath(hostPath(entry.file));
    entry.fresh = besideName(entry.target, kNewEnd);
    entry.undo = besideName(entry.target, kOldEnd);
    IoFailure why;
    if (record_.append("file\t" + entry.file + "\t" + entry.target + "\t" + entry.fresh + "\t" + entry.undo + "\n", why))
        return true;
    problem(report_, why.fault, kUnfinishedRecord, faultText(why.fault, why.detail));
    return false;
}

bool FileTransaction::made(const std::string& path, const FileIdentity& id) {
    IoFailure why;
    if (record_.append("made\t" + path + "\t" + identityText(id) + "\n", why)) return true;
    problem(report_, why.fault, kUnfinishedRecord, faultText(why.fault, why.detail));
    return false;
}

ReplacementFile* FileTransaction::write(const std::string& file, const std::string& rightsOf) {
    auto entry = std::make_unique<Entry>();
    entry->file = file;
    if (!plan(*entry)) return nullptr;
    entry->writer = std::make_unique<ReplacementFile>();
    IoFailure why;
    const std::string rights = rightsOf.empty() ? entry->target : replacedPath(hostPath(rightsOf));
    bool recorded = true;
    const auto record = [&](const FileIdentity& id) { return recorded = made(entry->fresh, id); };
    if (!entry->writer->open(entry->fresh, rights, why, record)) {
        if (recorded) problem(report_, why.fault, file, faultText(why.fault, why.detail));
        return nullptr;
    }
    entry->freshId = entry->writer->identity();
    entries_.push_back(std::move(entry));
    return entries_.back()->writer.get();
}

bool FileTransaction::copy(const std::string& file, const std::string& source, SecondName how) {
    return secondName(file, source, how, false);
}

bool FileTransaction::take(const std::string& file, const std::string& source) {
    return secondName(file, source, SecondName::LinkOnly, true);
}

bool FileTransaction::secondName(const std::string& file, const std::string& source, SecondName how, bool mayTake) {
    auto entry = std::make_unique<Entry>();
    entry->file = file;
    if (!plan(*entry)) return false;
    IoFailure why;
    bool recorded = true;
    const auto record = [&](const FileIdentity& id) { return recorded = made(entry->fresh, id); };
    if (!linkOrCopy(hostPath(source), entry->fresh, how, entry->freshId, why, record)) {
        if (!recorded) return false;
        // No hard link: the file itself is taken at the move, unless the rename would have to
        // leave its volume; then a copy.
        const std::string from = replacedPath(hostPath(source)), folder = folderPart(entry->target);
        FileIdentity sourceId, folderId;
        const bool oneVolume = identityOf(from, sourceId) && identityOf(folder.empty() ? "." : folder, folderId) &&
                               sourceId.volume == folderId.volume;
        if (mayTake && why.detail == kNoHardLinks && oneVolume) {
            entry->takes = source;
        } else if (!mayTake || why.detail != kNoHardLinks ||
                   !linkOrCopy(hostPath(source), entry->fresh, SecondName::Copy, entry->freshId, why, record)) {
            if (recorded) problem(report_, why.fault, file, faultText(why.fault, why.detail));
            return false;
        }
    }
    entries_.push_back(std::move(entry));
    return true;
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
            problem(report_, Fault::NotWritable, entry.file,
                    faultText(Fault::NotWritable, entry.takes + " is not a file this change replaces"));
            return false;
        }
        if (k > i) entries_[k]->taken = true;
        entry.takeFrom = k > i ? from : entries_[k]->undo;
        IoFailure why;
        if (!record_.append("take\t" + entry.fresh + "\t" + entry.takeFrom + "\n", why)) {
            problem(report_, why.fault, kUnfinishedRecord, faultText(why.fault, why.detail));
            return false;
        }
        if (!made(entry.fresh, entry.freshId)) return false;
    }
    return true;
}

bool FileTransaction::commit(bool cleanLater) {
    if (!resolveTakes()) return false;
    // Every new file is whole on disk (finished by its writer); keep each old one under a second
    // name until the last move (one taken by an earlier entry has that entry's name instead).
    for (auto& entry : entries_) {
        if (entry->writer) entry->writer->keep();
        IoFailure why;
        if (entry->taken || !somethingAt(entry->target)) continue;
        bool recorded = true;
        const auto record = [&](const FileIdentity& id) { return recorded = made(entry->undo, id); };
        if (linkOrCopy(entry->target, entry->undo, SecondName::LinkOnly, entry->undoId, why, record)) {
            entry->hasUndo = true;
            continue;
        }
        if (!recorded) return false;
        if (why.detail != kNoHardLinks || !identityOf(entry->target, entry->undoId)) {
            problem(report_, why.fault, entry->file, faultText(why.fault, why.detail));
            return false;
        }
        // Written down before the move: whichever name holds the old file then, it is known.
        if (!made(entry->undo, entry->undoId)) return false;
        entry->undoByMove = true;
    }
    // Every new file, second name and line of the record on disk before the first move: a
    // power loss from here on finds them all.
    syncFolders();
    IoFailure why;
    if (!record_.append("moving\n", why, true)) {
        problem(report_, why.fault, kUnfinishedRecord, faultText(why.fault, why.detail));
        return false;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        Entry& entry = *entries_[i];
        if (g_beforeMove) g_beforeMove(i);
        if (entry.undoByMove && !moveOver(entry.target, entry.undo, why)) {
            problem(report_, why.fault, entry.file, faultText(why.fault, why.detail));
            return rollBack(i);
        }
        entry.hasUndo = entry.hasUndo || entry.undoByMove;
        if (moveOver(entry.takeFrom.empty() ? entry.fresh : entry.takeFrom, entry.target, why)) {
            entry.moved = entry.freshIn = true;
            continue;
        }
        problem(report_, why.fault, entry.file, faultText(why.fault, why.detail));
        // An old file already moved aside goes back to its name with the others.
        if (entry.undoByMove) entry.moved = true;
        return rollBack(entry.undoByMove ? i + 1 : i);
    }
    if (g_beforeMove) g_beforeMove(entries_.size());
    syncFolders();
    for (auto& entry : entries_) report_.written.push_back(entry->file);
    // From here on the change is complete, even if the clean-up below is cut short.
    committed_ = true;
    // Said complete on disk before the success is, when the clean-up comes after it.
    if (cleanLater && record_.append("done\n", why, true)) {
        cleanPending_ = true;
        return true;
    }
    if (!cleanLater) record_.append("done\n", why);
    cleanUp();
    return true;
}

void FileTransaction::cleanUp() {
    cleanPending_ = false;
    removeMade();
    record_.close();
    IoFailure why;
    removeProven(kUnfinishedRecord, recordId_, why);
    syncFolderOf(kUnfinishedRecord);
}

// Puts the old file back in each of the first `moved` targets, newest first.
bool FileTransaction::rollBack(std::size_t moved) {
    bool whole = true;
    for (std::size_t i = moved; i-- > 0;) {
        Entry& entry = *entries_[i];
        IoFailure why;
        if (putBack(entry, why)) {
            entry.moved = false;
            continue;
        }
        whole = false;
        report_.written.push_back(entry.file);
        problem(report_, why.fault, entry.file,
                "could not be put back (" + why.detail + "): it holds its new bytes" +
                    (entry.hasUndo ? "; its old bytes are in " + entry.undo : "; it did not exist before"));
    }
    for (auto& entry : entries_)
        if (!entry->moved) report_.kept.push_back(entry->file);
    if (!whole) {
        // The record stays, so that the next command tries again.
        committed_ = true;
        problem(report_, Fault::WriteError, kUnfinishedRecord,
                "stays in the folder: the next install, restore, status or check puts back the rest");
        return false;
    }
    syncFolders();
    return false;
}

// A taken file goes back where it was taken from, then the old file to its name.
bool FileTransaction::putBack(Entry& entry, IoFailure& why) {
    if (!entry.takeFrom.empty()) {
        if (entry.freshIn && !moveOver(entry.target, entry.takeFrom, why)) return false;
        entry.freshIn = false;
        return !entry.hasUndo || moveOver(entry.undo, entry.target, why);
    }
    return entry.hasUndo ? moveOver(entry.undo, entry.target, why) : removeProven(entry.target, entry.freshId, why);
}

void FileTransaction::syncFolders() {
    std::vector<std::string> folders{folderPart(kUnfinishedRecord)};
    for (auto& entry : entries_)
        if (std::find(folders.begin(), folders.end(), folderPart(entry->target)) == folders.end())
            folders.push_back(folderPart(entry->target));
    for (const std::string& folder : folders) syncFolderOf(folder + "x");  // a name in that folder
}

void FileTransaction::removeMade() {
    for (auto& entry : entries_) {
        IoFailure ignored;
        if (entry->writer) entry->writer.reset();  // deletes its file unless it was kept
        if (!entry->moved && entry->takeFrom.empty() && entry->freshId.known && somethingAt(entry->fresh))
            removeProven(entry->fresh, entry->freshId, ignored);
        if (entry->hasUndo && somethingAt(entry->undo)) removeProven(entry->undo, entry->undoId, ignored);
    }
}

namespace {

// Whether the record at `path` holds no more than the start of what an install writes first (its
// heading, then a "record" line not yet ended): an install killed as it made its record.
bool isRecordBorn(const std::string& path) {
    IoFailure why;
    auto source = FileSource::open(path, why);
    if (!source) return false;
    const std::string first = std::string(kHeading) + "record\t";
    std::string bytes;
    char buffer[512];
    for (std::ptrdiff_t n; (n = source->read(buffer, sizeof buffer)) > 0 && bytes.size() <= first.size() + 256;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() <= first.size()) return first.compare(0, bytes.size(), bytes) == 0;
    return bytes.compare(0, first.size(), first) == 0 && bytes.size() <= first.size() + 256 &&
           bytes.find('\n', first.size()) == std::string::npos;
}

}  // namespace

bool recoverUnfinished(const std::vector<std::string>& known, bool dryRun, InstallReport& report) {
    IoFailure why;
    if (!somethingAt(kUnfinishedRecord)) return true;
    const auto refuse = [&](std::size_t line, const std::string& what) {
        report.problems.push_back(
            {Fault::NotReadable, kUnfinishedRecord, line,
             "cannot be followed (" + what + "): the files an interrupted install changed may be a mix of old and new; " +
                 "nothing was put back. If no install was interrupted here, delete this file"});
        return false;
    };
    auto source = FileSource::open(kUnfinishedRecord, why);
    if (!source) return refuse(0, faultText(why.fault, why.detail));

    struct Planned {
        std::string file, target, fresh, undo;
    };
    std::vector<Planned> planned;
    std::map<std::string, FileIdentity> madeIds;
    std::map<std::string, std::string> takenFrom;  // a new file that is another target's old one: where it came from
    bool moving = false, done = false, sawRecord = false, otherPlatform = false;
    FileIdentity recordId;
    {
        LineReader reader(*source, 64 * 1024);
        std::string_view text;
        std::size_t number = 0, headingLines = 0;
        for (const char* at = kHeading; *at; ++at) headingLines += *at == '\n';
        while (reader.next(text)) {
            ++number;
            // A line cut by a power loss has no line end: nothing after it was done.
            if (reader.partial() || (!reader.lastLineHadEnd() && !text.empty())) break;
            if (number <= headingLines) continue;
            const std::vector<std::string> f = fields(text);
            if (f[0] == "record" && f.size() == 4 && !sawRecord && parseIdentity(f[1], f[2], recordId)) {
                sawRecord = true;
                otherPlatform = f[3] != kPlatform;
            } else if (f[0] == "file" && f.size() == 5 && !moving) {
                const Planned entry{f[1], f[2], f[3], f[4]};
                if (!mayReplace(known, entry.file) || entry.target != replacedPath(hostPath(entry.file)))
                    return refuse(number, "it names " + entry.file + ", which no install here writes");
                if (!isBesideName(entry.target, entry.fresh, kNewEnd) || !isBesideName(entry.target, entry.undo, kOldEnd))
                    return refuse(number, "a name the install does not make");
                planned.push_back(entry);
            } else if (f[0] == "made" && f.size() == 4 && !moving) {
                FileIdentity id;
                const bool ours = std::any_of(planned.begin(), planned.end(),
                                              [&](const Planned& p) { return f[1] == p.fresh || f[1] == p.undo; });
                if (!ours || !parseIdentity(f[2], f[3], id)) return refuse(number, "a file it did not plan");
                madeIds[f[1]] = id;
            } else if (f[0] == "take" && f.size() == 3 && !moving) {
                const auto named = [&](const std::string& path, bool fresh) {
                    return std::any_of(planned.begin(), planned.end(), [&](const Planned& p) {
                        return fresh ? p.fresh == path : p.fresh != f[1] && (p.target == path || p.undo == path);
                    });
                };
                if (!named(f[1], true) || !named(f[2], false)) return refuse(number, "a file it did not plan");
                takenFrom[f[1]] = f[2];
            } else if (f[0] == "moving" && f.size() == 1 && !moving) {
                moving = true;
            } else if (f[0] == "done" && f.size() == 1 && moving) {
                done = true;
            } else {
                return refuse(number, "a line this program does not write");
            }
        }
        if (reader.failed()) return refuse(0, "it cannot be read");
    }
    FileIdentity recordNow;
    if (!sawRecord && planned.empty() && identityOf(kUnfinishedRecord, recordNow) && isRecordBorn(kUnfinishedRecord)) {
        // Killed while the record was being made: nothing was planned, so nothing was made.
        if (dryRun) {
            report.notes.push_back("would first remove the record of an install that was interrupted before it began");
            return true;
        }
        if (!removeProven(kUnfinishedRecord, recordNow, why)) {
            report.problems.push_back({why.fault, kUnfinishedRecord, 0, faultText(why.fault, why.detail)});
            return false;
        }
        syncFolderOf(kUnfinishedRecord);
        report.notes.push_back("removed the record of an install that was interrupted before it began");
        return true;
    }
    if (!sawRecord || !identityOf(kUnfinishedRecord, recordNow)) return refuse(0, "it is not the record an install made");
    if (otherPlatform) {
        // The same files, seen by the other side: their numbers hold, their volume is ours.
        recordId.volume = recordNow.volume;
        for (auto& [path, id] : madeIds) id.volume = recordNow.volume;
    }
    if (recordNow != recordId) return refuse(0, "it is not the record an install made");

    std::vector<std::string> putBack;
    for (const Planned& entry : planned)
        if (moving && !done && std::find(putBack.begin(), putBack.end(), entry.file) == putBack.end())
            putBack.push_back(entry.file);
    const std::string what = !moving ? "removed the files of an install that was interrupted before it changed anything"
                             : done  ? "removed the files an install left when it was interrupted after it completed"
                                     : "an install that was interrupted was undone: " + listed(putBack) +
                                           (putBack.size() == 1 ? " is" : " are") + " as before it";
    if (dryRun) {
        report.notes.push_back("would first finish what an interrupted install left: " + what);
        return true;
    }

    bool whole = true;
    const auto madeId = [&](const std::string& path) {
        const auto it = madeIds.find(path);
        return it == madeIds.end() ? FileIdentity{} : it->second;
    };
    if (moving && !done) {
        for (auto entry = planned.rbegin(); entry != planned.rend(); ++entry) {
            const FileIdentity undoId = madeId(entry->undo), freshId = madeId(entry->fresh);
            FileIdentity now;
            bool targetThere = identityOf(entry->target, now);
            bool back = true;
            const auto taken = takenFrom.find(entry->fresh);
            if (taken != takenFrom.end() && targetThere && now == freshId) {
                // Another target's old file: back where it was taken from, never deleted.
                back = moveOver(entry->target, taken->second, why);
                targetThere = !back;
            }
            if (!back) {
            } else if (undoId.known) {
                // The old file back under its name; already there when a move back was made.
                FileIdentity undoNow;
                if (identityOf(entry->undo, undoNow) && undoNow == undoId) back = moveOver(entry->undo, entry->target, why);
                else back = targetThere && now == undoId;
            } else if (taken == takenFrom.end() && targetThere && freshId.known && now == freshId) {
                back = removeProven(entry->target, freshId, why);  // it was not there before
            }
            if (back) continue;
            whole = false;
            report.problems.push_back({why.fault, entry->file, 0,
                                       "could not be put back as it was before an interrupted install (" + why.detail +
                                           ")" + (undoId.known ? "; its old bytes are in " + entry->undo : "")});
        }
        if (!whole) return false;
    }
    for (const Planned& entry : planned) {
        for (const std::string* path : {&entry.fresh, &entry.undo}) {
            if (!somethingAt(*path) || (path == &entry.fresh && takenFrom.count(entry.fresh))) continue;
            const FileIdentity id = madeId(*path);
            if (id.known ? removeProven(*path, id, why) : removeUnproven(*path, why)) continue;
            report.notes.push_back("left " + *path + ": " + why.detail);
        }
        syncFolderOf(entry.target);
    }
    if (!removeProven(kUnfinishedRecord, recordId, why)) {
        report.problems.push_back({why.fault, kUnfinishedRecord, 0, faultText(why.fault, why.detail)});
        return false;
    }
    syncFolderOf(kUnfinishedRecord);
    report.notes.push_back(what);
    return true;
}

void setBeforeMoveHook(void (*hook)(std::size_t move)) { g_beforeMove = hook; }

}  // namespace changer
