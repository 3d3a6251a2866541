/*
 * Runs parts and rims installs in a scratch add-on folder and checks the bytes they leave, the
 * backups they keep and the faults they report. A test first makes an AddonFolder and fills it
 * with writeAddon, because the file names are relative to it, then alters some files, installs and
 * reads the folder back. The expected settings file is built from the same tool tables the
 * installs use, so it follows changes to those tables. Refusals are run as a dry run and then as
 * an install on the same broken folder, with snapshots to show that neither changed it. The last
 * tests leave the folder out and call splice on strings, to pin down how the order of the block
 * table decides which adjacent blocks are replaced.
 */
#include "fixture.h"
#include "install.h"
#include "splice.h"
#include "parts.h"
#include "rims.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <fstream>
#include <map>
#include <tuple>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace changer::install_test {
namespace {

using testing_support::AddonFolder;
using testing_support::crlf;
using testing_support::fixtureBlock;
using testing_support::utf16Le;

// The main settings file the fixture's installs must produce: the blocks of every tool that
// splices it, in the tools' order, the parts' and the rims' holding the options chosen (none
// chosen: the fixture's), any other tool's as the fixture wrote them.
std::string expectedSettings(const int* parts, const int* rims) {
    // These two lines, the line before each block and the closing one belong to no block; an
    // install has to carry them over unchanged.
    std::vector<std::string> lines{"[Car]", "Name=Fixture"};
    for (const Tool* tool : kAllTools) {
        // The table holds a C string, so one side is made a std::string to compare the text and
        // not the addresses.
        if (tool->spliced.file != std::string(kMainSettings)) continue;
        // Null, for a tool other than the two or for choices not given, means that the fixture's
        // own text is expected in that tool's blocks.
        const int* choices = tool == &kPartsChanger ? parts : tool == &kTyreChanger ? rims : nullptr;
        // Walks the blocks in file order. The group comes from block.group, since blocks and
        // groups are ordered differently: the Front Carplate is group 0 but block 1.
        for (const BlockSpec& block : tool->spliced.blocks) {
            const Group& group = tool->groups[block.group];
            // This line keeps neighbouring blocks apart, so the check order does not matter here;
            // AdjacentBlocks tests what happens without it.
            lines.push_back("; before " + std::string(group.key));
            // Choices count from 1 and the options from 0: a rim choice of 4 takes options[3]. The
            // label is part of the fixture's block text, which lets a wrong option show up in the
            // comparison.
            const char* option = choices ? group.options[choices[block.group] - 1].label : "original";
            for (const auto& line : fixtureBlock(block, option)) lines.push_back(line);
        }
    }
    lines.push_back("[End]");
    // The fixture's file has LF line ends, but an installed one has CRLF throughout, also in the
    // lines no block covers.
    return crlf(lines);
}

// Turns a report into the lines a user would read, so that a dry run and an install can be
// compared down to the wording.
std::vector<std::string> descriptions(const InstallReport& report) {
    std::vector<std::string> lines;
    for (const Problem& p : report.problems) lines.push_back(describe(p));
    return lines;
}

std::vector<std::pair<Fault, std::string>> faults(const InstallReport& report) {
    std::vector<std::pair<Fault, std::string>> result;
    for (const Problem& p : report.problems) result.emplace_back(p.fault, p.file);
    return result;
}

// Searches the names, not the contents, for the mark that the install's temporary files carry; one
// left behind after a success would be found here.
bool leftTemporaryFiles(const AddonFolder& folder) {
    for (const auto& [name, bytes] : folder.snapshot())
        if (name.find(".changer-") != std::string::npos) return true;
    return false;
}

using Felni8 = std::array<int, 8>;

// Eight choices in group order, and the variant the secondary file must then hold. The first digit
// is the second choice; the second digit is 3 when the third choice is 3 and otherwise 1. So 1, 2,
// 3 at the start gives 23, and 2, 1, 2 gives 11.
class PartsInstallChoices : public testing::TestWithParam<std::pair<Felni8, const char*>> {};

TEST_P(PartsInstallChoices, WritesEveryFileTheInstallDefines) {
    const auto& [choices, variant] = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    // Copied before the install, since the same names hold new bytes afterwards.
    const std::string oldSettings = *folder.read(kMainSettings), oldSecondary = *folder.read(kSecondarySettings);

    const InstallReport report = installParts(choices.data());

    EXPECT_TRUE(report.ok()) << (report.ok() ? "" : describe(report.problems[0]));
    // No rims are given: the rims' blocks in the shared file must come through a parts install as
    // the fixture wrote them.
    EXPECT_EQ(folder.read(kMainSettings), expectedSettings(choices.data(), nullptr));
    // The backups are the old bytes, LF line ends and all.
    EXPECT_EQ(folder.read(kMainBackup), oldSettings);
    EXPECT_EQ(folder.read(kSecondaryBackup), oldSecondary);
    EXPECT_EQ(folder.read(kSecondarySettings), std::string("variant=") + variant + "\r\n");
    // Guards the other checks: if the fixture already matched the choices, the install could do
    // nothing and the comparison would still hold.
    EXPECT_NE(oldSettings, *folder.read(kMainSettings));
    EXPECT_FALSE(leftTemporaryFiles(folder));
}

// Extra Lights "Not Used" and "OFF" share a variant but not a snippet.
INSTANTIATE_TEST_SUITE_P(Variants, PartsInstallChoices,
                         testing::Values(std::pair{Felni8{1, 1, 1, 1, 1, 1, 1, 1}, "11"},
                                         std::pair{Felni8{2, 1, 2, 2, 2, 2, 2, 2}, "11"},
                                         std::pair{Felni8{1, 1, 3, 2, 1, 2, 1, 2}, "13"},
                                         std::pair{Felni8{2, 2, 1, 1, 2, 1, 2, 1}, "21"},
                                         std::pair{Felni8{1, 2, 3, 1, 1, 1, 1, 1}, "23"}));

TEST(Installs, RimsAfterPartsKeepTheParts) {
    AddonFolder folder;
    folder.writeAddon();
    const int parts[] = {2, 2, 3, 2, 2, 2, 2, 2}, rims[] = {4, 3, 2};
    ASSERT_TRUE(installParts(parts).ok());
    // The state between the two installs is what the second one must back up.
    const std::string afterParts = *folder.read(kMainSettings);
    ASSERT_TRUE(installRims(rims).ok());
    EXPECT_EQ(folder.read(kMainSettings), expectedSettings(parts, rims));
    // There is one backup of the settings file for both tools, so the rims install replaces the
    // one the parts install made. It now leads back to the parts as installed, not to the shipped
    // file.
    EXPECT_EQ(folder.read(kMainBackup), afterParts);
    EXPECT_EQ(folder.read(kSecondarySettings), "variant=23\r\n");  // rims leave it alone
}

// The second install changes no byte, so it writes nothing: the backups still hold the files as
// they were before the first, the way back to them.
TEST(Installs, SameChoicesTwiceGiveTheSameFileAndKeepTheBackups) {
    AddonFolder folder;
    folder.writeAddon();
    const std::string shipped = *folder.read(kMainSettings), shippedSecondary = *folder.read(kSecondarySettings);
    const int parts[] = {1, 2, 1, 2, 1, 2, 1, 2};
    ASSERT_TRUE(installParts(parts).ok());
    // A snapshot of the whole folder, so that a stray new file would be noticed as well as a
    // changed one.
    const auto first = folder.snapshot();
    const InstallReport again = installParts(parts);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(folder.snapshot(), first);
    EXPECT_EQ(folder.read(kMainBackup), shipped);
    EXPECT_EQ(folder.read(kSecondaryBackup), shippedSecondary);
    // Checked with ASSERT because the next line reads the first note, which must exist.
    ASSERT_EQ(again.notes.size(), 1u);
    EXPECT_EQ(again.notes[0], std::string("nothing was written: ") + kMainSettings + " and " + kSecondarySettings +
                                  " already hold these choices, and every backup stays as it is");
}

// A refused install leaves every byte of the folder as it was, reports why, and a dry run
// reports the same.
struct FailureCase {
    const char* name;
    // Runs after the add-on and both old backups are written, so it can damage any of them.
    std::function<void(AddonFolder&)> breakIt;
    std::vector<std::tuple<Fault, std::string, std::size_t>> problems;  // fault, file, line
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// These choices read kWingOn and kPartsVariant, the files many cases below break, and give the
// variant 13 that other tests expect. Change them and those names and texts must change too, or
// the broken file may no longer be one that the install reads.
const int kParts[] = {2, 1, 3, 1, 2, 2, 1, 2};
const char* kPartsVariant = "ini\\settingschange\\LightsOFFBumperLightsON\\Zarn_KMRB_XRT_settings.ini";
const char* kWingOn = "ini\\wing\\on\\on.txt";
// Must equal the Wing marker in the parts table to the letter: the cases append it, or add a blank
// or a carriage return to it, and count on the unaltered line being found.
constexpr const char* kWing = "-------------Wing---------------";

// Keeps the first `keep` lines. The file must have that many: when no line end is left, find gives
// npos, adding 1 wraps it to 0, and the count begins again at the top.
void cutSnippet(AddonFolder& folder, const std::string& file, std::size_t keep) {
    auto text = *folder.read(file);
    std::size_t at = 0;
    for (std::size_t i = 0; i < keep; ++i) at = text.find('\n', at) + 1;
    folder.write(file, text.substr(0, at));
}

// Puts `bytes` at the start of line `line` (from 1) of `file`.
void insertAtLine(AddonFolder& folder, const std::string& file, std::size_t line, const std::string& bytes) {
    auto text = *folder.read(file);
    std::size_t at = 0;
    for (std::size_t i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    folder.write(file, text.insert(at, bytes));
}

void replaceText(AddonFolder& folder, const std::string& file, const std::string& from, const std::string& to) {
    auto text = *folder.read(file);
    // Replaces the first occurrence only. The text must be there, as std::string::replace throws
    // out_of_range when find returned npos.
    text.replace(text.find(from), from.size(), to);
    folder.write(file, text);
}

void replaceByFolder(AddonFolder& folder, const std::string& file) {
    // The file has to go first, because a folder cannot be created under a name that is taken.
    folder.remove(file);
    std::filesystem::create_directory(testing_support::hostFile(file));
}

#ifndef _WIN32
// A listening socket where a file should be; it stays until the folder goes.
void makeSocket(const std::string& tablePath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = testing_support::hostFile(tablePath).string();
    // Copies at most one byte less than the field holds, so the zero from the initialisation above
    // still ends the path. A longer path would be cut off and the socket would appear under
    // another name.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the file. ASSERT_EQ returns from the function on failure, so the
    // function has to return void.
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the bound name; the file the test needs stays behind.
    close(fd);
}
#endif

// Every block of the main settings file once, but the Front Carplate block moved directly after
// the Wing block, which comes later in the check order. Returns the Front Carplate marker's line.
std::size_t frontCarplateAfterWing(AddonFolder& folder) {
    // The blocks follow each other with no line between them, unlike in the fixture's file. That
    // matters: the line straight after a block is where the check order has its effect.
    std::vector<std::string> lines{"[Car]"};
    std::size_t frontLine = 0;
    for (const Tool* tool : kAllTools) {
        if (tool->spliced.file != std::string(kMainSettings)) continue;
        for (std::size_t b = 0; b < tool->spliced.blocks.size(); ++b) {
            // Leaves out block 1, the Front Carplate, at its usual place; it is put in after block
            // 5, the Wing, so the file still has every marker once.
            if (tool == &kPartsChanger && b == 1) continue;
            const auto block = fixtureBlock(tool->spliced.blocks[b], "original");
            lines.insert(lines.end(), block.begin(), block.end());
            if (tool != &kPartsChanger || b != 5) continue;
            frontLine = lines.size() + 1;
            const auto front = fixtureBlock(tool->spliced.blocks[1], "original");
            lines.insert(lines.end(), front.begin(), front.end());
        }
    }
    folder.write(kMainSettings, crlf(lines));
    return frontLine;
}

// With no marker in the file the install must name all the missing blocks at once, one problem per
// block of the parts table, instead of stopping at the first.
std::vector<std::tuple<Fault, std::string, std::size_t>> everyMarkerMissing() {
    std::vector<std::tuple<Fault, std::string, std::size_t>> problems;
    for (std::size_t i = 0; i < std::size(kPartsChanger.spliced.blocks); ++i)
        problems.emplace_back(Fault::MarkerMissing, kMainSettings, 0);
    return problems;
}

const FailureCase kFailureCases[] = {
    {"MissingSettingsFile", [](AddonFolder& f) { f.remove(kMainSettings); }, {{Fault::NotFound, kMainSettings, 0}}},
    {"MissingSnippet", [](AddonFolder& f) { f.remove(kWingOn); }, {{Fault::NotFound, kWingOn, 0}}},
    {"MissingVariant", [](AddonFolder& f) { f.remove(kPartsVariant); }, {{Fault::NotFound, kPartsVariant, 0}}},
    {"ReadOnlyBackup", [](AddonFolder& f) { f.makeReadOnly(kMainBackup); }, {{Fault::ReadOnly, kMainBackup, 0}}},
    {"ReadOnlySettingsFile", [](AddonFolder& f) { f.makeReadOnly(kMainSettings); }, {{Fault::ReadOnly, kMainSettings, 0}}},
    {"ReadOnlySecondaryFile", [](AddonFolder& f) { f.makeReadOnly(kSecondarySettings); },
     {{Fault::ReadOnly, kSecondarySettings, 0}}},
    {"ReadOnlySecondaryBackup", [](AddonFolder& f) { f.makeReadOnly(kSecondaryBackup); },
     {{Fault::ReadOnly, kSecondaryBackup, 0}}},
    {"FolderForSettingsFile", [](AddonFolder& f) { replaceByFolder(f, kMainSettings); },
     {{Fault::NotRegular, kMainSettings, 0}}},
    {"FolderForSnippet", [](AddonFolder& f) { replaceByFolder(f, kWingOn); }, {{Fault::NotRegular, kWingOn, 0}}},
    {"FolderForBackup", [](AddonFolder& f) { replaceByFolder(f, kMainBackup); }, {{Fault::NotRegular, kMainBackup, 0}}},
    {"SnippetWithoutMarker", [](AddonFolder& f) { f.write("ini\\mirror\\racing\\racing.txt", "no marker here\n"); },
     {{Fault::SnippetEnded, "ini\\mirror\\racing\\racing.txt", 0}}},
    {"ShortSnippet", [](AddonFolder& f) { cutSnippet(f, "ini\\Lights\\OFF\\off.txt", 50); },
     {{Fault::SnippetEnded, "ini\\Lights\\OFF\\off.txt", 0}}},
    {"MarkerTwiceNeedsASecondSnippetBlock",
     [](AddonFolder& f) { f.write(kMainSettings, *f.read(kMainSettings) + kWing + "\n"); },
     {{Fault::SnippetEnded, kWingOn, 0}}},
    {"CtrlZInTheSettingsFile", [](AddonFolder& f) { insertAtLine(f, kMainSettings, 40, "\x1A"); },
     {{Fault::DataAfterEndMark, kMainSettings, 40}}},
    {"Utf16SettingsFile", [](AddonFolder& f) { f.write(kMainSettings, utf16Le(*f.read(kMainSettings))); },
     {{Fault::Utf16Text, kMainSettings, 0}}},
    {"Utf16BigEndianSnippet", [](AddonFolder& f) { f.write(kWingOn, "\xFE\xFF" + *f.read(kWingOn)); },
     {{Fault::Utf16Text, kWingOn, 0}}},
    {"Utf16Variant", [](AddonFolder& f) { f.write(kPartsVariant, utf16Le("variant=13\r\n")); },
     {{Fault::Utf16Text, kPartsVariant, 0}}},
    {"CtrlZInASnippetPastItsBlock", [](AddonFolder& f) { f.write(kWingOn, *f.read(kWingOn) + "\x1A" "more\n"); },
     {{Fault::DataAfterEndMark, kWingOn, 12}}},
    {"CtrlZInTheVariant", [](AddonFolder& f) { f.write(kPartsVariant, "a\n\x1A" "b\n"); },
     {{Fault::DataAfterEndMark, kPartsVariant, 2}}},
    {"MarkerWithATrailingBlank", [](AddonFolder& f) { replaceText(f, kMainSettings, std::string(kWing) + "\n", std::string(kWing) + " \n"); },
     {{Fault::MarkerMissing, kMainSettings, 0}}},
    {"MarkerEndingCrCrLf", [](AddonFolder& f) { replaceText(f, kMainSettings, std::string(kWing) + "\n", std::string(kWing) + "\r\r\n"); },
     {{Fault::MarkerMissing, kMainSettings, 0}}},
    {"NoMarkersAtAll", [](AddonFolder& f) { f.write(kMainSettings, "[Car]\nName=Fixture\n"); }, everyMarkerMissing()},
    {"BlockPassedOverByTheCheckOrder", [](AddonFolder& f) { frontCarplateAfterWing(f); },
     {{Fault::MarkerPassedOver, kMainSettings, 0}}},
#ifndef _WIN32
    {"PipeForSettingsFile", [](AddonFolder& f) { f.remove(kMainSettings); mkfifo(kMainSettings, 0644); },
     {{Fault::NotRegular, kMainSettings, 0}}},
    {"PipeForSecondaryFile", [](AddonFolder& f) { f.remove(kSecondarySettings); mkfifo(kSecondarySettings, 0644); },
     {{Fault::NotRegular, kSecondarySettings, 0}}},
    // The device is outside the folder: the guard refuses the link before anything opens it.
    {"LinkToADeviceForSettingsFile",
     [](AddonFolder& f) { f.remove(kMainSettings); std::filesystem::create_symlink("/dev/zero", kMainSettings); },
     {{Fault::NotWritable, kMainSettings, 0}}},
    {"SocketForSnippet", [](AddonFolder& f) { f.remove(kWingOn); makeSocket(kWingOn); }, {{Fault::NotRegular, kWingOn, 0}}},
    {"BackupLinkedToItsOriginal",
     [](AddonFolder& f) { f.remove(kMainBackup); std::filesystem::create_symlink(kMainSettings, kMainBackup); },
     {{Fault::NotWritable, kMainSettings, 0}}},
    // A link would lead the new content into a file of the add-on, chosen or not.
    {"BackupLinkedToASnippet",
     [](AddonFolder& f) {
         // The old backup must be removed before the link can take its name. The target is a
         // snippet these choices do not use, and the install must refuse it all the same.
         f.remove(kMainBackup);
         std::filesystem::create_symlink(testing_support::hostFile("ini\\wing\\off\\off.txt"), kMainBackup);
     },
     {{Fault::NotWritable, kMainBackup, 0}}},
    {"SecondaryLinkedToAVariant",
     [](AddonFolder& f) {
         // Here the link leads to the variant that the install would read for this very file, so
         // source and destination would be one.
         f.remove(kSecondarySettings);
         std::filesystem::create_symlink(testing_support::hostFile(kPartsVariant), kSecondarySettings);
     },
     {{Fault::NotWritable, kSecondarySettings, 0}}},
    {"SnippetLinkedToABackup",
     [](AddonFolder& f) {
         // The backup first gets the snippet's own content, so reading through the link still
         // gives a proper snippet. What is left to object to is that writing the backup would
         // change the snippet.
         f.write(kMainBackup, *f.read("ini\\Lights\\ON\\on.txt"));
         f.remove("ini\\Lights\\ON\\on.txt");
         // The target is made absolute because a relative one is resolved from the folder the link
         // lies in, here ini\Lights\ON, not from the add-on's folder.
         std::filesystem::create_symlink(std::filesystem::absolute(kMainBackup), testing_support::hostFile("ini\\Lights\\ON\\on.txt"));
     },
     {{Fault::NotWritable, kMainBackup, 0}}},
#endif
    // A second name for one file is found by the file, whatever its names say.
    {"SecondaryHardLinkedToTheBackup",
     [](AddonFolder& f) { f.remove(kSecondaryBackup); std::filesystem::create_hard_link(kSecondarySettings, kSecondaryBackup); },
     {{Fault::NotWritable, kSecondarySettings, 0}}},
    {"BackupHardLinkedToASnippet",
     [](AddonFolder& f) {
         // A hard link has no target to follow: both names are equal, so it takes a comparison of
         // the files themselves to see that writing the backup would overwrite the snippet.
         f.remove(kMainBackup);
         std::filesystem::create_hard_link(testing_support::hostFile(kWingOn), kMainBackup);
     },
     {{Fault::NotWritable, kMainBackup, 0}}},
};

class PartsInstallFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(PartsInstallFailure, ChangesNothingAndSaysWhy) {
    const FailureCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    // Old backups are in place so that a refusal which had already replaced one would show in the
    // snapshot. The read-only cases also need a file there to mark.
    folder.write(kMainBackup, "old backup\r\n");
    folder.write(kSecondaryBackup, "old secondary backup\r\n");
    c.breakIt(folder);
    // Taken after the damage, which is the state that has to survive.
    const auto before = folder.snapshot();

    InstallOptions dry;
    dry.dryRun = true;
    // The dry run goes first and must leave the folder alone, so that the install after it meets
    // the same files and the two reports can be compared.
    const InstallReport dryRun = install(kPartsChanger, kParts, dry);
    EXPECT_EQ(folder.snapshot(), before);
    const InstallReport report = installParts(kParts);
    EXPECT_EQ(folder.snapshot(), before);

    std::vector<std::tuple<Fault, std::string, std::size_t>> problems;
    for (const Problem& p : report.problems) problems.emplace_back(p.fault, p.file, p.line);
    // A line number of 0 in the table means "any"; the passed-over block's is checked below.
    for (std::size_t i = 0; i < problems.size() && i < c.problems.size(); ++i)
        if (std::get<2>(c.problems[i]) == 0) std::get<2>(problems[i]) = 0;
    // Compares the whole list, so a further problem, a missing one or another order fails the
    // case.
    EXPECT_EQ(problems, c.problems);
    // Every file these cases break is there: no note may say one was missing.
    EXPECT_EQ(report.notes, std::vector<std::string>());
    EXPECT_EQ(outcome(report), "nothing was changed");
    // Compares the unaltered reports, line numbers included, not the list whose lines were set to
    // 0 above.
    EXPECT_EQ(descriptions(dryRun), descriptions(report));
}

INSTANTIATE_TEST_SUITE_P(Refusals, PartsInstallFailure, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Installs, AUtf16FileIsRefusedByName) {
    AddonFolder folder;
    folder.writeAddon();
    // Changes the encoding alone; the snippet's text would otherwise install, so the encoding is
    // the one possible reason for the refusal.
    folder.write(kWingOn, utf16Le(*folder.read(kWingOn)));
    const InstallReport report = installParts(kParts);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(describe(report.problems[0]), std::string(kWingOn) + ": is UTF-16 text; save it as ANSI or UTF-8");
}

// A backup, and the original the first install keeps, are the old file's bytes, whatever they
// are: `copy` or `cp` gives the file back exactly.
struct ExactCase {
    const char* name;
    const char* file;
    // Makes the file's old content from the fixture's, such as the same text with two Ctrl-Zs at
    // its end.
    std::function<std::string(const std::string&)> change;
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.name; }

class ExactBackups : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactBackups, HoldTheOldBytes) {
    const ExactCase& c = GetParam();
    // Both installs below are judged by the backup that goes with the file under test.
    const char* backup = c.file == std::string(kMainSettings) ? kMainBackup : kSecondaryBackup;
    AddonFolder folder;
    folder.writeAddon();
    const std::string old = c.change(*folder.read(c.file));
    folder.write(c.file, old);
    const InstallReport report = installParts(kParts);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    EXPECT_EQ(folder.read(backup), old);
    // On a first install the backup and the original hold the same bytes; they part at the second
    // install.
    EXPECT_EQ(folder.read(originalOf(c.file)), old);
    // What the first install wrote is what the second must back up.
    const std::string installed = *folder.read(c.file);
    // Other lights: both files change again.
    int others[8];
    std::copy(std::begin(kParts), std::end(kParts), others);
    // Swaps options 1 and 2: the choice is 1 here, and 3 - 1 gives 2. The lights decide the
    // variant as well as a block of the settings file, so both files change. An install that
    // changed nothing would leave the backups as they are.
    others[kLightsGroup] = 3 - kParts[kLightsGroup];
    ASSERT_TRUE(installParts(others).ok());
    EXPECT_EQ(folder.read(backup), installed);
    // The original still holds the bytes from before the first install, although the backup has
    // moved on.
    EXPECT_EQ(folder.read(originalOf(c.file)), old);
}

// The secondary file is replaced whole and its old text is not searched for markers. That is why
// data after a Ctrl-Z or UTF-16 text is accepted there, while kFailureCases expects a refusal for
// both in the main settings file.
const ExactCase kExactCases[] = {
    {"LfOnlySettingsFile", kMainSettings, [](const std::string& s) { return s; }},
    {"SettingsFileWithoutAFinalLineEnd", kMainSettings, [](const std::string& s) { return s + "Last=line"; }},
    {"SettingsFileEndingInCtrlZs", kMainSettings, [](const std::string& s) { return s + "\x1A\x1A"; }},
    {"SecondaryFileWithDataAfterACtrlZ", kSecondarySettings, [](const std::string& s) { return "\x1A" + s; }},
    {"Utf16SecondaryFile", kSecondarySettings, [](const std::string& s) { return utf16Le(s); }},
};

INSTANTIATE_TEST_SUITE_P(Files, ExactBackups, testing::ValuesIn(kExactCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Installs, NamePassedOverBlocksWithTheirLine) {
    AddonFolder folder;
    folder.writeAddon();
    const std::size_t line = frontCarplateAfterWing(folder);
    const InstallReport report = installParts(kParts);
    ASSERT_EQ(report.problems.size(), 1u);
    // The failure table leaves this line open with a 0; here it is compared with the place where
    // the helper put the marker.
    EXPECT_EQ(report.problems[0].line, line);
    EXPECT_NE(report.problems[0].message.find("Front Carplate"), std::string::npos) << report.problems[0].message;
}

// The retry that a refusal invites must find the original files, backups included.
#ifndef _WIN32
// changer guards every tool's files: a parts install must not write through a link into the
// rims' snippets either.
TEST(Installs, RefuseALinkToAnotherToolsFile) {
    AddonFolder folder;
    folder.writeAddon();
    // Taken from the rims' table, so the file is no part of the parts tool being installed.
    const char* rimsSnippet = kTyreChanger.groups[0].options[0].snippet;
    std::filesystem::create_symlink(std::filesystem::absolute(testing_support::hostFile(rimsSnippet)), kMainBackup);
    const auto before = folder.snapshot();
    InstallOptions options;
    // The neighbours widen the guard to the files of the tools listed.
    options.neighbours = {kAllTools.begin(), kAllTools.end()};
    const InstallReport report = install(kPartsChanger, kParts, options);
    ASSERT_EQ(report.problems.size(), 1u);
    // The text must name both sides, the backup to be written and the rims' snippet it leads to,
    // so that the user can find the link.
    EXPECT_EQ(describe(report.problems[0]),
              std::string(kMainBackup) + ": cannot be written (it is the same file as " + rimsSnippet + ", through a link)");
    EXPECT_EQ(folder.snapshot(), before);
}
#endif

TEST(Installs, RetryAfterARefusalKeepsTheOriginals) {
    AddonFolder folder;
    folder.writeAddon();
    const auto settings = folder.read(kMainSettings), secondary = folder.read(kSecondarySettings);
    // Just the main settings file is locked, so an install that wrote the secondary file before
    // looking at it would have changed something by the time it gave up.
    folder.makeReadOnly(kMainSettings);
    EXPECT_FALSE(installParts(kParts).ok());
    std::filesystem::permissions(testing_support::hostFile(kMainSettings), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(installParts(kParts).ok());
    // Had the refused attempt replaced the secondary file or its backup, the retry would save the
    // new content here and the old would be lost.
    EXPECT_EQ(folder.read(kSecondaryBackup), secondary);
    EXPECT_EQ(folder.read(kMainBackup), settings);
}

TEST(Installs, AMissingSecondaryFileIsMadeFromTheVariant) {
    AddonFolder folder;
    folder.writeAddon();
    folder.remove(kSecondarySettings);
    // An older backup lies there although the file itself is gone.
    folder.write(kSecondaryBackup, "old secondary backup\r\n");
    const InstallReport report = installParts(kParts);
    ASSERT_TRUE(report.ok()) << describe(report.problems[0]);
    EXPECT_EQ(folder.read(kSecondarySettings), "variant=13\r\n");
    // With no file to copy, the older backup stays; it must be neither emptied nor deleted.
    EXPECT_EQ(folder.read(kSecondaryBackup), "old secondary backup\r\n");
    EXPECT_EQ(report.notes, std::vector<std::string>{"no backup of Zarn_KMRB_XRT_settings.ini was made: there was no such file"});
    // A refused install made nothing, so it says nothing of a backup it did not make.
    folder.remove(kSecondarySettings);
    // A missing snippet forces the refusal, while the missing secondary file would by itself have
    // been accepted with a note.
    folder.remove(kWingOn);
    const InstallReport refused = installParts(kParts);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.notes, std::vector<std::string>());
}

TEST(Installs, TrailingCtrlZsAreTheOldEndMark) {
    AddonFolder folder;
    folder.writeAddon();
    // Ctrl-Zs with nothing after them are taken as the end of the text. They are dropped from the
    // result, as the comparison below shows; with data after them the same file is refused.
    folder.write(kMainSettings, *folder.read(kMainSettings) + "\x1A\x1A");
    folder.write(kWingOn, *folder.read(kWingOn) + "\x1A");
    ASSERT_TRUE(installParts(kParts).ok());
    EXPECT_EQ(folder.read(kMainSettings), expectedSettings(kParts, nullptr));
}

// A dry run prepares exactly the files the install then writes, outside the folder.
TEST(Installs, DryRunPreparesWhatTheInstallWrites) {
    AddonFolder folder;
    folder.writeAddon();
    // Without the secondary file there is none to back up, so the dry run should list four files:
    // the backup, the original, the settings file and the secondary file.
    folder.remove(kSecondarySettings);
    const auto before = folder.snapshot();
    InstallOptions dry;
    dry.dryRun = true;
    // Held by pointer so that the test can destroy the report before the function ends: the
    // prepared files live as long as it does.
    auto dryRun = std::make_unique<InstallReport>(install(kPartsChanger, kParts, dry));
    ASSERT_TRUE(dryRun->ok());
    EXPECT_EQ(folder.snapshot(), before);
    std::map<std::string, std::string> prepared;
    for (const PreparedFile& file : dryRun->prepared) {
        // A copy is not prepared anywhere; the report names the file it would be made from, so
        // that file is read now, before the install changes it.
        if (!file.copyOf.empty()) {  // a backup: the file as it is now
            prepared[file.file] = *folder.read(file.copyOf);
            continue;
        }
        // The fallback text matches no real content, so a prepared file that cannot be read fails
        // the comparison below instead of ending the test here.
        prepared[file.file] = testing_support::readHostFile(file.prepared).value_or("(unreadable)");
        EXPECT_EQ(file.prepared.find(folder.path().string()), std::string::npos) << file.prepared;
    }
    ASSERT_TRUE(installParts(kParts).ok());
    std::map<std::string, std::string> written;
    for (const std::string& file : {std::string(kMainBackup), originalOf(kMainSettings), std::string(kMainSettings),
                                    std::string(kSecondarySettings)})
        written[file] = *folder.read(file);
    // Comparing maps also catches a file that one side has and the other lacks.
    EXPECT_EQ(prepared, written);
    // The path is copied out because the report that owns it is about to go.
    const std::string kept = dryRun->prepared[2].prepared;  // after the backup and the original
    ASSERT_TRUE(testing_support::readHostFile(kept).has_value());
    // Destroying the report must delete the prepared files; the check before this line shows that
    // the file was there until then.
    dryRun.reset();
    EXPECT_FALSE(testing_support::readHostFile(kept).has_value());
}

TEST(Installs, RefuseValuesOutsideTheTablesAndTouchNothing) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.snapshot();
    // Values on both sides of the range: 0 is below the first option, 4 is past Extra Lights'
    // three and 5 past the tarmac rims' four. Both bad parts must be reported, in group order,
    // with the group's label where other faults give a file.
    const int parts[] = {0, 1, 4, 1, 1, 1, 1, 1}, rims[] = {5, 1, 1};
    EXPECT_EQ(faults(installParts(parts)),
              (std::vector<std::pair<Fault, std::string>>{{Fault::BadChoice, "Front Carplate"},
                                                          {Fault::BadChoice, "Extra Lights"}}));
    EXPECT_EQ(faults(installRims(rims)),
              (std::vector<std::pair<Fault, std::string>>{{Fault::BadChoice, "Choose Tarmac Rim"}}));
    EXPECT_EQ(folder.snapshot(), before);
}

// Adjacent blocks with the real markers: the check order decides what the line after a block is
// compared with.
struct AdjacentCase {
    const char* name;
    const Tool* tool;
    // Counted from 0. The order of the table is the check order, so comparing the two numbers
    // tells whether the second block comes later in it.
    std::size_t first, second;  // rows of the block table, the second directly after the first
    bool secondReplaced;
};

void PrintTo(const AdjacentCase& c, std::ostream* os) { *os << c.name; }

// After a block, the next line is compared with the markers of the later rows. Mudflaps are row 4
// and Wing row 5: Wing straight after Mudflaps is found, but Mudflaps after Wing are copied
// unchanged. After the last row the check starts again from the top, so the lights in row 7 may be
// followed by row 0, and snow by tarmac.
const AdjacentCase kAdjacentCases[] = {
    {"WingThenMudflapsKeepsMudflaps", &kPartsChanger, 5, 4, false},
    {"MudflapsThenWingReplacesBoth", &kPartsChanger, 4, 5, true},
    {"LightsAreLastSoAnyMarkerFollows", &kPartsChanger, 7, 0, true},
    {"TarmacThenGravelReplacesBoth", &kTyreChanger, 0, 1, true},
    {"GravelThenTarmacKeepsTarmac", &kTyreChanger, 1, 0, false},
    {"SnowIsLastSoTarmacFollows", &kTyreChanger, 2, 0, true},
};

class AdjacentBlocks : public testing::TestWithParam<AdjacentCase> {};

// The pass over the tool's real block table; the install refuses what it passes over.
TEST_P(AdjacentBlocks, FollowTheCheckOrder) {
    const AdjacentCase& c = GetParam();
    const Span<BlockSpec> blocks = c.tool->spliced.blocks;
    const BlockSpec& first = blocks[c.first];
    const BlockSpec& second = blocks[c.second];
    // Nothing but the two blocks, with no line between them: a line in between would let the check
    // reach the second marker in either order.
    std::vector<std::string> lines = fixtureBlock(first, "original"), tail = fixtureBlock(second, "original");
    lines.insert(lines.end(), tail.begin(), tail.end());

    std::vector<std::string> snippetTexts;
    for (const BlockSpec& block : blocks) snippetTexts.push_back(crlf(fixtureBlock(block, "new")));
    // Completed before the rows are made, since each row keeps a pointer to its element; adding a
    // source later could move them all.
    std::vector<StringSource> snippets(snippetTexts.begin(), snippetTexts.end());
    std::vector<SpliceRow> rows;
    // All the tool's blocks become rows, not just the two in the text, as their places decide what
    // is compared after the first block.
    for (std::size_t i = 0; i < blocks.size(); ++i) rows.push_back({blocks[i].marker, blocks[i].length, &snippets[i]});
    const std::string backupText = crlf(lines);
    StringSource backup(backupText);
    StringSink output;
    // Calls the splice itself: an install refuses a file with a passed-over block, so the text
    // that results could not be seen through it.
    const SpliceOutcome outcome = splice(backup, output, rows);

    std::vector<std::string> expected = fixtureBlock(first, "new");
    // A block that is passed over must come through with its old lines, marker included.
    tail = fixtureBlock(second, c.secondReplaced ? "new" : "original");
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(output.text(), crlf(expected));
    // The kept block must also be counted as passed over, for that is what lets an install refuse
    // instead of leaving one block old without a word.
    EXPECT_EQ(outcome.passedOver.size(), c.secondReplaced ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(CheckOrder, AdjacentBlocks, testing::ValuesIn(kAdjacentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::install_test
