// changer --tool FILE and changer describe: a tool read from a file serves every command as the
// built-in one does, down to the bytes it writes, and a faulty file touches nothing.
#include "arguments.h"
#include "files.h"
#include "fixture.h"
#include "run_in.h"
#include "run.h"
#include "toolfile.h"
#include "tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>

namespace changer::tool_option_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::RunResult;
using testing_support::runIn;
using Json = nlohmann::ordered_json;

// A tool of the tests' own, whose first option has a key that its label would not give.
constexpr Option kRimOptions[] = {
    {"Gold Plated 17\"", 101, {}, "ini\\rim\\gold.bmp", "ini\\rim\\gold.txt", "gold"},
    {"Steel", 102, {}, "ini\\rim\\steel.bmp", "ini\\rim\\steel.txt"},
};
constexpr Option kCapOptions[] = {
    {"Not Used", 201, {}, "ini\\cap\\none.bmp", "ini\\cap\\none.txt"},
    {"Chrome", 202, {}, "ini\\cap\\chrome.bmp", "ini\\cap\\chrome.txt"},
};
constexpr Group kWheelGroups[] = {
    {"rim", "Rim", {10, 10, 100, 60}, {200, 10}, "ini\\choose.bmp", kRimOptions},
    {"cap", "Hub Cap", {10, 80, 100, 60}, {200, 10}, "ini\\choose.bmp", kCapOptions},
};
constexpr BlockSpec kWheelBlocks[] = {{"[RIM]", 3, 0}, {"[CAP]", 2, 1}};
const Tool kWheels = {"wheels",
                      {"WheelsWindow", "Wheels", {0, 0, 400, 300}, "Install", {10, 200, 80, 24}, "Close the game first.", "Wheels installed."},
                      kWheelGroups,
                      {"wheels.ini", "wheels-ini.bak", kWheelBlocks},
                      nullptr};

struct ToolArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    Command::Kind kind;
    const char* toolFile;  // what --tool names
    const char* error;     // UsageError: part of the message
};

void PrintTo(const ToolArgumentsCase& c, std::ostream* os) { *os << c.name; }

const ToolArgumentsCase kToolArgumentsCases[] = {
    {"ToolFileBeforeTheCommand", {"--tool", "my.toml", "list"}, Command::List, "my.toml", ""},
    {"ToolFileWithEquals", {"--tool=my tools/w.toml", "status", "--json"}, Command::Status, "my tools/w.toml", ""},
    {"ToolFileAfterTheCommand", {"check", "--tool", "w.toml"}, Command::Check, "w.toml", ""},
    {"ToolFileWithAFolder", {"--tool", "w.toml", "-C", "addon", "wheels", "1", "2"}, Command::Install, "w.toml", ""},
    {"ToolFileWithRestore", {"--tool", "w.toml", "restore", "--original"}, Command::Restore, "w.toml", ""},
    {"ToolFileBeforeHelp", {"--tool", "w.toml", "--help"}, Command::Help, "w.toml", ""},
    {"ToolWithoutItsFile", {"list", "--tool"}, Command::UsageError, "", "--tool needs a tool file"},
    {"ToolWithAnEmptyFile", {"--tool=", "list"}, Command::UsageError, "", "--tool needs a tool file"},
    {"ToolTwice", {"--tool", "a.toml", "--tool", "b.toml", "list"}, Command::UsageError, "", "--tool is given twice"},
    {"Describe", {"describe", "wheels"}, Command::Describe, "", ""},
    {"DescribeWithAToolFile", {"--tool", "w.toml", "describe", "wheels"}, Command::Describe, "w.toml", ""},
    {"DescribeUnknownListsTheTools", {"describe", "parts"}, Command::UsageError, "", "'parts' is not a tool; tools: wheels"},
    {"DescribeWithoutAName", {"describe"}, Command::UsageError, "", "'describe' takes one tool name; tools: wheels"},
    {"DescribeTwoNames", {"describe", "wheels", "wheels"}, Command::UsageError, "", "takes one tool name"},
    {"DescribeTakesNoInstallOption", {"describe", "wheels", "--dry-run"}, Command::UsageError, "", "'--dry-run' does not go with describe"},
    {"DescribeTakesNoJson", {"describe", "wheels", "--json"}, Command::UsageError, "", "'--json' does not go with describe"},
    {"UnknownCommandListsTheTools", {"parts", "1"}, Command::UsageError, "", "unknown command 'parts'; commands: wheels, list"},
    {"OptionByItsKey", {"wheels", "rim=gold"}, Command::Install, "", ""},
    {"OptionByItsLabelAlongsideItsKey", {"wheels", "rim=Gold Plated 17\""}, Command::Install, "", ""},
    {"WrongOptionListsTheKeys", {"wheels", "rim=alloy"}, Command::UsageError, "", "options: gold (1), steel (2)"},
    {"WrongCountGivesTheToolsOwnExample", {"wheels", "1"}, Command::UsageError, "", "e.g. rim=gold, to change only some"},
};

class ParseToolArguments : public testing::TestWithParam<ToolArgumentsCase> {};

TEST_P(ParseToolArguments, GivesTheCommand) {
    const ToolArgumentsCase& c = GetParam();
    const Command command = parseArguments(c.args, {&kWheels});
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_NE(command.error.find(c.error), std::string::npos) << command.error;
    if (c.kind == Command::UsageError) return;
    // The tool set is chosen from this before the command is parsed.
    EXPECT_EQ(toolFileArgument(c.args), c.toolFile);
    if (c.kind == Command::Help) return;
    EXPECT_EQ(command.toolFile, c.toolFile);
    if (c.kind == Command::Describe) {
        EXPECT_EQ(command.tool, &kWheels);
    }
}

INSTANTIATE_TEST_SUITE_P(Changer, ParseToolArguments, testing::ValuesIn(kToolArgumentsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseToolArguments, KeysNameTheChoices) {
    EXPECT_EQ(parseArguments({"wheels", "rim=gold", "cap=not-used"}, {&kWheels}).choices, (std::vector<int>{1, 1}));
    EXPECT_EQ(choicesText(kWheels, {1, 2}), "rim=gold cap=chrome");
    EXPECT_EQ(namedChoice(kWheelGroups[1], 0), "cap=not-used");
}

// A wrong command line with a tool file reads no file: a faulty one would say nothing of it.
TEST(ParseToolArguments, AWrongCommandLineNamesNoToolFile) {
    EXPECT_EQ(toolFileArgument({"--tool", "w.toml", "--bogus", "list"}), "");
    EXPECT_EQ(toolFileArgument({"--tool", "a.toml", "--tool", "b.toml"}), "");
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> folderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), folder).generic_string()] = testing_support::fileBytes(entry.path());
    }
    return files;
}

// Lines of no block, in random places between the blocks of `tool`'s settings file, with
// random text and, at random, CR LF line ends throughout: the install must carry them over.
void scrambleSettings(AddonFolder& folder, const Tool& tool, std::mt19937& random) {
    const std::optional<std::string> settings = folder.read(tool.spliced.file);
    ASSERT_TRUE(settings);
    const bool crlf = random() % 2 == 0;
    std::string result;
    std::size_t start = 0;
    for (std::size_t end; (end = settings->find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = settings->substr(start, end - start);
        // The fixture begins each block's surroundings with "; before": no block line is there.
        if (line.rfind("; before ", 0) == 0)
            for (unsigned n = random() % 4; n > 0; --n) {
                std::string filler = "Filler" + std::to_string(random() % 1000) + "=";
                for (unsigned c = random() % 30; c > 0; --c) filler += static_cast<char>('!' + random() % 90);
                result += filler + (crlf ? "\r\n" : "\n");
            }
        result += line + (crlf ? "\r\n" : "\n");
    }
    folder.write(tool.spliced.file, result + settings->substr(start));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    return result;
}

// A status document with the rows and the tool of one tool only.
Json rowsOf(Json status, const std::string& tool) {
    Json rows = Json::array();
    for (const Json& row : status.at("rows"))
        if (row.at("tool") == tool) rows.push_back(row);
    status["rows"] = rows;
    Json tools = Json::array();
    for (const Json& row : status.at("tools"))
        if (row.at("name") == tool) tools.push_back(row);
    status["tools"] = tools;
    return status;
}

class DescribedTool : public testing::TestWithParam<std::size_t> {
protected:
    const Tool& builtIn() const { return *kAllTools[GetParam()]; }
};

// The tool as `describe` writes it serves installs by numbers and by names, a dry run and a
// restore exactly as the built-in one: the same output, the same bytes in every file.
TEST_P(DescribedTool, InstallsAsTheBuiltInOne) {
    const Tool& tool = builtIn();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    AddonFolder folder;  // holds the tool file, and the add-on twice: in "builtin" and in "described"
    fs::create_directory("builtin");
    fs::current_path("builtin");
    folder.writeAddon();
    scrambleSettings(folder, tool, random);
    fs::current_path(folder.path());
    fs::copy("builtin", "described", fs::copy_options::recursive);

    const RunResult described = runIn({"describe", tool.name});
    ASSERT_EQ(described.status, 0) << described.err;
    writeFile("tool.toml", described.out);
    // Described again from the file, the tool reads back as it was written.
    EXPECT_EQ(runIn({"--tool", "tool.toml", "describe", tool.name}).out, described.out);

    std::vector<std::string> numbers, names;
    for (const Group& group : tool.groups) {
        numbers.push_back(std::to_string(1 + random() % group.options.size()));
        if (random() % 2) names.push_back(namedChoice(group, random() % group.options.size()));
    }
    if (names.empty()) names.push_back(namedChoice(tool.groups[0], tool.groups[0].options.size() - 1));
    std::vector<std::vector<std::string>> commands = {numbers, names, names};
    commands[0].insert(commands[0].begin(), tool.name);
    commands[1].insert(commands[1].begin(), tool.name);
    commands[1].push_back("--dry-run");
    commands[2].insert(commands[2].begin(), tool.name);
    commands.push_back({"status", "--json"});
    if (random() % 2) commands.push_back({"restore"});

    for (const std::vector<std::string>& command : commands) {
        std::vector<std::string> withBuiltIn = {"-C", "builtin"}, withDescribed = {"--tool", "tool.toml", "-C", "described"};
        withBuiltIn.insert(withBuiltIn.end(), command.begin(), command.end());
        withDescribed.insert(withDescribed.end(), command.begin(), command.end());
        const RunResult expected = runIn(withBuiltIn), actual = runIn(withDescribed);
        SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
        EXPECT_EQ(actual.status, expected.status) << actual.err;
        EXPECT_EQ(actual.err, expected.err);
        // Status and restore with the built-in tools speak of the other tools' files too.
        if (command.front() == "status") {
            EXPECT_EQ(Json::parse(actual.out), rowsOf(Json::parse(expected.out), tool.name));
        } else if (command.front() == "restore") {
            for (const std::string& line : lines(actual.out))
                EXPECT_NE(expected.out.find(line + "\n"), std::string::npos) << line;
        } else {
            EXPECT_EQ(actual.out, expected.out);
        }
        if (command.front() == tool.name) {
            EXPECT_EQ(expected.status, 0) << expected.err;
        }
    }
    EXPECT_EQ(folderFiles("described"), folderFiles("builtin"));
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltInTool, DescribedTool, testing::Range<std::size_t>(0, kAllTools.size()),
                         [](const auto& info) { return std::string(kAllTools[info.param]->name); });

// The usage text and the list speak of the tools there are, with their own groups and keys.
TEST(ToolUsage, ComesFromTheToolSet) {
    AddonFolder folder;
    writeFile("wheels.toml", describeTool(kWheels));
    const RunResult help = runIn({"--tool", "wheels.toml", "--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("changer wheels V1 V2 "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("its 2 groups"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("order (rim, cap)"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("e.g. changer wheels rim=gold;"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("changer describe wheels "), std::string::npos) << help.out;
    for (const Tool* tool : kAllTools) EXPECT_EQ(help.out.find("changer " + std::string(tool->name)), std::string::npos);

    const RunResult builtIn = runIn({"--help"});
    for (const Tool* tool : kAllTools) {
        std::string command = "changer " + std::string(tool->name);
        for (std::size_t g = 1; g <= tool->groups.size(); ++g) command += " V" + std::to_string(g);
        EXPECT_NE(builtIn.out.find(command + " "), std::string::npos) << builtIn.out;
        EXPECT_NE(builtIn.out.find("its " + std::to_string(tool->groups.size()) + " groups"), std::string::npos);
    }

    const RunResult list = runIn({"--tool", "wheels.toml", "list"});
    EXPECT_NE(list.out.find("1=gold  2=steel"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("changer wheels rim=gold cap=not-used"), std::string::npos) << list.out;
}

struct FaultyToolCase {
    const char* name;
    const char* fault;  // what is done to the description: "garbage", "truncated", "empty", "missing"
    std::vector<std::string> command;
};

void PrintTo(const FaultyToolCase& c, std::ostream* os) { *os << c.name; }

const FaultyToolCase kFaultyToolCases[] = {
    {"GarbageStopsAnInstall", "garbage", {"wheels", "1", "1"}},
    {"TruncatedStopsADryRun", "truncated", {"wheels", "rim=gold", "--dry-run"}},
    {"EmptyStopsStatus", "empty", {"status"}},
    {"MissingStopsARestore", "missing", {"restore", "--original"}},
    {"GarbageStopsCheck", "garbage", {"check", "--json"}},
    {"GarbageStopsDescribe", "garbage", {"describe", "wheels"}},
};

class FaultyToolFile : public testing::TestWithParam<FaultyToolCase> {};

// A faulty tool file is said with its position (none when it cannot be read), exit 2, and not a file of the add-on is read or
// written: no lock, no backup, no finished interrupted install.
TEST_P(FaultyToolFile, TouchesNothing) {
    const FaultyToolCase& c = GetParam();
    AddonFolder folder;
    fs::create_directory("addon");
    fs::current_path("addon");
    folder.writeAddon();
    folder.writeAddon({&kWheels});
    fs::current_path(folder.path());
    const std::string description = describeTool(kWheels);
    const std::string fault = c.fault;
    if (fault == "garbage") writeFile("bad.toml", description + "\n[[[ this is no tool\n");
    if (fault == "truncated") writeFile("bad.toml", description.substr(0, description.size() / 2));
    if (fault == "empty") writeFile("bad.toml", "");
    const auto before = folderFiles("addon");

    std::vector<std::string> args = {"--tool", "bad.toml", "-C", "addon"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    const RunResult result = runIn(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(std::regex_match(result.err, std::regex("changer: bad\\.toml:([0-9]+:[0-9]+:)? [^\n]+\n"))) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folderFiles("addon"), before);
}

INSTANTIATE_TEST_SUITE_P(Changer, FaultyToolFile, testing::ValuesIn(kFaultyToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::tool_option_test
