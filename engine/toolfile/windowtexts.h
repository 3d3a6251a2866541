// The generic window's own texts (its buttons, its notes, the install's preview, its boxes): one
// catalogue in English and German, to which a tool file may add its players' languages in
// `[texts.LANG]` tables, by the keys below. Here, not in the window, because the tool file's
// reader checks those tables against it, and `check` names what a language lacks.
#pragma once

#include "languages.h"
#include "tooltable.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace changer {

enum class WindowText {
    Undo, Shipped, NoOption, ChangedByHand, Unreadable, Picture, TitleVersion,
    Changes, Change, NoChange, Written, ByHand, InstallNow,
    FilesChanged, NowWas, ChoiceStays,
    StillToChoose, InstallFailed, NothingChanged, NothingElseChanged, KeepChanging,
    UndoQuestion, ShippedQuestion, UndoDone, ShippedDone, UndoFailed, ShippedFailed,
    NothingShipped, NothingToUndo, NothingBefore,
    Interrupted, CannotRead, CannotReadAdvice, Locked,
    NotHere, NotHereTooLong, NotHereProgramFolder, NotHereProgramFolderUnread, StartFromAddon, MoveShorter,
    // Said before any tool file is read, so only the program's own: no key of [texts.LANG].
    ToolFileFault, ToolFileUnreadable, TellAuthor, MissingBeside, MissingNamed, MissingAlone, CopyAgain,
};

struct WindowTextEntry {
    WindowText id;
    const char* key;      // its key in a tool file's [texts.LANG]; null: the program's alone
    const char* english;  // the default; "{name}" stands for what the window puts there
    const char* german;
};

// Every entry, in the order of WindowText.
const std::vector<WindowTextEntry>& windowTextCatalogue();

// The "{name}"s of a text, sorted: a tool file's text for a key must have the catalogue's.
std::vector<std::string> placeholdersOf(std::string_view text);

// The languages the program itself has the window's texts in.
const std::vector<std::string>& catalogueLanguages();

// The window's texts for one player: per text, the tool file's or the catalogue's in the first of
// the player's languages that either has, else in the tool's own default language, else English.
class WindowTexts {
public:
    // In English, whatever the tool: for what is said before a tool is read, and for the tests.
    WindowTexts() = default;
    // The program's own, in the first of the player's languages it has: for what is said before
    // a tool file is read.
    explicit WindowTexts(const std::vector<std::string>& preferred);
    WindowTexts(const Tool& tool, const std::vector<std::string>& preferred);

    // The text, its "{name}"s replaced by `values`.
    std::string operator()(WindowText id, std::initializer_list<std::pair<const char*, std::string>> values = {}) const;

private:
    WindowTexts(const ToolLanguages* languages, const std::vector<std::string>& preferred);

    std::vector<std::string> texts_;  // by WindowText; empty: English
};

}  // namespace changer
