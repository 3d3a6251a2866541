#include "recovery.h"

#include "hostpath.h"
#include "journal.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace changer {

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

bool fail(IoFailure& why, Fault fault, std::string detail) {
    why = {fault, std::move(detail)};
    return false;
}

// A name the change made is moved only while it holds a plain file: a link put there is not
// followed into a target.
bool movable(const std::string& from, IoFailure& why) {
    if (isLink(from)) return fail(why, Fault::NotWritable, from + " is a link, not a file the install made");
    return true;
}

// What the step's new file holds. False, saying why, when that cannot be known.
bool newBytes(const ChangeStep& step, const std::vector<ChangeStep>& steps, ContentProof& expected, IoFailure& why) {
    if (step.kind == ChangeStep::TakesLink || step.kind == ChangeStep::TakesMove) {
        const ChangeStep& source = steps[step.from];
        if (source.oldProof) return expected = *source.oldProof, true;
        // The taken old file: under its second name, or back under its own.
        if (source.target.empty()) return fail(why, Fault::NotReadable, "the file it takes is not known: that line of the record is damaged");
        return proofOf(somethingAt(source.undo) ? source.undo : source.target, expected, why);
    }
    if (!step.newProof) return fail(why, Fault::NotReadable, "what its new file holds is not known: that line of the record is damaged");
    expected = *step.newProof;
    return true;
}

// Whether the target holds the step's new bytes. False, saying why, when that cannot be known.
bool holdsNew(const ChangeStep& step, const std::vector<ChangeStep>& steps, bool& holds, IoFailure& why) {
    // Compared by the record's own kind of hash, made in the same read.
    ContentProof expected, now;
    return newBytes(step, steps, expected, why) && proofOf(step.target, now, why, expected, holds);
}

}  // namespace

bool putBack(const ChangeStep& step, const std::vector<ChangeStep>& steps, IoFailure& why) {
    const bool targetThere = somethingAt(step.target), undoThere = somethingAt(step.undo);
    if (step.kind == ChangeStep::Removes || (step.hasFresh() && somethingAt(step.fresh))) {
        // Its new file was not moved in: at most its old file went to its second name.
        if (targetThere || !undoThere) return true;
        return movable(step.undo, why) && moveToFreeName(step.undo, step.target, why);
    }
    if (targetThere) {
        bool isNew = false;
        if (!holdsNew(step, steps, isNew, why)) return false;
        if (!isNew) {
            // Never moved (a taken file not yet), or back already; anything else is not ours.
            if (!undoThere) return true;
            return fail(why, Fault::NotWritable, "it holds a file the install did not make, and its old bytes are in " + step.undo);
        }
        if (step.kind == ChangeStep::TakesMove) {
            // Another target's old file: back where it was taken from, first.
            if (somethingAt(step.takeFrom)) return fail(why, Fault::NotWritable, step.takeFrom + " holds a file the install did not take");
            if (!moveToFreeName(step.target, step.takeFrom, why)) return false;
        } else if (!undoThere) {
            if (step.kept) return fail(why, Fault::NotFound, "its old file is gone from " + step.undo);
            // It was not there before, or its old file was taken by another step, which brings it back.
            return removeUnproven(step.target, why);
        }
    }
    if (!undoThere) return true;
    // Over the new file where it is there; else to the free name, over nothing another program put there.
    const bool overNew = targetThere && step.kind != ChangeStep::TakesMove;
    return movable(step.undo, why) &&
           (overNew ? moveOver(step.undo, step.target, why) : moveToFreeName(step.undo, step.target, why));
}

bool removeMade(const ChangeStep& step, IoFailure& why, std::string& left) {
    for (const std::string* name : {&step.fresh, &step.undo}) {
        if (name->empty() || !somethingAt(*name)) continue;
        IoFailure failed;
        if (removeUnproven(*name, failed)) continue;
        if (failed.fault != Fault::NotRegular) return why = failed, false;
        left = *name + ": " + failed.detail;
    }
    return true;
}

namespace {

void problem(InstallReport& report, Fault fault, const std::string& file, std::string message, std::size_t line = 0) {
    report.problems.push_back({fault, file, line, std::move(message)});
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

// The files in `folders` named as a change names what it makes, with `token` (any when empty).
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

// Whether two names hold the same bytes: one file (seen in this run), or equal proofs.
bool sameBytes(const std::string& a, const std::string& b, bool& same, IoFailure& why) {
    FileIdentity first, second;
    if (identityOf(a, first) && identityOf(b, second) && first == second) return same = true, true;
    ContentProof one, other;
    if (!proofOf(a, one, why) || !proofOf(b, other, why)) return false;
    same = one == other;
    return true;
}

// Whether removing the files in `strays`, named as a change names what it makes, loses no byte:
// a new file, or an old file's second name beside a target that holds the same bytes. A link
// there is left alone. False, naming the first that does, else with `why` where a read fails.
bool straysLoseNothing(const std::vector<std::string>& strays, std::string& keeps, IoFailure& why) {
    for (const std::string& stray : strays) {
        if (stray.size() < 4 || stray.compare(stray.size() - 4, 4, ".old") != 0 || isLink(stray)) continue;
        const std::string target = changeFileTarget(stray);
        bool same = false;
        if (!somethingAt(target)) return keeps = stray + " holds the bytes of " + target + ", which is gone", false;
        if (!sameBytes(target, stray, same, why)) return keeps = stray + ": " + why.detail, false;
        if (!same) return keeps = stray + " holds other bytes than " + target, false;
    }
    return true;
}

void removeStrays(const std::vector<std::string>& strays, InstallReport& report) {
    for (const std::string& stray : strays) {
        IoFailure failed;
        if (!removeUnproven(stray, failed)) report.notes.push_back("left " + stray + ": " + failed.detail);
    }
}

// How far the record says its change got.
enum class Stage { Planned, Moving, Done };

// What the next command does with an unfinished change: the record's stage and what the folder
// holds decide, in this one table (docs/guarantees.md, "Finishing an interrupted install").
enum class Action { Discard, PutBack, Forward, Refuse };

struct FolderHolds {
    bool moved = false;    // a move is seen: an old file's second name alone, or beside other bytes
    bool unknown = false;  // a target whose new file left its name, but what it holds is not in the record
    bool oldGone = false;  // a step's old bytes are in none of its names
    bool allNew = false;   // every target holds its new bytes
};

Action decide(Stage stage, const FolderHolds& folder) {
    switch (stage) {
    case Stage::Planned:  // a record cut before its `moving` line: the folder says whether a move began
        return !folder.moved ? Action::Discard : folder.unknown ? Action::Refuse : Action::PutBack;
    case Stage::Moving:
        return folder.unknown ? Action::Refuse : !folder.oldGone ? Action::PutBack : folder.allNew ? Action::Forward : Action::Refuse;
    case Stage::Done: return Action::Forward;
    }
    return Action::Refuse;
}

// What the folder holds, step by step: false, saying why, where a look or a read fails.
bool lookAtFolder(const std::vector<ChangeStep>& steps, FolderHolds& holds, IoFailure& why) {
    holds = {};
    holds.allNew = true;
    for (const ChangeStep& step : steps) {
        if (step.target.empty()) continue;  // its line was lost
        const bool targetThere = somethingAt(step.target), undoThere = somethingAt(step.undo);
        const bool freshThere = step.hasFresh() && somethingAt(step.fresh);
        bool same = true;
        if (undoThere && targetThere && !sameBytes(step.target, step.undo, same, why)) return false;
        if (undoThere && (!targetThere || !same)) holds.moved = true;
        if (step.kind == ChangeStep::Removes) {
            holds.allNew = holds.allNew && !targetThere;
            continue;
        }
        if (step.kind == ChangeStep::TakesMove && step.takeFrom == steps[step.from].target && !somethingAt(step.takeFrom))
            holds.moved = true;
        bool isNew = false;
        if (!freshThere && targetThere) {
            const bool proven = step.kind != ChangeStep::Writes || step.newProof;
            if (proven && !holdsNew(step, steps, isNew, why)) return false;
            if (!proven) holds.unknown = true;
            if (isNew && step.hasFresh()) holds.moved = true;
        }
        holds.allNew = holds.allNew && isNew;
        if (step.kept && !step.takenByMove && !undoThere && isNew) holds.oldGone = true;
    }
    return true;
}

// Which name holds which bytes now, for a player who must finish by hand.
std::string whereBytesAre(const std::vector<ChangeStep>& steps) {
    std::vector<std::string> said;
    for (const ChangeStep& step : steps) {
        if (step.target.empty()) continue;
        std::string words = step.file + " holds ";
        bool isNew = false;
        IoFailure ignored;
        if (!somethingAt(step.target)) words += "nothing";
        else if (holdsNew(step, steps, isNew, ignored)) words += isNew ? "its new bytes" : "its old bytes";
        else words += "bytes that cannot be told";
        if (somethingAt(step.undo)) words += ", its old bytes are in " + step.undo;
        if (step.hasFresh() && somethingAt(step.fresh)) words += ", its new bytes are in " + step.fresh;
        said.push_back(words);
    }
    return listed(said);
}

// A change's steps as its record's whole lines give them.
struct Plan {
    std::vector<ChangeStep> steps;
    std::vector<bool> named;  // per step: its file line is whole
    Stage stage = Stage::Planned;
};

// False, with `strange` saying why, for a record that names a file no install here writes.
bool planOf(const Journal& journal, const std::vector<std::string>& known, std::set<std::string>& folders, Plan& plan,
            std::string& strange) {
    std::vector<ChangeStep>& steps = plan.steps;
    std::size_t count = 0;
    const auto stepOf = [&](std::size_t entry) -> ChangeStep& {
        if (steps.size() <= entry) steps.resize(entry + 1), plan.named.resize(entry + 1);
        return steps[entry];
    };
    for (const JournalEvent& event : journal.events) {
        if (event.kind == JournalEvent::Moving || event.kind == JournalEvent::Done) {
            plan.stage = event.kind == JournalEvent::Moving ? Stage::Moving : Stage::Done;
            count = event.kind == JournalEvent::Moving ? event.entry : count;
            continue;
        }
        ChangeStep& step = stepOf(event.entry);
        switch (event.kind) {
        case JournalEvent::File:
            if (!mayReplace(known, event.file) || event.target != replacedPath(hostPath(event.file)))
                return strange = "it names " + event.file + ", which no install here writes", false;
            step.file = event.file;
            step.target = event.target;
            plan.named[event.entry] = true;
            folders.insert(folderPart(event.target));
            break;
        case JournalEvent::New: step.newProof = event.proof; break;
        case JournalEvent::Old: step.oldProof = event.proof; break;
        case JournalEvent::Kept: step.kept = true; break;
        case JournalEvent::Take:
            step.kind = event.byMove ? ChangeStep::TakesMove : ChangeStep::TakesLink;
            step.from = event.from;
            stepOf(event.from);  // (`step` is not used after: the steps may have moved)
            break;
        case JournalEvent::Gone: step.kind = ChangeStep::Removes; break;
        default: break;
        }
    }
    if (count > steps.size()) steps.resize(count), plan.named.resize(count);
    // The platform that named the files, where the line that says it is damaged: the names tell.
    const auto nameSteps = [&](bool windows) {
        bool any = false;
        for (ChangeStep& step : steps) {
            if (step.target.empty()) continue;
            step.fresh = changeFileName(step.target, journal.token, false, windows);
            step.undo = changeFileName(step.target, journal.token, true, windows);
            any = any || somethingAt(step.fresh) || somethingAt(step.undo);
        }
        return any;
    };
    if (nameSteps(journal.windows) || journal.platformKnown || !nameSteps(!journal.windows)) nameSteps(journal.windows);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].kind != ChangeStep::TakesMove) continue;
        ChangeStep& source = steps[steps[i].from];
        steps[i].takeFrom = steps[i].from > i ? source.target : source.undo;
        source.takenByMove = true;
    }
    return true;
}

// Whether a step whose file line was lost may have moved: it did not where its new file is still
// beside its target under the token's name, found among `strays` by the proof its other line wrote.
bool unnamedMoved(const Plan& plan, const std::vector<std::string>& strays) {
    std::vector<std::string> unmoved;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        if (plan.named[i]) continue;
        ContentProof expected;
        IoFailure unknown;
        if (!plan.steps[i].hasFresh() || !newBytes(plan.steps[i], plan.steps, expected, unknown)) return true;
        const auto found = std::find_if(strays.begin(), strays.end(), [&](const std::string& stray) {
            ContentProof proof;
            IoFailure ignored;
            bool same = false;
            return std::find(unmoved.begin(), unmoved.end(), stray) == unmoved.end() &&
                   stray.compare(stray.size() - 4, 4, ".new") == 0 && proofOf(stray, proof, ignored, expected, same) && same;
        });
        if (found == strays.end()) return true;
        unmoved.push_back(*found);
    }
    return false;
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
        problem(report, Fault::NotReadable, kUnfinishedRecord, "cannot be followed (" + what + "); nothing was changed", line);
        return false;
    };
    IoFailure why;
    RecordFile record;
    if (!record.claim(kUnfinishedRecord, why)) {
        if (why.fault != Fault::Busy) return refuse(0, faultText(why.fault, why.detail));
        problem(report, Fault::Busy, kUnfinishedRecord, faultText(Fault::Busy, "its install holds this record") + "; nothing was changed");
        return false;
    }
    // The same file from its claim to its removal, in this run (a number is proof only that long).
    const FileIdentity recordNow = record.identity();
    FileIdentity named;
    if (!identityOf(kUnfinishedRecord, named) || named != recordNow) return refuse(0, "it changed as it was read");
    std::string bytes;
    if (!record.readAll(bytes, kJournalLimit, why)) {
        if (bytes.size() <= kJournalLimit) return refuse(0, faultText(why.fault, why.detail));
        return refuse(0, "it is larger than a record can be: more than " + std::to_string(kJournalLimit) + " bytes");
    }
    const JournalReading reading = readJournal(bytes);
    std::set<std::string> folders{folderPart(kUnfinishedRecord)};
    for (const std::string& file : known) folders.insert(folderPart(replacedPath(hostPath(file))));
    if (reading.outcome == JournalReading::Earlier) {
        std::vector<std::string> kept;
        for (const std::string& found : changeFilesIn(folders, ""))
            if (found.size() > 4 && found.compare(found.size() - 4, 4, ".old") == 0) kept.push_back(found);
        return refuse(0, "it was written by the previous release of changer, which finishes it: run that release's changer "
                         "status here once. Each settings file holds its old or its new bytes" +
                             (kept.empty() ? std::string() : "; the old bytes are kept in " + listed(kept)));
    }
    if (reading.outcome == JournalReading::Refused) return refuse(reading.line, reading.why);

    const auto finishRecord = [&](const std::string& what) {
        record.close();
        if (!removeProven(kUnfinishedRecord, recordNow, why)) {
            problem(report, why.fault, kUnfinishedRecord, faultText(why.fault, why.detail));
            return false;
        }
        syncFolderOf(kUnfinishedRecord, why);  // should it not last, the record comes back with nothing to do
        report.notes.push_back(what);
        return true;
    };
    if (reading.outcome == JournalReading::Born) {
        // Killed as the record was being made, before it planned a file: anything named with
        // (as much as was written of) its token goes, where that loses no byte.
        std::vector<std::string> strays;
        for (const std::string& found : changeFilesIn(folders, ""))
            if (found.find(".changer-" + reading.journal.token) != std::string::npos)
                strays.push_back(found);
        std::string keeps;
        if (!straysLoseNothing(strays, keeps, why)) return refuse(0, "it holds no more than its start, but " + keeps);
        if (!lookedAtAll()) return false;
        if (dryRun) return report.notes.push_back("would first remove the record of an install that was interrupted before it began"), true;
        removeStrays(strays, report);
        return finishRecord("removed the record of an install that was interrupted before it began");
    }

    Plan plan;
    std::string strange;
    if (!planOf(reading.journal, known, folders, plan, strange)) return refuse(0, strange);
    const std::vector<ChangeStep>& steps = plan.steps;
    const Stage stage = plan.stage;
    std::vector<std::string> strays;
    for (const std::string& found : changeFilesIn(folders, reading.journal.token))
        if (std::none_of(steps.begin(), steps.end(), [&](const ChangeStep& s) { return found == s.fresh || found == s.undo; }))
            strays.push_back(found);
    std::vector<ChangeStep> namedSteps;
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (plan.named[i]) namedSteps.push_back(steps[i]);
    FolderHolds holds;
    if (stage != Stage::Done && !lookAtFolder(steps, holds, why)) return refuse(0, faultText(why.fault, why.detail));
    Action action = decide(stage, holds);
    // With a step unknown, only a change that moved nothing can be finished: by removing it.
    if (namedSteps.size() < steps.size())
        action = !unnamedMoved(plan, strays) && !holds.moved && action != Action::Forward ? Action::Discard : Action::Refuse;
    if (std::string keeps; action != Action::Refuse && !straysLoseNothing(strays, keeps, why))
        return refuse(0, "it does not name " + keeps);
    if (action == Action::Refuse)
        return refuse(reading.lost.empty() ? 0 : reading.lost.front(),
                      "its lines do not say how to make every file old or every one new: " + whereBytesAre(steps));

    std::vector<std::string> files;
    for (const ChangeStep& step : namedSteps)
        if (std::find(files.begin(), files.end(), step.file) == files.end()) files.push_back(step.file);
    const std::string what =
        action == Action::Discard   ? "removed the files of an install that was interrupted before it changed anything"
        : action == Action::Forward ? "removed the files an install left when it was interrupted after it completed"
                                    : "an install that was interrupted was undone: " + listed(files) +
                                          (files.size() == 1 ? " is" : " are") + " as before it";
    if (!lookedAtAll()) return false;
    if (dryRun) return report.notes.push_back("would first finish what an interrupted install left: " + what), true;

    bool whole = true;
    if (action == Action::PutBack) {
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
            if (putBack(*step, steps, why) && lookedAtAll()) continue;
            if (!report.ok()) return false;
            problem(report, why.fault, step->file,
                    "could not be put back as it was before an interrupted install (" + why.detail + "): " + whereBytesAre(steps));
            return false;
        }
    }
    for (const ChangeStep& step : namedSteps) {
        std::string left;
        if (!removeMade(step, why, left)) {
            whole = false;
            problem(report, why.fault, step.file, "could not remove what an interrupted install made (" + why.detail + ")");
        }
        if (!left.empty()) report.notes.push_back("left " + left);
    }
    // Files named with its token that no whole line names: made as a line was lost.
    removeStrays(strays, report);
    if (whole && !lookedAtAll()) return false;
    for (const std::string& folder : folders)
        if (whole && !syncFolderOf(folder + "x", why)) {
            whole = false;
            problem(report, why.fault, kUnfinishedRecord, "its folder " + faultText(why.fault, why.detail));
        }
    if (!whole) {
        problem(report, Fault::WriteError, kUnfinishedRecord, "stays in the folder: the next install, restore, status or check tries again");
        return false;
    }
    return finishRecord(what);
}

}  // namespace changer
