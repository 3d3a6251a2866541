// Names Windows reads as another file than the one they spell, met by the Windows file layer
// where it reaches a file beneath the add-on's folder: each refused with its reason, whether the
// name is to be read or made, and nothing is made, in the folder or above it.
#include "files.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace changer::windows_names_test {
namespace {

using namespace testing_support;

#ifdef _WIN32

struct NameCase {
    const char* name;
    const char* path;
    const char* reason;  // in the refusal's words
    bool readByItsName;  // a path the caller names outside the folder is read where it names
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNames[] = {
    {"TheConsole", "CON", "names the device CON", false},
    {"ADeviceWithAnExtension", "nul.txt", "names the device NUL", false},
    {"ANumberedDeviceAsAFolder", "ini\\COM1\\x.txt", "names the device COM1", false},
    {"TheConsolesInput", "CONIN$", "names the device CONIN$", false},
    {"AFolderOfDotsOnly", "ini\\...\\x.txt", "a name of dots only", false},
    {"ATrailingDot", "Car.ini.", "ends in a dot or a blank", false},
    {"AFolderWithATrailingBlank", "ini \\x.txt", "ends in a dot or a blank", false},
    {"UpOutOfTheFolder", "..\\x.txt", "leaves the add-on's folder", true},
};

class WindowsNames : public testing::TestWithParam<NameCase> {};

TEST_P(WindowsNames, AreRefusedWithTheirReasonAndNothingIsMade) {
    const NameCase& c = GetParam();
    // The add-on one folder down in a folder of the test's own, which shows what is made above it.
    AddonFolder above;
    const std::filesystem::path addon = above.path() / "addon";
    std::filesystem::create_directories(addon / "ini");
    std::filesystem::current_path(addon);
    std::ofstream(addon / "ini" / "x.txt", std::ios::binary) << "a file\r\n";
    const auto before = above.snapshot();

    IoFailure why;
    if (!c.readByItsName) {
        EXPECT_EQ(FileSource::open(c.path, why), nullptr);
        EXPECT_NE(why.detail.find(c.reason), std::string::npos) << why.detail;
    }
    why = {};
    ReplacementFile made;
    EXPECT_FALSE(made.open(c.path, "", why));
    EXPECT_NE(why.detail.find(c.reason), std::string::npos) << why.detail;
    why = {};
    FileIdentity second;
    EXPECT_FALSE(linkOrCopy("ini\\x.txt", c.path, SecondName::LinkOrCopy, second, why));
    EXPECT_NE(why.detail.find(c.reason), std::string::npos) << why.detail;

    EXPECT_EQ(above.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowsNames, testing::ValuesIn(kNames),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace changer::windows_names_test
