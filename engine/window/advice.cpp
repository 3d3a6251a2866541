/*
 * Turns the problems of an install report into the text of a message box. Each fault maps to one
 * piece of advice, and each piece of advice to a sentence that may name the button to press. The
 * failure text joins a heading, the problem lines, a result sentence and the advice, in that
 * order. A missing settings file changes this: it means the tool runs in the wrong folder, which
 * explains the other missing files too. All functions here only build strings and share no state.
 */
#include "advice.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace changer {

namespace {

// What the player can do; one line each, said once however many problems call for it.
enum class Advice { StartInAddonFolder, ClearReadOnly, CloseHolder, Rights, DiskSpace, SaveAsText, Reinstall, ChooseAgain, Wait, KeepNewVersion };

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a Fault is added. Faults that break out of it fall through to the reinstall advice.
Advice adviceFor(Fault fault) {
    switch (fault) {
    case Fault::ReadOnly: return Advice::ClearReadOnly;
    case Fault::Locked: return Advice::CloseHolder;
    case Fault::NotReadable:
    case Fault::NotWritable: return Advice::Rights;
    case Fault::WriteError: return Advice::DiskSpace;
    case Fault::Utf16Text: return Advice::SaveAsText;
    case Fault::BadChoice: return Advice::ChooseAgain;
    case Fault::Busy: return Advice::Wait;
    case Fault::ChangedOutside: return Advice::KeepNewVersion;
    case Fault::NotFound:
    case Fault::NotRegular:
    case Fault::DataAfterEndMark:
    case Fault::SnippetEnded:
    case Fault::MarkerMissing:
    case Fault::MarkerPassedOver: break;
    }
    return Advice::Reinstall;
}

// The shared ending starts with a comma and brings the full stop, so a sentence that uses it must
// end without punctuation. With the button "Install" it reads: , then press "Install" again.
std::string adviceText(Advice advice, const std::string& button) {
    const std::string again = ", then press \"" + button + "\" again.";
    switch (advice) {
    case Advice::StartInAddonFolder:
        // Pressing again cannot help: the folder a program runs in is fixed when it starts.
        return "Close the tool and start it from the add-on's folder (a shortcut needs that folder as its "
               "\"Start in\"); if that is the folder, reinstall the add-on.";
    case Advice::ClearReadOnly: return "Clear the read-only mark of the files named above (right-click, Properties)" + again;
    case Advice::CloseHolder: return "Close the game or editor that has these files open" + again;
    case Advice::Rights: return "Make sure your user may read and change the add-on's folder and its files" + again;
    case Advice::DiskSpace: return "Free some space on the add-on's disk" + again;
    case Advice::SaveAsText:
        // An editor saved the file as "Unicode"; its lines are unreadable to the install and the game.
        return "Open the files named above in Notepad and save them again (File, Save As) with the encoding ANSI "
               "or UTF-8" + again;
    case Advice::Reinstall:
        return "Reinstall the add-on, or run \"changer check\" in its folder to see what is wrong with its files.";
    case Advice::ChooseAgain: return "Choose again in the groups named above" + again;
    case Advice::Wait: return "Wait until the other install has finished" + again;
    case Advice::KeepNewVersion:
        // Its new bytes are in no backup: putting one back would lose them.
        return "The files named above are newer than their backups and stay as they are. To have your choices in "
               "the new version, choose them and install again; \"changer status\" shows what changed.";
    }
    // Reached only by a value outside the enumerators, since each named one returns above.
    return {};
}

}  // namespace

// "X is not in F, the folder the tool runs in." and the advice for it.
static std::string notHereLine(const Tool& tool, const std::string& folder) {
    // An empty folder means the path could not be read, so the sentence says that instead of
    // printing a gap.
    return std::string(tool.spliced.file) + " is not in " +
           (folder.empty() ? "the folder the tool runs in, whose name is too long for the tool to read"
                           : folder + ", the folder the tool runs in") +
           ".\n";
}

std::string notHereBoxText(const Tool& tool, const std::string& folder, const std::string& programFolder) {
    const std::string text = "The install did not complete:\n" + notHereLine(tool, folder) + "Nothing was changed.\n";
    // A non-empty program folder selects the long-path explanation, which replaces the usual
    // advice: starting again from the same folder would end elsewhere once more.
    if (!programFolder.empty())
        return text + "The tool's own folder, " + programFolder +
               ", has a name longer than Windows starts a program in (258 characters), so Windows started it "
               "elsewhere. Move the add-on's folder to a shorter path (nearer the drive's top), then start the "
               "tool from there.";
    return text + adviceText(Advice::StartInAddonFolder, tool.window.buttonLabel);
}

std::string outcomeSentence(const InstallReport& report) {
    std::string result = outcome(report);
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result + ".";
}

std::string failureBoxText(const Tool& tool, const InstallReport& report, const std::string& folder) {
    return failureBoxText(tool, report, folder,
                          {"The install did not complete:", outcomeSentence(report), tool.window.buttonLabel});
}

std::string failureBoxText(const Tool& tool, const InstallReport& report, const std::string& folder,
                           const FailureWords& words) {
    // Both conditions count: another missing file alone does not mean the wrong folder.
    const auto settingsMissing = [&](const Problem& p) {
        return p.fault == Fault::NotFound && p.file == tool.spliced.file;
    };
    // Without the settings file this is not the add-on's folder, and every other file the
    // install looks for is missing for the same reason.
    const bool elsewhere = std::any_of(report.problems.begin(), report.problems.end(), settingsMissing);

    std::string text = words.heading + "\n";
    std::vector<Advice> advice;
    // Keeps the order of first need: problems ReadOnly, Locked, ReadOnly give two lines, the
    // read-only advice and then the one about closing programs.
    const auto advise = [&](Advice a) {
        if (std::find(advice.begin(), advice.end(), a) == advice.end()) advice.push_back(a);
    };
    if (elsewhere) {
        text += notHereLine(tool, folder);
        advise(Advice::StartInAddonFolder);
    }
    for (const Problem& problem : report.problems) {
        // Only missing files are dropped here; a locked file, say, still gets its line and its
        // advice.
        if (elsewhere && problem.fault == Fault::NotFound) continue;
        text += describe(problem) + "\n";
        advise(adviceFor(problem.fault));
    }
    // No line end follows the result, because each piece of advice brings its own in front.
    text += words.result;
    for (Advice a : advice) text += "\n" + adviceText(a, words.button);
    return text;
}

// Without notes the result is empty, so it can be appended unconditionally. Notes "a" and "b" give
// two line ends, "a", a line end and "b", which sets them off with a blank line after text that
// has no final line end.
std::string notesText(const InstallReport& report) {
    std::string text;
    for (const std::string& note : report.notes) text += "\n" + note;
    return text.empty() ? text : "\n" + text;
}

}  // namespace changer
