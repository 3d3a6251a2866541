// changer --tool FILE pack OUT.zip: nothing is written while anything stands in the way, the zip
// holds what a player unzips (the add-on's files as the folder spells them, the window under the
// tool file's name, the guide), the same bytes from any folder, and --check installs from it.
#include "fixture.h"
#include "tablefiles.h"
#include "test_tools.h"
#include "zipreader.h"
#include "zipwriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

namespace changer::pack_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::fileBytes;
using testing_support::RunResult;
using testing_support::runIn;

// The leading MZ is the mark of a Windows program; the refusal case that swaps these bytes for a
// shell script's is turned away. Nothing past the mark has to be runnable, since the window is
// packed and compared but not started here.
const std::string kWindow = "MZ a window program's bytes";

// The tests' own tool's add-on, its tool file and a window program in one folder.
void writeRelease(AddonFolder& folder) {
    // Must run before pack() in a test. The files land in the current directory too: the tests
    // open them by bare names such as out.zip while the AddonFolder lives.
    folder.writeAddon({&testing_support::soundTool()});
    folder.writePictures({&testing_support::soundTool()});
    folder.write("sound.toml", testing_support::soundToolText());
    folder.write("window.exe", kWindow);
}

// Runs the command in the form "--tool sound.toml pack out.zip --window window.exe", with `more`
// put last, so a test adds --check without spelling out the rest. The names are relative and so
// resolve in the folder of the AddonFolder that is alive.
RunResult pack(const std::vector<std::string>& more = {}, const std::string& out = "out.zip",
               const std::string& toolFile = "sound.toml") {
    std::vector<std::string> args{"--tool", toolFile, "pack", out, "--window", "window.exe"};
    args.insert(args.end(), more.begin(), more.end());
    return runIn(args, testing_support::soundBuiltIn());
}

// The zip's entries with their bytes, unpacked by pack --check's own reader (the system's unzip
// reads it alike, below).
std::map<std::string, std::string> entries(const std::string& zip) {
    // `zip` has to be a bare file name, because the prefix goes straight before it: out.zip is
    // unpacked into unpacked-out.zip.
    const fs::path folder = fs::path("unpacked-" + zip);
    std::vector<std::string> names;
    std::string error;
    EXPECT_TRUE(unpackZip(zip, folder.u8string(), names, error)) << error;
    std::map<std::string, std::string> files;
    // Zip names are UTF-8 with forward slashes, so they go through u8path before they are joined
    // to a path of the system.
    for (const std::string& name : names) files[name] = fileBytes(folder / fs::u8path(name));
    // Removed once the bytes are in memory, so that a later call for the same zip starts with no
    // leftover files.
    fs::remove_all(folder);
    return files;
}

// One way to spoil a good release. `change` runs after writeRelease and before pack, so a case
// states just its difference from a folder that packs.
struct RefusalCase {
    const char* name;
    std::function<void(AddonFolder&)> change;
    // The zip's name as given to pack; one case passes Car.ini, a file of the add-on itself, to
    // prove it isn't overwritten.
    std::string out;
    const char* problem;  // a line of what pack prints
    // Last and with a default, so that a case leaves it out unless the tool file's own name is
    // what is wrong.
    std::string toolFile = "sound.toml";
};

// GoogleTest finds this by its name and signature; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    {"AMissingSnippetIsNamed", [](AddonFolder& f) { f.remove("snd\\horn\\low.txt"); }, "out.zip",
     "snd\\horn\\low.txt: not found"},
    {"ANameThatDiffersByCaseIsAProblem",
     [](AddonFolder& f) {
         // The old file goes before the new one is written: where file names ignore case, writing
         // Low.txt over low.txt would keep the old spelling and the case would test nothing. The
         // bytes are kept, so the spelling alone differs.
         const std::string bytes = f.read("snd\\horn\\low.txt").value_or("");
         f.remove("snd\\horn\\low.txt");
         f.write("snd\\horn\\Low.txt", bytes);
     },
     "out.zip", "snd\\horn\\low.txt: the folder spells it 'snd/horn/Low.txt'"},
    {"ANameThatDiffersBySeparatorsIsNamed",
     [](AddonFolder& f) {
         // Same bytes under a name with an added underscore. The message has to point to the near
         // match and not just say that the file is missing.
         const std::string bytes = f.read("snd\\engine\\sport.txt").value_or("");
         f.remove("snd\\engine\\sport.txt");
         f.write("snd\\engine\\sp_ort.txt", bytes);
     },
     "out.zip", "snd\\engine\\sport.txt: not in the folder, which has 'snd/engine/sp_ort.txt'"},
    {"AProblemOfCheckStopsIt", [](AddonFolder& f) { f.write("snd\\horn\\low.txt", "no marker here\n"); }, "out.zip",
     "snd\\horn\\low.txt: no line \"; ---- horn ----\""},
    {"AWindowThatIsNoProgram", [](AddonFolder& f) { f.write("window.exe", "#!/bin/sh\n"); }, "out.zip",
     "is not a Windows program"},
    {"NoWindowProgram", [](AddonFolder& f) { f.remove("window.exe"); }, "out.zip",
     "not found: give the window with --window FILE"},
    {"AZipOverAFileItHolds", [](AddonFolder&) {}, "Car.ini", "is Car.ini, which the zip is to hold"},
#ifndef _WIN32  // there the name is the device, no file
    {"AToolFileNamedAsADevice", [](AddonFolder& f) { f.write("aux.toml", testing_support::soundToolText()); }, "out.zip",
     "aux.toml: the window would be aux.exe, which Windows cannot hold (the device name aux)", "aux.toml"},
#endif
    {"AToolFileNameEndingInADot", [](AddonFolder& f) { f.write("sound..toml", testing_support::soundToolText()); }, "out.zip",
     "the window would be sound..exe, which Windows cannot hold", "sound..toml"},
};

class PackRefusal : public testing::TestWithParam<RefusalCase> {};

// The problem goes to standard output and the verdict, "nothing was packed", to standard error,
// with status 1.
TEST_P(PackRefusal, NamesTheProblemAndWritesNothing) {
    AddonFolder folder;
    writeRelease(folder);
    GetParam().change(folder);
    // Taken after the change and before pack, so that the comparison at the end catches a partial
    // zip, a stray temporary file or an overwritten Car.ini alike.
    const auto before = folder.snapshot();
    const RunResult result = pack({}, GetParam().out, GetParam().toolFile);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find(GetParam().problem), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("nothing was packed"), std::string::npos) << result.err;
    EXPECT_EQ(folder.snapshot(), before);
}

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Pack, PackRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pack, HoldsTheAddonsFilesTheWindowUnderTheToolFilesNameAndAGuide) {
    AddonFolder folder;
    writeRelease(folder);
    const RunResult result = pack();
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const auto files = entries("out.zip");
    std::vector<std::string> expected{"Car.ini", "sound-guide.txt", "sound.exe", "sound.toml", "snd/choose.bmp"};
    for (const TableFile& file : tableFiles(testing_support::soundTool())) {
        std::string name = file.path;
        // The tool's table spells paths with backslashes, the zip with slashes: snd\horn\low.txt
        // is expected as snd/horn/low.txt.
        for (char& c : name) c = c == '\\' ? '/' : c;
        expected.push_back(name);
    }
    // Expected only if the fixture wrote this file, so the test holds with or without it.
    if (folder.read("Car_sound.ini")) expected.push_back("Car_sound.ini");
    std::sort(expected.begin(), expected.end());
    // unique drops only neighbours that are equal, hence the sort first. The sort also gives the
    // order in which the map lists its names, which the comparison below relies on.
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(files.at("sound.exe"), kWindow);
    EXPECT_EQ(files.at("sound.toml"), testing_support::soundToolText());
    // read() gives an optional, and an empty one equals no string, so a file missing from the
    // folder fails here as well.
    EXPECT_EQ(files.at("Car.ini"), folder.read("Car.ini"));
    EXPECT_EQ(files.at("snd/horn/low.txt"), folder.read("snd\\horn\\low.txt"));
    // The guide names the program, the install button and a command line that works.
    const std::string& guide = files.at("sound-guide.txt");
    EXPECT_NE(guide.find("Start\r\nsound.exe in that folder"), std::string::npos) << guide;
    EXPECT_NE(guide.find("changer --tool sound.toml sound engine="), std::string::npos) << guide;
}

TEST(Pack, GivesTheSameBytesFromAnyFolder) {
    std::string first;
    {
        // In a block of its own, so the first folder is gone before the second one is made; the
        // zip's bytes must be read before the block ends.
        AddonFolder folder;
        writeRelease(folder);
        ASSERT_EQ(pack().status, 0);
        first = fileBytes("out.zip");
    }
    AddonFolder other;
    // Written in another order, at other times, in a folder of another name.
    other.write("window.exe", kWindow);
    // Writes window.exe a second time with the same bytes; what counts is that it was created
    // first, ahead of the add-on's files.
    writeRelease(other);
    ASSERT_EQ(pack({}, (other.path() / "another name.zip").u8string()).status, 0);
    const std::string second = fileBytes("another name.zip");
    // Two empty strings would be equal too, so this keeps the next check from passing on nothing.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    EXPECT_EQ(second.find(other.path().filename().u8string()), std::string::npos);
}

#ifndef _WIN32  // links are made natively; Wine meets them as the files they lead to
// A folder the tool names, linked out of the add-on: refused, and no name of the folder outside
// is read, noted or packed.
TEST(Pack, ReadsNoNameOutsideTheAddonThroughALinkedFolder) {
    AddonFolder folder;
    writeRelease(folder);
    const fs::path outside = folder.path().string() + "-outside";
    // Clears what a stopped earlier run may have left, since the rename below needs a free target.
    fs::remove_all(outside);
    fs::create_directories(outside);
    // Moved and then linked back, so the snippets can still be reached under their old names. The
    // refusal must therefore come from where the link leads, not from a missing file.
    fs::rename(folder.path() / "snd" / "horn", outside / "horn");
    // A file that the tool doesn't name: if pack listed the linked folder, this name would turn up
    // in a note.
    std::ofstream(outside / "horn" / "private-name.txt") << "not the add-on's\n";
    fs::create_directory_symlink(outside / "horn", folder.path() / "snd" / "horn");
    const RunResult result = pack();
    // This folder lies beside the add-on's folder, not in it, so the test removes it itself,
    // before the checks.
    fs::remove_all(outside);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.out.find("outside the add-on's folder"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("private-name"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists("out.zip"));
}
#endif

TEST(Pack, NotesFilesNoToolNamesAndLeavesThemOut) {
    AddonFolder folder;
    writeRelease(folder);
    // One spare file sits in a folder the tool uses and the next in a folder it doesn't, so both
    // kinds of place have to be searched. Notes leave the status at 0.
    folder.write("snd\\horn\\spare.txt", "an old horn\n");
    folder.write("snd\\old\\engine.txt", "an old engine\n");
    const RunResult result = pack();
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("snd/horn/spare.txt: note: no tool names it"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("snd/old/engine.txt: note: no tool names it"), std::string::npos) << result.out;
    // The tool file, the window and the zip itself are pack's own.
    EXPECT_EQ(result.out.find("sound.toml: note"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("window.exe: note"), std::string::npos) << result.out;
    const auto files = entries("out.zip");
    EXPECT_EQ(files.count("snd/horn/spare.txt") + files.count("snd/old/engine.txt"), 0u);
}

TEST(Pack, AfterTheAuthorsInstallHoldsTheSettingsFileAsItIsAndNoBackup) {
    AddonFolder folder;
    writeRelease(folder);
    // A real install in the author's folder, so that Car.ini has changed and the install's own
    // files lie beside it when pack runs.
    ASSERT_EQ(runIn({"--tool", "sound.toml", "sound", "2", "1"}).status, 0);
    const RunResult result = pack();
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("Car.ini: note: an install has run here"), std::string::npos) << result.out;
    const auto files = entries("out.zip");
    // Compared with Car.ini as it stands after the install: pack notes the install but doesn't
    // undo it in the zip.
    EXPECT_EQ(files.at("Car.ini"), folder.read("Car.ini"));
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(name.find(".bak"), std::string::npos) << name;
        EXPECT_EQ(name.find(".original"), std::string::npos) << name;
        EXPECT_EQ(name.find("changer-"), std::string::npos) << name;
    }
}

TEST(Pack, CheckInstallsFromAFreshFolderAndRemovesIt) {
    AddonFolder folder;
    writeRelease(folder);
    const RunResult result = pack({"--check"});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string said = "pack --check: changer --tool ";
    const std::size_t at = result.out.find(said);
    ASSERT_NE(at, std::string::npos) << result.out;
    // Cuts the tool file's path out of the printed command. `said` has 29 characters, so with the
    // line at 0 and " -C " at 46 the path is the 46 - 0 - 29 = 17 characters from 29 on.
    const fs::path used = fs::u8path(result.out.substr(at + said.size(), result.out.find(" -C ", at) - at - said.size()));
    EXPECT_EQ(used.filename(), "sound.toml");
    EXPECT_NE(fs::absolute(used).parent_path(), fs::absolute(folder.path()));
    // The path was printed while the check ran; by the time pack returns, its folder must be gone.
    EXPECT_FALSE(fs::exists(used.parent_path()));
    // The line break at the end of a step pins the end of the command, so "sound 1 1" can't be
    // satisfied by "sound 1 12".
    for (const char* step : {"check\n", "sound 1 1\n", "sound 3 2\n", "restore --original\n"})
        EXPECT_NE(result.out.find(step), std::string::npos) << step << "\n" << result.out;
    // pack reads the add-on and writes only its zip.
    EXPECT_FALSE(folder.read("Car-ini.bak"));
}

#ifndef _WIN32
TEST(Pack, APlayersUnzipUnpacksItAsWritten) {
    // system() gives a status other than 0 when unzip can't be started, and the skip leaves the
    // test at once.
    if (std::system("unzip -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unzip here";
    AddonFolder folder;
    writeRelease(folder);
    ASSERT_EQ(pack().status, 0);
    ASSERT_EQ(std::system("unzip -q out.zip -d unzipped"), 0);
    for (const auto& [name, bytes] : entries("out.zip")) EXPECT_EQ(fileBytes(fs::path("unzipped") / name), bytes) << name;
}
#endif

// What pack --check unpacks stays in its folder, whatever a zip names.
class UnpackRefusal : public testing::TestWithParam<const char*> {};

// The zip is made with ZipWriter directly, since pack takes its names from the add-on. The add
// must succeed, or the refusal would not be the reader's doing.
TEST_P(UnpackRefusal, RefusesANameOutOfTheFolder) {
    AddonFolder folder;
    {
        std::FILE* file = std::fopen("evil.zip", "wb");
        ASSERT_NE(file, nullptr);
        ZipWriter zip(file);
        StringSource source("pwned\n");
        std::string error;
        ASSERT_TRUE(zip.add(GetParam(), source, error)) << error;
        ASSERT_TRUE(zip.finish(error)) << error;
        // The test opened the file, so it closes it, after finish() and before unpackZip opens it:
        // until then bytes may still sit in the stream's buffer.
        std::fclose(file);
    }
    // Made beforehand because is_empty throws for a folder that doesn't exist.
    fs::create_directory("inside");
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(unpackZip("evil.zip", "inside", names, error));
    EXPECT_NE(error.find("out of the folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty("inside"));
    // Where "../pwned" would land, seen from inside; "a/../../pwned" leads to the same place.
    EXPECT_FALSE(fs::exists("pwned"));
}

// No name generator here: slashes and dots can't stand in a test name, so the cases are numbered.
// "a\..\pwned" would end up within the folder on Windows and is refused all the same.
INSTANTIATE_TEST_SUITE_P(Pack, UnpackRefusal, testing::Values("../pwned", "/tmp/pwned", "a/../../pwned", "a\\..\\pwned", "C:pwned"));

// A zip damaged after pack wrote it is refused with a reason, never read past its end.
struct DamageCase {
    const char* name;
    // Edits the zip's bytes in place and may shorten them.
    std::function<void(std::string&)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Flipping bits with 0x55 changes the byte whatever it was. With no zip comment, the directory's
// offset fills the sixth to third bytes from the end, low byte first, so 0x7F in the fifth makes
// it at least 0x7F00, or 32512. Byte 29 of a directory entry is likewise the high byte of its
// name's length; rfind picks the last entry.
const DamageCase kDamages[] = {
    {"CutShort", [](std::string& zip) { zip.resize(zip.size() / 2); }},
    {"AByteOfDataChanged", [](std::string& zip) { zip[40] = static_cast<char>(zip[40] ^ 0x55); }},
    {"DirectoryPastTheEnd", [](std::string& zip) { zip[zip.size() - 5] = '\x7f'; }},
    {"ANameLongerThanTheZip", [](std::string& zip) { zip[zip.rfind("PK\x01\x02") + 29] = '\x7f'; }},
};

class DamagedZip : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedZip, IsRefusedWithAReason) {
    AddonFolder folder;
    writeRelease(folder);
    // The zip has to be good before it is damaged, or the refusal would prove nothing.
    ASSERT_EQ(pack().status, 0);
    std::string zip = fileBytes("out.zip");
    GetParam().damage(zip);
    folder.write("damaged.zip", zip);
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(unpackZip("damaged.zip", "unpacked", names, error));
    // Any reason will do: which check meets the damage first is left open.
    EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Pack, DamagedZip, testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::pack_test
