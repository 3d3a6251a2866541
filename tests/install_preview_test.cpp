// The box changerwindow shows before an install: each group that changes, from what its block
// holds to the choice, then what the dry run found; and the earlier choices it starts with after
// a change from outside. Outside the window, where Wine is not needed.
#include "earlierchoices.h"
#include "installpreview.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace changer::install_preview_test {
namespace {

using toolwindow::Held;

constexpr Option kLights[] = {
    {"Off", 1, {}, "p\\off.bmp", "s\\off.txt"},
    {"Amber", 2, {}, "p\\amber.bmp", "s\\amber.txt"},
    {"White", 3, {}, "p\\white.bmp", "s\\white.txt"},
};
// Held values and choices count an option's place in its group from 1; the number in an option's
// row plays no part in the expected texts. So holds(1) on the exhaust block reads as Under the
// Frame, although its row says 4. The running numbers would expose code that mixed up the two.
constexpr Option kExhaust[] = {
    {"Under the Frame", 4, {}, "p\\under.bmp", "s\\under.txt"},
    {"Twin Stacks", 5, {}, "p\\twin.bmp", "s\\twin.txt"},
};
// The earlier-choice cases name options by key, and no key is spelled out in these tables: Twin
// Stacks answers to twin-stacks and Квадратное to квадратное, that is, the label in lower case
// with hyphens for blanks. Rename a label and the keys in kEarlierCases must follow.
constexpr Option kMirror[] = {
    {"Круглое", 6, {}, "p\\round.bmp", "s\\round.txt"},
    {"Квадратное", 7, {}, "p\\square.bmp", "s\\square.txt"},
};
constexpr Group kGroups[] = {
    {"lights", "Cab Lights", {}, {}, "p\\lights.bmp", kLights},
    {"exhaust", "Exhaust", {}, {}, "p\\exhaust.bmp", kExhaust},
    {"mirror", "Зеркало", {}, {}, "p\\mirror.bmp", kMirror},
};
// Marker, length in lines, then the index of the group that fills the block. Block i belongs to
// group i here, so a case can list what the blocks hold and what is chosen per group in the same
// order. Reordering one table without the other would shift every expected text.
constexpr BlockSpec kBlocks[] = {{"[LIGHTS]", 2, 0}, {"[EXHAUST]", 2, 1}, {"[MIRROR]", 2, 2}};
// No test here creates these files or a folder for them, so the paths serve as names in the tables
// and the texts.
const Tool kTruck = {"truck", {"TruckWindow", "Truck", {}, "Install", {}, "Choose first.", "Installed."}, kGroups,
                     {"Truck.ini", "Truck-ini.bak", kBlocks}, nullptr};

// The option counts from 1, as choices do. The two constants below carry 0 because their kinds
// name no option; the kind must be looked at before the value.
Held holds(int option) { return {Held::Option, option}; }
const Held kAsShipped{Held::NoOption, 0};
const Held kByHand{Held::ChangedByHand, 0};

// A first install also keeps the file as it was before any install, under the .original name;
// later ones leave that copy alone, so their list is one shorter. The preview must show the names
// in the order given.
const std::vector<std::string> kFirstInstall = {"Truck-ini.bak", "Truck-ini.original", "Truck.ini"};
const std::vector<std::string> kLaterInstall = {"Truck-ini.bak", "Truck.ini"};

struct PreviewCase {
    const char* name;
    // Parallel lists, one entry per group of kTruck.
    std::vector<Held> held;
    std::vector<int> choices;
    // These three lists stand in for what a dry run reports; the test copies them into an
    // InstallReport unchanged.
    std::vector<std::string> written;
    // An empty entry means the block has no edit to tell: it gives no line, and when all are empty
    // the heading goes too.
    std::vector<std::string> handEdits;  // one per block that held no option
    std::vector<std::string> notes;
    // The complete text of the box, compared character for character, blank lines included.
    std::string text;
};

// What the box says after the groups for an install after the first (kLaterInstall's files),
// and then with nothing else to say.
const std::string kLaterFiles =
    "\n"
    "\n"
    "These files are written:\n"
    "    Truck-ini.bak\n"
    "    Truck.ini";
// Built from kLaterFiles at start-up. Objects in one source file are initialised from top to
// bottom, so both strings must stay above kCases, which copies them.
const std::string kLaterFilesThenTheQuestion = kLaterFiles + "\n\nInstall now?";

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. A failing case is then shown by its name instead of a dump of its members.
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

// A group is listed when its block does not already hold the choice. With options 1, 2, 1 held and
// 3, 1, 1 chosen, lights go from Off to White and the exhaust from Twin Stacks to Under the Frame,
// while the mirror stays at 1 and is left out. A block that holds no option has nothing to equal,
// so it is listed even for choice 1.
const PreviewCase kCases[] = {
    {"OneGroupChanges", {holds(1), holds(1), holds(1)}, {2, 1, 1}, kLaterInstall, {}, {},
     "These groups change:\n"
     "    Cab Lights: from Off to Amber" +
         kLaterFilesThenTheQuestion},
    {"SeveralGroupsChangeInTheirOrderTheOthersLeftOut", {holds(1), holds(2), holds(1)}, {3, 1, 1}, kLaterInstall, {}, {},
     "These groups change:\n"
     "    Cab Lights: from Off to White\n"
     "    Exhaust: from Twin Stacks to Under the Frame" +
         kLaterFilesThenTheQuestion},
    {"NoGroupChangesItsOption", {holds(2), holds(1), holds(2)}, {2, 1, 2}, kLaterInstall, {}, {},
     "No group changes its option." + kLaterFilesThenTheQuestion},
    // As the add-on ships it: every choice changes such a group, its first option too.
    {"ABlockThatHoldsNoOptionChangesWhateverIsChosen", {kAsShipped, holds(1), holds(1)}, {1, 1, 1}, kFirstInstall, {""}, {},
     "These groups change:\n"
     "    Cab Lights: from no option to Off\n"
     "\n"
     "These files are written:\n"
     "    Truck-ini.bak\n"
     "    Truck-ini.original\n"
     "    Truck.ini\n"
     "\n"
     "Install now?"},
    {"ABlockChangedByHandSaysSoAndHowItDiffers", {holds(1), kByHand, holds(1)}, {1, 2, 1}, kLaterInstall,
     {"Truck.ini:7: a line added by hand"}, {},
     "These groups change:\n"
     "    Exhaust: from changed by hand to Twin Stacks" +
         kLaterFiles +
         "\n\nChanged by hand:\n"
         "    Truck.ini:7: a line added by hand\n"
         "\n"
         "Install now?"},
    // A block that matches no option without a line added or removed has no edit to tell.
    {"OnlyTheBlocksWithAnEditAreListedAsChangedByHand", {kByHand, kByHand, holds(2)}, {3, 1, 2}, kLaterInstall,
     {"", "Truck.ini:12: a line removed by hand"}, {},
     "These groups change:\n"
     "    Cab Lights: from changed by hand to White\n"
     "    Exhaust: from changed by hand to Under the Frame" +
         kLaterFiles +
         "\n\nChanged by hand:\n"
         "    Truck.ini:12: a line removed by hand\n"
         "\n"
         "Install now?"},
    {"TheDryRunsNotesComeBeforeTheQuestion", {holds(1), holds(1), holds(1)}, {1, 2, 1}, kLaterInstall, {},
     {"would first put back an install that was interrupted", "left Truck.ini's hidden file (in use)"},
     "These groups change:\n"
     "    Exhaust: from Under the Frame to Twin Stacks" +
         kLaterFiles +
         "\n\nwould first put back an install that was interrupted\n"
         "left Truck.ini's hidden file (in use)\n"
         "\n"
         "Install now?"},
    {"LabelsBeyondAsciiStayAsWritten", {holds(1), holds(1), holds(1)}, {1, 1, 2}, kLaterInstall, {}, {},
     "These groups change:\n"
     "    Зеркало: from Круглое to Квадратное" +
         kLaterFilesThenTheQuestion},
};

class InstallPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(InstallPreview, SaysWhatChangesAndWhatTheDryRunFound) {
    const PreviewCase& c = GetParam();
    // The report is filled by hand with the three lists the text is made from, so no install has
    // to run and a case can combine files, edits and notes freely.
    InstallReport dryRun;
    dryRun.written = c.written;
    dryRun.handEdits = c.handEdits;
    dryRun.notes = c.notes;
    EXPECT_EQ(toolwindow::installPreviewText(kTruck, c.held, c.choices, dryRun), c.text);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which is why the cases are named in one run-together phrase.
INSTANTIATE_TEST_SUITE_P(Cases, InstallPreview, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PreviewCase>& info) { return std::string(info.param.name); });

// ---- The files changed since the window read them ----------------------------------------------

struct ChangedCase {
    const char* name;
    // What each block held when the window last read the files, and what it holds on reading them
    // again.
    std::vector<Held> before, now;
    std::vector<int> players;  // the player's choice, 0 where the group is left
    // Empty when nothing changed; otherwise the text ends with a blank line, which the expected
    // strings spell out as two line ends.
    std::string text;
};

void PrintTo(const ChangedCase& c, std::ostream* os) { *os << c.name; }

const std::string kChangedHeading =
    "The files changed since the window read them (another program installed, or they were edited); the window now "
    "shows what they hold:";

// What counts is the difference between before and now, not the player's choice: in the first case
// a choice of 2 is pending, yet no block changed and the text is empty. In the third, the lights
// go from 1 to 3 while the player chose 2, so the line reads now White, was Off, and adds that
// Amber stays chosen.
const ChangedCase kChangedCases[] = {
    {"NothingChangedSaysNothing", {holds(1), kAsShipped, kByHand}, {holds(1), kAsShipped, kByHand}, {2, 1, 0}, ""},
    {"EachChangedGroupWithWhatItHoldsNowAndHeldBefore", {holds(1), holds(1), holds(2)}, {holds(1), holds(2), holds(1)},
     {0, 0, 0},
     kChangedHeading + "\n    Exhaust: now Twin Stacks (was Under the Frame)\n    Зеркало: now Круглое (was Квадратное)\n\n"},
    {"APlayersChoiceStays", {holds(1), holds(1), holds(1)}, {holds(3), holds(1), holds(1)}, {2, 0, 0},
     kChangedHeading + "\n    Cab Lights: now White (was Off); your choice stays: Amber\n\n"},
    {"BlocksThatHoldNoOptionInTheWindowsWords", {holds(1), kAsShipped, holds(1)}, {kByHand, holds(2), holds(1)},
     {0, 0, 0},
     kChangedHeading + "\n    Cab Lights: now changed by hand (was Off)\n    Exhaust: now Twin Stacks (was no option)\n\n"},
};

class ChangedFiles : public ::testing::TestWithParam<ChangedCase> {};

TEST_P(ChangedFiles, NameEachGroupWhoseBlockChanged) {
    const ChangedCase& c = GetParam();
    // The function gets the player's choices only to mention them; the test has no new choices to
    // check, just the text.
    EXPECT_EQ(toolwindow::changedFilesText(kTruck, c.before, c.now, c.players), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedFiles, ::testing::ValuesIn(kChangedCases),
                         [](const ::testing::TestParamInfo<ChangedCase>& info) { return std::string(info.param.name); });

// ---- The earlier choices, after a change from outside ------------------------------------------

struct EarlierCase {
    const char* name;
    // Applied to all rows of the case alike, as if the one settings file had changed.
    bool changedOutside;
    std::vector<std::string> last;  // each group's earlier option key, as status reads it
    // What the blocks hold now, by which an earlier choice is found to be lost or still in place.
    std::vector<Held> held;
    // The expected result, with 0 where a group gets no choice and starts from what its block
    // holds.
    std::vector<int> choices;
    std::string text;
};

void PrintTo(const EarlierCase& c, std::ostream* os) { *os << c.name; }

const std::string kEarlierHeading =
    "The add-on's files changed since the last install (the add-on was updated, or a file edited).";
// Follows only when at least one choice is made again; the case where nothing but gone options
// remain ends without it, since there is nothing to install.
const std::string kEarlierEnd = "\n\nNothing is written until you press \"Install\" and agree to what it shows.";

// An earlier option is chosen again where it still exists and its block holds something else. In
// the second case the lights lost amber and get 2, the exhaust still holds twin-stacks and gets 0,
// and the mirror holds 1 where квадратное was installed, so it gets 2. A key with no option left,
// such as blue, gives 0 and a line of its own.
const EarlierCase kEarlierCases[] = {
    // The blocks hold what was installed last, or another program of ours installed since.
    {"NoChangeFromOutsideOffersNothing", false, {"amber", "twin-stacks", ""}, {kAsShipped, kAsShipped, kAsShipped},
     {0, 0, 0}, ""},
    {"EachGroupWhoseBlockLostItsChoiceGetsItAgain", true, {"amber", "twin-stacks", "квадратное"},
     {kAsShipped, holds(2), holds(1)}, {2, 0, 2},
     kEarlierHeading +
         "\n\nYour earlier choices are chosen again:\n    Cab Lights: Amber (its block holds no option now)\n"
         "    Зеркало: Квадратное (its block holds Круглое now)" +
         kEarlierEnd},
    // Edited by hand or shipped anew, a block that holds no option is said alike.
    {"ABlockChangedByHandIsSaidToHoldNoOption", true, {"white", "", ""}, {kByHand, holds(1), holds(1)}, {3, 0, 0},
     kEarlierHeading + "\n\nYour earlier choices are chosen again:\n    Cab Lights: White (its block holds no option now)" +
         kEarlierEnd},
    {"AGoneOptionIsNamedByItsKeyAndChosenNothing", true, {"blue", "under-the-frame", ""}, {kAsShipped, kAsShipped, holds(1)},
     {0, 1, 0},
     kEarlierHeading + "\n\nYour earlier choices are chosen again:\n    Exhaust: Under the Frame (its block holds no option now)"
                       "\n\nNo longer an option, so these groups start from what their blocks hold:\n    Cab Lights: blue" +
         kEarlierEnd},
    {"OnlyGoneOptionsLeaveNothingToInstall", true, {"blue", "", ""}, {holds(1), holds(1), holds(1)}, {0, 0, 0},
     kEarlierHeading + "\n\nNo longer an option, so these groups start from what their blocks hold:\n    Cab Lights: blue"},
    // What the window cannot read it does not choose over.
    {"AnUnreadableFileIsLeftAlone", true, {"amber", "", ""}, {{Held::Unreadable, 0}, kAsShipped, kAsShipped}, {0, 0, 0}, ""},
};

class EarlierChoices : public ::testing::TestWithParam<EarlierCase> {};

TEST_P(EarlierChoices, AreChosenAgainWhereTheirOptionsRemainAndSaid) {
    const EarlierCase& c = GetParam();
    StatusReport status;
    // Builds one status row per group in the table's order, the form in which the window would get
    // them.
    for (std::size_t g = 0; g < kTruck.groups.size(); ++g) {
        StatusRow row;
        row.tool = kTruck.name;
        row.item = kTruck.groups[g].key;
        // A row without values says merely that no option was recognised. Whether the block is as
        // shipped, edited by hand or unreadable is known from c.held alone, which is why that list
        // is passed along with the status.
        if (c.held[g].kind == Held::Option) row.values = {c.held[g].value};
        row.lastInstalled = c.last[g];
        row.changedOutside = c.changedOutside;
        status.rows.push_back(row);
    }
    const toolwindow::EarlierChoices earlier = toolwindow::earlierChoices(kTruck, status, c.held);
    // Choices and text are checked separately: a group may be named in the text and still get 0,
    // as one whose option is gone does.
    EXPECT_EQ(earlier.choices, c.choices);
    EXPECT_EQ(earlier.text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlierChoices, ::testing::ValuesIn(kEarlierCases),
                         [](const ::testing::TestParamInfo<EarlierCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::install_preview_test
