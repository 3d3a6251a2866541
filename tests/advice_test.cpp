// The text of the window's box after a failed install: the problems as found, the outcome, and
// one line of advice per kind of fault.
#include "advice.h"
#include "parts.h"

#include <gtest/gtest.h>

#include <vector>

namespace changer::advice_test {
namespace {

// Reaches failureBoxText as plain text. Of the expected texts, only those for a missing main
// settings file quote this path, so the other cases would pass with a different folder.
const std::string kFolder = "C:\\Games\\elsewhere";
// The advice is spelled out here in full instead of being fetched from the code under test, so a
// change of wording, or of the button's caption inside it, fails these tests until both sides
// agree.
const std::string kReadOnly =
    "Clear the read-only mark of the files named above (right-click, Properties), then press \"Install Parts and "
    "Exit\" again.";
const std::string kInUse = "Close the game or editor that has these files open, then press \"Install Parts and Exit\" again.";
// Shared by NotReadable and NotWritable: the player's remedy is the same whichever of the two
// rights is lacking.
const std::string kRights =
    "Make sure your user may read and change the add-on's folder and its files, then press \"Install Parts and Exit\" "
    "again.";
const std::string kDisk = "Free some space on the add-on's disk, then press \"Install Parts and Exit\" again.";
const std::string kSaveAsText =
    "Open the files named above in Notepad and save them again (File, Save As) with the encoding ANSI or UTF-8, then "
    "press \"Install Parts and Exit\" again.";
// The shared advice for six faults in the table below, from a missing snippet to a marker that was
// passed over. Unlike the advice above it does not end in pressing the button again, since a
// second try would meet the same files.
const std::string kReinstall =
    "Reinstall the add-on, or run \"changer check\" in its folder to see what is wrong with its files.";
const std::string kChoose = "Choose again in the groups named above, then press \"Install Parts and Exit\" again.";
const std::string kWait = "Wait until the other install has finished, then press \"Install Parts and Exit\" again.";
// Takes the place of kReinstall when the main settings file itself is not found, because the
// likelier cause is then a tool started in the wrong folder.
const std::string kStartThere =
    "Close the tool and start it from the add-on's folder (a shortcut needs that folder as its \"Start in\"); if that "
    "is the folder, reinstall the add-on.";

const char* const kSnippet = "ini\\wing\\off\\off.txt";

// Fills in only the problems and leaves the report's lists of written and kept files as
// constructed. That is why the texts expected through this helper say "Nothing was changed."; a
// test for a partly written install has to build its own report.
std::string boxText(const std::vector<Problem>& problems) {
    InstallReport report;
    report.problems = problems;
    return failureBoxText(kPartsChanger, report, kFolder);
}

struct FaultCase {
    Fault fault;
    const char* file;
    // A reference to one of the strings above, which live as long as the program, so a row may
    // hold it without a copy. A temporary string must not be put here.
    const std::string& advice;
};

TEST(FailureBox, EachFaultListsItsProblemTheOutcomeAndItsAdvice) {
    // NotFound is paired with a snippet on purpose: for kMainSettings the box takes another form,
    // tested further down. BadChoice carries the name of a group where the other faults carry a
    // file.
    const FaultCase cases[] = {
        {Fault::ReadOnly, kMainSettings, kReadOnly},
        {Fault::Locked, kMainSettings, kInUse},
        {Fault::NotReadable, kSnippet, kRights},
        {Fault::NotWritable, kMainSettings, kRights},
        {Fault::WriteError, kMainBackup, kDisk},
        {Fault::NotFound, kSnippet, kReinstall},
        {Fault::NotRegular, kSnippet, kReinstall},
        {Fault::DataAfterEndMark, kMainSettings, kReinstall},
        {Fault::Utf16Text, kSnippet, kSaveAsText},
        {Fault::SnippetEnded, kSnippet, kReinstall},
        {Fault::MarkerMissing, kMainSettings, kReinstall},
        {Fault::MarkerPassedOver, kMainSettings, kReinstall},
        {Fault::BadChoice, "Lights", kChoose},
        {Fault::Busy, "", kWait},
    };
    for (const FaultCase& c : cases) {
        // The number and the message are the same for each fault, so a difference in advice can
        // only come from the fault and the file.
        const Problem problem{c.fault, c.file, 7, "what is wrong"};
        // The loop goes on after a failed EXPECT, so the trace tells which fault a failure belongs
        // to.
        SCOPED_TRACE(describe(problem) + " / " + faultText(c.fault));
        // The problem's line is built with describe, so this pins where that line stands in the
        // box and not how it is worded.
        EXPECT_EQ(boxText({problem}),
                  "The install did not complete:\n" + describe(problem) + "\nNothing was changed.\n" + c.advice);
    }
}

TEST(FailureBox, SaysEachAdviceOnceInTheOrderOfItsFirstProblem) {
    // Four problems give two pieces of advice. The first and third differ in fault but share
    // kReinstall, and the second and fourth share kReadOnly, so repeats have to be dropped by
    // advice, not by fault. The first problem puts kReinstall ahead.
    const std::vector<Problem> problems{
        {Fault::NotFound, kSnippet, 0, "not found"},
        {Fault::ReadOnly, kMainSettings, 0, "is read-only"},
        {Fault::DataAfterEndMark, "ini\\Lights\\OFF\\off.txt", 0, "has data after an end-of-file mark"},
        {Fault::ReadOnly, "Zarn_KMRB_XRT_settings.ini", 0, "is read-only"},
    };
    EXPECT_EQ(boxText(problems), "The install did not complete:\n" + describe(problems[0]) + "\n" +
                                     describe(problems[1]) + "\n" + describe(problems[2]) + "\n" +
                                     describe(problems[3]) + "\nNothing was changed.\n" + kReinstall + "\n" + kReadOnly);
}

TEST(FailureBox, WithoutTheSettingsFileNamesTheFolderOnceInsteadOfEachFileNotFound) {
    const Problem settings{Fault::NotFound, kMainSettings, 0, "not found"};
    const Problem snippet{Fault::NotFound, kSnippet, 0, "not found"};
    const Problem readOnly{Fault::ReadOnly, "Zarn_KMRB_XRT_settings.ini", 0, "is read-only"};
    const std::string missing = "Zarn_KMRB_XRT.ini is not in C:\\Games\\elsewhere, the folder the tool runs in.\n";
    // The settings file stands between two snippets here, so its absence must be noticed wherever
    // it is in the list. All three NotFound problems then shrink to the one line about the folder,
    // and kReinstall is not given.
    EXPECT_EQ(boxText({snippet, settings, snippet}),
              "The install did not complete:\n" + missing + "Nothing was changed.\n" + kStartThere);
    // A fault of another kind is still its own line with its own advice.
    EXPECT_EQ(boxText({settings, readOnly, snippet}), "The install did not complete:\n" + missing +
                                                          describe(readOnly) + "\nNothing was changed.\n" +
                                                          kStartThere + "\n" + kReadOnly);
    // Only the settings file counts: a missing snippet in the add-on's folder is listed.
    EXPECT_EQ(boxText({snippet}).find("is not in"), std::string::npos);
}

// Calls failureBoxText directly because the outcome line depends on the written and kept lists:
// the backup was already made when writing the settings failed, so "Nothing was changed." would be
// false.
TEST(FailureBox, SaysWhichFilesAreNewWhenSomeWereWritten) {
    InstallReport report;
    report.problems = {{Fault::WriteError, kMainSettings, 0, "could not be written completely"}};
    report.written = {kMainBackup};
    report.kept = {kMainSettings};
    EXPECT_EQ(failureBoxText(kPartsChanger, report, kFolder),
              "The install did not complete:\n" + describe(report.problems[0]) + "\n" + kMainBackup + " is new; " +
                  kMainSettings + " keeps its old bytes.\n" + kDisk);
}

}  // namespace
}  // namespace changer::advice_test
