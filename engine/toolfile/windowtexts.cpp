/*
 * Holds the window's built-in texts in English and German and picks, for one player, the wording
 * of each. A WindowTexts object settles the language of every text when it is built, by offering a
 * tool file's texts and the catalogue's together to bestEntry, and keeps copies in catalogue
 * order. Its call operator then only looks a text up by its number and fills in the "{name}"s. The
 * catalogue, the WindowText enum and the stored texts share that one order, so a new text has to
 * go into the same position in both the enum and the catalogue.
 */
#include "windowtexts.h"

#include "toolfile.h"

#include <algorithm>

namespace changer {

// The list is built on the first call and shared by all later ones, so callers may keep the
// reference and the pointers in its entries. Position is what counts for lookup: the call operator
// uses the WindowText value as an index and does not compare the id, so an entry out of order
// would show another text's words. A null key keeps a text out of reach of tool files. The two
// languages of an entry use the same "{name}"s, since the caller passes its values without knowing
// which language was picked.
const std::vector<WindowTextEntry>& windowTextCatalogue() {
    using T = WindowText;
    static const std::vector<WindowTextEntry> catalogue = {
        {T::Undo, "undo", "Undo the last install", "Letzte Installation rückgängig"},
        {T::Shipped, "shipped", "Back to as shipped", "Zurück zum Auslieferungszustand"},
        {T::NoOption, "no-option", "no option", "keine Option"},
        {T::ChangedByHand, "changed-by-hand", "changed by hand", "von Hand geändert"},
        {T::Unreadable, "cannot-be-read", "cannot be read", "nicht lesbar"},
        {T::Picture, "picture", "Picture: {group}", "Bild: {group}"},
        {T::TitleVersion, "title-version", "{title}, version {version}", "{title}, Version {version}"},
        {T::Changes, "changes", "These groups change:", "Diese Gruppen ändern sich:"},
        {T::Change, "change", "{group}: from {before} to {after}", "{group}: von {before} zu {after}"},
        {T::NoChange, "no-change", "No group changes its option.", "Keine Gruppe ändert ihre Option."},
        {T::Written, "written", "These files are written:", "Diese Dateien werden geschrieben:"},
        {T::ByHand, "by-hand", "Changed by hand:", "Von Hand geändert:"},
        {T::InstallNow, "install-now", "Install now?", "Jetzt installieren?"},
        {T::FilesChanged, "files-changed",
         "The files changed since the window read them (another program installed, or they were edited); the window "
         "now shows what they hold:",
         "Die Dateien haben sich geändert, seit das Fenster sie gelesen hat (ein anderes Programm hat installiert, oder "
         "sie wurden bearbeitet); das Fenster zeigt jetzt, was sie enthalten:"},
        {T::NowWas, "now-was", "{group}: now {now} (was {before})", "{group}: jetzt {now} (vorher {before})"},
        {T::ChoiceStays, "choice-stays", "; your choice stays: {option}", "; Ihre Wahl bleibt: {option}"},
        {T::StillToChoose, "still-to-choose", "Still to choose: {groups}", "Noch zu wählen: {groups}"},
        {T::InstallFailed, "install-failed", "The install did not complete:", "Die Installation wurde nicht abgeschlossen:"},
        {T::NothingChanged, "nothing-changed", "Nothing was changed.", "Es wurde nichts geändert."},
        {T::NothingElseChanged, "nothing-else-changed", "Nothing else was changed.", "Sonst wurde nichts geändert."},
        {T::KeepChanging, "keep-changing",
         "The files keep changing: another program is writing them. Press \"{button}\" again once it has finished. "
         "Nothing was changed.",
         "Die Dateien ändern sich fortwährend: ein anderes Programm schreibt sie. Drücken Sie erneut \"{button}\", "
         "wenn es fertig ist. Es wurde nichts geändert."},
        {T::UndoQuestion, "undo-question", "Put the files back as they were before the last install?",
         "Die Dateien zurücksetzen, wie sie vor der letzten Installation waren?"},
        {T::ShippedQuestion, "shipped-question", "Put the files back as the add-on shipped them?",
         "Die Dateien zurücksetzen, wie das Add-on sie ausgeliefert hat?"},
        {T::UndoDone, "undo-done", "The files are back as they were before the last install:",
         "Die Dateien sind wieder, wie sie vor der letzten Installation waren:"},
        {T::ShippedDone, "shipped-done", "The files are back as the add-on shipped them:",
         "Die Dateien sind wieder, wie das Add-on sie ausgeliefert hat:"},
        {T::UndoFailed, "undo-failed", "The files could not be put back as they were before the last install:",
         "Die Dateien konnten nicht zurückgesetzt werden, wie sie vor der letzten Installation waren:"},
        {T::ShippedFailed, "shipped-failed", "The files could not be put back as the add-on shipped them:",
         "Die Dateien konnten nicht zurückgesetzt werden, wie das Add-on sie ausgeliefert hat:"},
        {T::NothingShipped, "nothing-shipped",
         "No files as the add-on shipped them were kept here (the first install keeps them).",
         "Hier wurden keine Dateien aufbewahrt, wie das Add-on sie ausgeliefert hat (die erste Installation bewahrt "
         "sie auf)."},
        {T::NothingToUndo, "nothing-to-undo", "There is no install here to undo.",
         "Hier gibt es keine Installation, die rückgängig zu machen wäre."},
        {T::NothingBefore, "nothing-before", "There is no install before it to undo.",
         "Davor gibt es keine Installation, die rückgängig zu machen wäre."},
        {T::Interrupted, "interrupted",
         "An install in this folder has not finished: it was interrupted (the program was ended, or the computer lost "
         "power), or it is running now. Until it is finished or put back, the files may hold part of it, and so may "
         "what this window shows.\n\n\"{button}\", \"{undo}\" and \"{shipped}\" first put its files back as they "
         "were before it (or wait for it to finish), and say so.",
         "Eine Installation in diesem Ordner ist nicht abgeschlossen: Sie wurde unterbrochen (das Programm wurde "
         "beendet, oder der Computer verlor den Strom), oder sie läuft gerade. Bis sie abgeschlossen oder "
         "zurückgesetzt ist, können die Dateien einen Teil davon enthalten, und ebenso, was dieses Fenster "
         "zeigt.\n\n\"{button}\", \"{undo}\" und \"{shipped}\" setzen zuerst ihre Dateien zurück, wie sie vor ihr "
         "waren (oder warten, bis sie fertig ist), und sagen es."},
        {T::CannotRead, "cannot-read", "Not everything the window shows could be read from the files:",
         "Nicht alles, was das Fenster zeigt, konnte aus den Dateien gelesen werden:"},
        {T::CannotReadAdvice, "cannot-read-advice",
         "Reinstall the add-on, or run \"changer check\" in its folder to see what is wrong with its files.",
         "Installieren Sie das Add-on neu, oder führen Sie \"changer check\" in seinem Ordner aus, um zu sehen, was "
         "mit seinen Dateien nicht stimmt."},
        {T::Locked, "locked",
         "Close the game or editor that has {file} open; the window reads the files again when you press \"{button}\".",
         "Schließen Sie das Spiel oder den Editor, der {file} geöffnet hat; das Fenster liest die Dateien erneut, "
         "wenn Sie \"{button}\" drücken."},
        {T::NotHere, "not-here",
         "This tool works on the add-on in the folder it is started in, and {file} is not in {folder}, the folder it "
         "was started in.",
         "Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und {file} ist nicht in "
         "{folder}, dem Ordner, in dem es gestartet wurde."},
        {T::NotHereTooLong, "not-here-too-long",
         "This tool works on the add-on in the folder it is started in, and {file} is not in the folder it was started "
         "in, whose name is too long for it to read (more than 259 characters).",
         "Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und {file} ist nicht in dem "
         "Ordner, in dem es gestartet wurde, dessen Name zu lang ist, um ihn zu lesen (mehr als 259 Zeichen)."},
        {T::NotHereProgramFolder, "not-here-program-folder",
         "This tool works on the add-on in the folder it is started in, and {file} is not in the folder Windows "
         "started it in, {folder}: the tool's own folder, {program-folder}, has a name longer than Windows starts a "
         "program in (258 characters).",
         "Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und {file} ist nicht in dem "
         "Ordner, in dem Windows es gestartet hat, {folder}: Der eigene Ordner des Werkzeugs, {program-folder}, hat "
         "einen längeren Namen, als Windows ein Programm darin startet (258 Zeichen)."},
        {T::NotHereProgramFolderUnread, "not-here-program-folder-unread",
         "This tool works on the add-on in the folder it is started in, and {file} is not in the folder Windows "
         "started it in: the tool's own folder, {program-folder}, has a name longer than Windows starts a program in "
         "(258 characters).",
         "Dieses Werkzeug arbeitet mit dem Add-on in dem Ordner, in dem es gestartet wird, und {file} ist nicht in dem "
         "Ordner, in dem Windows es gestartet hat: Der eigene Ordner des Werkzeugs, {program-folder}, hat einen "
         "längeren Namen, als Windows ein Programm darin startet (258 Zeichen)."},
        {T::StartFromAddon, "start-from-addon",
         "Start it from the add-on's folder, the one that holds {file} (a shortcut needs that folder as its \"Start "
         "in\").",
         "Starten Sie es aus dem Ordner des Add-ons, dem, der {file} enthält (eine Verknüpfung braucht diesen Ordner "
         "als \"Ausführen in\")."},
        {T::MoveShorter, "move-shorter",
         "Move the add-on's folder to a shorter path (nearer the drive's top), then start the tool from there.",
         "Verschieben Sie den Ordner des Add-ons auf einen kürzeren Pfad (näher an der obersten Ebene des Laufwerks), "
         "und starten Sie das Werkzeug dann von dort."},
        {T::ToolFileFault, nullptr, "This tool's file, {file}, has a fault at line {line}, column {column}: {message}.",
         "Die Datei dieses Werkzeugs, {file}, hat einen Fehler in Zeile {line}, Spalte {column}: {message}."},
        {T::ToolFileUnreadable, nullptr, "This tool's file, {file}, {message}.",
         "Die Datei dieses Werkzeugs, {file}, ist nicht lesbar: {message}."},
        {T::TellAuthor, nullptr, "Tell the add-on's author, who finds it as:",
         "Sagen Sie es dem Autor des Add-ons, der es so findet:"},
        {T::MissingBeside, nullptr,
         "This tool's file, {file}, is not beside {program}, so the tool cannot show its window.",
         "Die Datei dieses Werkzeugs, {file}, liegt nicht neben {program}, daher kann das Werkzeug sein Fenster nicht "
         "zeigen."},
        {T::MissingNamed, nullptr, "The tool's file {file}, named by --tool, is not there.",
         "Die Datei des Werkzeugs {file}, mit --tool genannt, ist nicht da."},
        {T::MissingAlone, nullptr,
         "{program} shows the window of an add-on's tool file, and there is none beside it ({file}). An add-on's "
         "author ships it renamed after the tool, beside the tool's file with the same name (truckchanger.exe with "
         "truckchanger.toml); players start that one in the add-on's folder. It also starts as \"{program} --tool "
         "FILE\".",
         "{program} zeigt das Fenster der Werkzeugdatei eines Add-ons, und neben ihm liegt keine ({file}). Der Autor "
         "eines Add-ons liefert es nach dem Werkzeug umbenannt aus, neben der Datei des Werkzeugs mit demselben Namen "
         "(truckchanger.exe mit truckchanger.toml); Spieler starten dieses im Ordner des Add-ons. Es startet auch als "
         "\"{program} --tool FILE\"."},
        {T::CopyAgain, nullptr, "Copy the add-on's files again, or tell the add-on's author.",
         "Kopieren Sie die Dateien des Add-ons erneut, oder sagen Sie es dem Autor des Add-ons."},
    };
    return catalogue;
}

// These tags stand for the english and german columns of the catalogue. The constructor below
// pushes the same two by hand, so a further language needs a new column, a tag here and a push
// there.
const std::vector<std::string>& catalogueLanguages() {
    static const std::vector<std::string> languages = {"en", "de"};
    return languages;
}

// Gives the names with their braces, sorted and without repeats, so that two texts can be compared
// whatever their word order. "{group}: from {before} to {after}" gives "{after}", "{before}",
// "{group}"; a text without braces gives an empty list.
std::vector<std::string> placeholdersOf(std::string_view text) {
    std::vector<std::string> names;
    // The search goes on just after the opening brace, not after the closing one, so an inner name
    // is found too: "{a {b}" gives both "{a {b}" and "{b}".
    for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
        const std::size_t close = text.find('}', open);
        // With no closing brace from here on, no later opening brace can have one either, so the
        // search is over.
        if (close == std::string_view::npos) break;
        names.emplace_back(text.substr(open, close - open + 1));
    }
    // unique drops only equal neighbours, so the sort has to come first. A text that uses {button}
    // twice then lists it once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The null pointer selects the private constructor, which then has only the catalogue to choose
// from.
WindowTexts::WindowTexts(const std::vector<std::string>& preferred) : WindowTexts(nullptr, preferred) {}

// A tool without languages may pass null here as well and gets the catalogue alone. The chosen
// texts are copied, so the tool need not outlive this object.
WindowTexts::WindowTexts(const Tool& tool, const std::vector<std::string>& preferred)
    : WindowTexts(tool.languages, preferred) {}

// Chooses each text separately, so a tool file that translates only some keys gives a mix: its own
// words where it has them, the catalogue's elsewhere. For a player of "fr" and a tool whose first
// language is "pl", the wanted list is fr, pl, en. A text the tool has in pl is then shown in pl,
// and one it lacks falls to English.
WindowTexts::WindowTexts(const ToolLanguages* languages, const std::vector<std::string>& preferred) {
    // The order is the preference: the player's languages, then the tool's first one, then
    // English. The copy is needed because the last two are added to it.
    std::vector<std::string> wanted = preferred;
    // A tool written in one language speaks it where the player's is missing, rather than English.
    if (languages && !languages->tags().empty()) wanted.push_back(languages->tags().front());
    // The catalogue offers "en" for every entry, so with it in the wanted list there is always a
    // language in common, even for a player with no preferences.
    wanted.push_back("en");
    // One text is stored per entry, including those the tool file says nothing about, so that
    // positions in texts_ stay equal to the WindowText values.
    for (const WindowTextEntry& entry : windowTextCatalogue()) {
        // The tool file's own first, so that it may reword even the catalogue's languages.
        std::vector<std::string> tags, texts;
        // An entry with a null key takes no text from the tool file, and the test also keeps the
        // comparison below from reading a null pointer. The comma ties both pushes to the one
        // condition.
        if (languages && entry.key)
            for (const WindowTextsOf& language : languages->window)
                for (const auto& [key, text] : language.texts)
                    if (key == entry.key) tags.push_back(language.language), texts.push_back(text);
        // The catalogue's pair goes in after the tool's, so a tool that has its own "de" text
        // leaves "de" in the list twice, with its own one in front.
        tags.push_back("en"), texts.push_back(entry.english);
        tags.push_back("de"), texts.push_back(entry.german);
        texts_.push_back(texts[bestEntry(tags, wanted)]);
    }
}

// Replaces the names in one pass and never looks again at what it has put out. With group "Cab",
// now "{before}" and before "Red", the text "{group}: now {now} (was {before})" becomes "Cab: now
// {before} (was Red)". Names are given without braces, and if one is given twice the first counts.
std::string WindowTexts::operator()(WindowText id, std::initializer_list<std::pair<const char*, std::string>> values) const {
    const auto index = static_cast<std::size_t>(id);
    // A default-made object stores no texts, so each lookup falls through to the catalogue's
    // English. The id must be one of the enum's values, since the catalogue is indexed without a
    // check.
    std::string text = index < texts_.size() ? texts_[index] : windowTextCatalogue()[index].english;
    // Each value once, left to right, so that a value holding "{...}" is never read as a name.
    std::string out;
    // at is the first character not yet handled. Each round moves it past a value's closing brace,
    // past a single opening brace, or ends the loop with the rest of the text.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        if (open == std::string::npos) {
            out += text.substr(at);
            break;
        }
        // The words between the last handled place and the brace are copied as they are; this adds
        // nothing when two names touch or the text starts with one.
        out += text.substr(at, open - at);
        const std::size_t close = text.find('}', open);
        const std::string name = close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
        const auto value = std::find_if(values.begin(), values.end(), [&](const auto& v) { return name == v.first; });
        // A name without a value stays visible as written: only its opening brace is put out here,
        // and the following rounds copy the rest. Going on right after the brace also lets a real
        // name inside be found: in "{x {file}" the name "x {file" has no value, but {file} is
        // still replaced.
        if (value == values.end()) {
            out += '{';
            at = open + 1;
            continue;
        }
        // The value goes straight to the output and not back into text, so braces inside a file
        // name or a label are never searched.
        out += value->second;
        at = close + 1;
    }
    return out;
}

}  // namespace changer
