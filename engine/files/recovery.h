// What an unfinished change left, and how it is finished: one step per file the change replaces,
// proven by the bytes its names hold and by the change's own token-named names, never by a file
// number (a remount, a copy of the folder or another device changes those). The transaction
// undoes a failed move by these same steps, so that a failure and a kill take one path.
#pragma once

#include "contentproof.h"
#include "files.h"
#include "report.h"

#include <optional>
#include <string>
#include <vector>

namespace changer {

struct ChangeStep {
    std::string file;    // as the tables write it
    std::string target;  // the host path a move replaces
    std::string fresh, undo;  // the new file made beside it; the old file's second name
    enum Kind {
        Writes,      // `fresh` is moved over the target: written, or a second name of another file
        TakesLink,   // `fresh` is a second name of step `from`'s old file
        TakesMove,   // no hard links: step `from`'s old file itself is moved in, from `takeFrom`
        Removes,     // the target goes: its old file moves to `undo` at its move
    } kind = Writes;
    std::optional<ContentProof> newProof;  // Writes: what `fresh` holds
    std::optional<ContentProof> oldProof;  // what the old file holds, where it was proven (TakesMove's source)
    bool kept = false;                     // the old file has, or gets at its move, the name `undo`
    bool takenByMove = false;              // ... from where a TakesMove step moves it on at its own move
    std::size_t from = 0;                  // TakesLink, TakesMove
    std::string takeFrom;                  // TakesMove
    bool hasFresh() const { return kind == Writes || kind == TakesLink; }
};

// Puts the old file back at the step's target, from whatever point of its move the change
// reached; what the names hold decides, so that a step done twice does nothing the second time.
// Steps are put back newest first. False, saying why, when it cannot be proven safe.
bool putBack(const ChangeStep& step, const std::vector<ChangeStep>& steps, IoFailure& why);

// Removes the change's own files of a step (its new file not moved, its old file's second name),
// by their token-named names, once the target holds what it keeps. A name that holds no plain
// file is left, with `left` saying so.
bool removeMade(const ChangeStep& step, IoFailure& why, std::string& left);

// Puts back the old files of a change that its process did not finish, as its record in the
// current folder says; removes what it made, and the record. Does nothing when there is no
// record; changes nothing, Fault::Busy, while the change that wrote it still runs. `known`: the
// table paths of every file the tools here may replace; a record that names another file, or is
// not one this program writes, is refused with nothing changed.
// A dry run only says what would be done. False, reported, when the folder stays unfinished.
bool recoverUnfinished(const std::vector<std::string>& known, bool dryRun, InstallReport& report);

}  // namespace changer
