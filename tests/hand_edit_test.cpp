// A line added to or removed from a block by hand: the install keeps the block's length, so it
// would leave the block's last line behind it or take the line after it. `check`, `status`, the
// install and the dry run each say where, from which option's block, and what the install does.
#include "fixture.h"
#include "run_in.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include <string>
#include <vector>

namespace changer::hand_edit_test {
namespace {

using testing_support::AddonFolder;
using testing_support::RunResult;
using testing_support::runIn;

// The settings file that holds the wing block. The test reads and rewrites it directly, and its
// name opens the place, file and line, that the messages are checked for.
const char* const kSettings = "Zarn_KMRB_XRT.ini";
const std::string kWing = "-------------Wing---------------";
// The block's length with its marker line counted. An install replaces this many lines from the
// marker on, so one line more or less moves the block's end. The expected text further down spells
// the 10 out and must change with it.
constexpr std::size_t kWingLines = 10;

enum class Edit { Add, Remove };

struct HandEditCase {
    const char* name;
    Edit edit;
    std::size_t at;  // the block's line (the marker is line 1) added before, or removed
};

void PrintTo(const HandEditCase& c, std::ostream* os) { *os << c.name; }

const HandEditCase kCases[] = {
    {"LineAddedAfterTheMarker", Edit::Add, 2},
    {"LineAddedInTheMiddle", Edit::Add, 6},
    {"LineAddedBeforeTheLastLine", Edit::Add, kWingLines},
    {"FirstLineAfterTheMarkerRemoved", Edit::Remove, 2},
    {"MiddleLineRemoved", Edit::Remove, 6},
    {"LastLineRemoved", Edit::Remove, kWingLines},
};

// Cuts the text at each CRLF and drops the line ends. The text must end in CRLF, because the
// position found is used without a test for "not found".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0, end; from < text.size(); from = end + 2) {
        end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end - from));
    }
    return lines;
}

// The reverse of linesOf: each line gets its CRLF back, the last one too, so the hand edit is the
// only change to the file.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class HandEdit : public ::testing::TestWithParam<HandEditCase> {};

TEST_P(HandEdit, IsSaidWithItsLineByEveryCommand) {
    const HandEditCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    // Every block holds an option, written by an install as the add-on would ship it.
    ASSERT_EQ(runIn({"parts", "1", "1", "1", "1", "1", "2", "1", "1"}).status, 0);
    ASSERT_EQ(runIn({"rims", "1", "1", "1"}).status, 0);
    ASSERT_EQ(runIn({"check"}).out.find(kSettings), std::string::npos);

    std::vector<std::string> lines = linesOf(*folder.read(kSettings));
    std::size_t marker = 0;
    while (lines[marker] != kWing) ++marker;
    const std::size_t at = marker + c.at;  // the file's line (from 1) of the edit
    if (c.edit == Edit::Add) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at - 1), "Wing.byhand=1");
    else lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at - 1));
    folder.write(kSettings, joined(lines));

    const std::string first = std::to_string(marker + 1), where = std::string(kSettings) + ":" + std::to_string(at) + ": ";
    const std::string replaced = "an install replaces 10 lines from line " + first;
    std::string said;
    if (c.edit == Edit::Add)
        said = "a line was added here to the block of option ON: " + replaced + " and leaves line " +
               std::to_string(marker + 1 + kWingLines) + " behind the block";
    else if (c.at < kWingLines)
        said = "a line of the block of option ON is missing here: " + replaced + " and takes line " +
               std::to_string(marker + kWingLines) + ", the first after the block, with them";
    else  // a changed last line looks the same
        said = "the block's last line differs from the block of option ON; if a line of the block was removed, " +
               replaced + " and takes this line, the first after the block, with them";

    const RunResult check = runIn({"check"});
    const bool problem = c.at < kWingLines || c.edit == Edit::Add;
    EXPECT_NE(check.out.find(where + (problem ? "" : "note: ") + "the top-wing block holds no option: " + said + "\n"),
              std::string::npos)
        << check.out;
    EXPECT_EQ(check.status, problem ? 1 : 0);

    const RunResult status = runIn({"status"});
    const std::size_t row = status.out.find("parts  top-wing ");
    ASSERT_NE(row, std::string::npos) << status.out;
    const std::size_t next = status.out.find('\n', row) + 1;
    // An edit by hand is a change from outside: the row says what the last install chose there.
    EXPECT_NE(status.out.substr(row, next - row).find(" matches no option   (last installed: ON)\n"), std::string::npos)
        << status.out;
    EXPECT_EQ(status.out.substr(next, 2 + where.size() + said.size() + 1), "  " + where + said + "\n") << status.out;
    const nlohmann::json rows = nlohmann::json::parse(runIn({"status", "--json"}).out).at("rows");
    const auto wing = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.at("item") == "top-wing"; });
    ASSERT_NE(wing, rows.end());
    EXPECT_EQ(wing->at("handEdits"), nlohmann::json::array({where + said}));

    const std::string noted = "changer: " + where + said + "\n";
    const RunResult dryRun = runIn({"parts", "top-wing=off", "--dry-run"});
    EXPECT_NE(dryRun.out.find("changer: the top-wing block matches no option: its old lines would go to "
                              "Zarn_KMRB_XRT-ini.bak\n" + noted),
              std::string::npos)
        << dryRun.out;
    const RunResult install = runIn({"parts", "top-wing=off"});
    EXPECT_EQ(install.status, 0) << install.err;
    EXPECT_NE(install.out.find("changer: the top-wing block matched no option: its old lines are in "
                               "Zarn_KMRB_XRT-ini.bak\n" + noted),
              std::string::npos)
        << install.out;
}

INSTANTIATE_TEST_SUITE_P(Commands, HandEdit, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HandEditCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::hand_edit_test
