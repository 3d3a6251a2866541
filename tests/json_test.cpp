/*
 * Parses what listJson, checkJson and statusJson return back with nlohmann::json and compares it,
 * field by field, with the tool tables, CheckResult or StatusReport it was made from. The list and
 * check tests need no add-on on disk; the status tests first write one into an AddonFolder,
 * install chosen options there and only then call addonStatus. Where CHANGER_SOURCE_DIR is
 * defined, a last test holds the examples in docs/changer.md against the same listing.
 */
#include "arguments.h"
#include "fixture.h"
#include "install.h"
#include "json.h"
#include "test_tools.h"
#include "tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <regex>

namespace changer::json_test {
namespace {

using testing_support::AddonFolder;
using Json = nlohmann::json;

// In the order of kAllTools, which the listing must keep: the first test pairs tools with JSON
// entries by index.
const std::vector<const Tool*> kTools(kAllTools.begin(), kAllTools.end());

TEST(ListJson, NamesEveryGroupAndOptionWithItsFiles) {
    const Json list = Json::parse(listJson(kTools));
    // The size asserts here and below must stay ahead of their loops: list is const, and
    // nlohmann's const operator[] does not check an index past the end.
    ASSERT_EQ(list.at("tools").size(), kTools.size());
    for (std::size_t t = 0; t < kTools.size(); ++t) {
        const Tool& tool = *kTools[t];
        const Json& json = list["tools"][t];
        EXPECT_EQ(json.at("name"), tool.name);
        EXPECT_EQ(json.at("settingsFile"), tool.spliced.file);
        ASSERT_EQ(json.at("groups").size(), tool.groups.size());
        for (std::size_t g = 0; g < tool.groups.size(); ++g) {
            const Group& group = tool.groups[g];
            const Json& groupJson = json["groups"][g];
            EXPECT_EQ(groupJson.at("key"), group.key);
            EXPECT_EQ(groupJson.at("label"), group.label);
            EXPECT_EQ(groupJson.at("placeholder"), group.placeholder);
            ASSERT_EQ(groupJson.at("options").size(), group.options.size());
            for (std::size_t i = 0; i < group.options.size(); ++i) {
                const Json& option = groupJson["options"][i];
                EXPECT_EQ(option.at("label"), group.options[i].label);
                // Options count from 1: the first one in the table, i = 0, must be listed with
                // value 1.
                EXPECT_EQ(option.at("value"), i + 1);
                EXPECT_EQ(option.at("snippet"), group.options[i].snippet);
                EXPECT_EQ(option.at("picture"), group.options[i].preview);
                // Only the type is checked here; the whole-file test below checks names by turning
                // them back into numbers.
                EXPECT_TRUE(option.at("name").is_string());
            }
        }
    }
}

// Every variant with the choosing groups' options it is for, by number and by the names the
// command line takes; a tool that replaces no file whole has null.
TEST(ListJson, CarriesTheWholeFileWithEveryVariant) {
    // The tool without a whole file stands in the middle, so the loop further down visits only 0
    // and 2, where wholeFile can be dereferenced.
    const std::vector<const Tool*> tools{findTool("parts"), findTool("rims"), &testing_support::soundTool()};
    const Json list = Json::parse(listJson(tools));
    EXPECT_TRUE(list["tools"][1].at("wholeFile").is_null());
    const Json parts = list["tools"][0].at("wholeFile");
    EXPECT_EQ(parts.at("file"), "Zarn_KMRB_XRT_settings.ini");
    EXPECT_EQ(parts.at("backup"), "Zarn_KMRB_settings_XRT-ini.bak");
    EXPECT_EQ(parts.at("choosingGroups"), Json::parse(R"(["lights", "extra-lights"])"));
    // In a raw string the doubled backslashes reach the JSON parser, which makes each pair one.
    // Options 1 and 2 of extra-lights lead to the same file, so a single variant lists both.
    EXPECT_EQ(parts.at("variants")[0],
              Json::parse(R"({"file": "ini\\settingschange\\LightsOFFBumperLightsOFF\\Zarn_KMRB_XRT_settings.ini",
                              "values": {"lights": [1], "extra-lights": [1, 2]},
                              "names": {"lights": ["off"], "extra-lights": ["not-used", "off"]}})"));
    for (std::size_t t : {0, 2}) {
        const Json& tool = list["tools"][t];
        const Tool& model = *tools[t];
        ASSERT_EQ(tool.at("wholeFile").at("variants").size(), model.wholeFile->variants.size());
        for (const Json& variant : tool.at("wholeFile").at("variants"))
            for (const auto& [key, names] : variant.at("names").items()) {
                // Each name goes through optionValue, the lookup for command line names, and must
                // give the number at the same place in values: "not-used" and "off" of
                // extra-lights have to come back as 1 and 2.
                const Group* group = nullptr;
                for (const Group& g : model.groups)
                    if (key == g.key) group = &g;
                ASSERT_TRUE(group) << key;
                std::vector<int> values;
                for (const Json& name : names) values.push_back(optionValue(*group, name));
                EXPECT_EQ(Json(values), variant.at("values").at(key)) << variant.dump();
            }
    }
}

TEST(CheckJson, RoundTripsProblemsWithNonAsciiNamesAndBytes) {
    CheckResult result;
    result.filesChecked = 7;
    // The literal is split after \xBC because a hex escape takes every hex digit that follows, and
    // the b and e of "ber" are such digits. The bytes spell a u-umlaut and curly quotes in UTF-8.
    result.problems = {{"ini\\wing\\\xC3\xBC" "ber \xE2\x80\x9C" "on\xE2\x80\x9D.txt", 12, "no line \"x\""},
                       {"Zarn_KMRB_XRT.ini", 0, "has \"a\\tb\" and a stray byte \xFF"}};
    // The parser throws on invalid UTF-8, so a stray \xFF written out unchanged would already fail
    // here.
    const Json json = Json::parse(checkJson(result));
    EXPECT_EQ(json.at("ok"), false);
    EXPECT_EQ(json.at("filesChecked"), 7);
    ASSERT_EQ(json.at("problems").size(), 2u);
    EXPECT_EQ(json["problems"][0].at("file"), result.problems[0].file);
    EXPECT_EQ(json["problems"][0].at("line"), 12);
    EXPECT_EQ(json["problems"][0].at("message"), result.problems[0].message);
    EXPECT_EQ(json["problems"][0].at("text"), formatProblem(result.problems[0]));
    // A byte that is no UTF-8 becomes U+FFFD rather than breaking the document.
    EXPECT_EQ(json["problems"][1].at("message"), "has \"a\\tb\" and a stray byte \xEF\xBF\xBD");
    // A default CheckResult has no problems, which is enough for ok to be true.
    EXPECT_EQ(Json::parse(checkJson({})).at("ok"), true);
}

TEST(CheckJson, NotesLeaveOkAsTheProblemsHaveIt) {
    CheckResult result;
    result.notes = {{"ini\\wing\\on\\on.txt", 11, "line 11 follows the block"}};
    Json json = Json::parse(checkJson(result));
    EXPECT_EQ(json.at("ok"), true);
    EXPECT_TRUE(json.at("problems").empty());
    ASSERT_EQ(json.at("notes").size(), 1u);
    EXPECT_EQ(json["notes"][0].at("line"), 11);
    EXPECT_EQ(json["notes"][0].at("text"), formatProblem(result.notes[0]));
    // The same result now holds a problem beside its note: ok must turn false while the note
    // stays.
    result.problems = {{"Zarn_KMRB_XRT.ini", 0, "not found"}};
    json = Json::parse(checkJson(result));
    EXPECT_EQ(json.at("ok"), false);
    EXPECT_EQ(json.at("notes").size(), 1u);
}

TEST(StatusJson, CarriesEachRowWithItsValues) {
    AddonFolder folder;
    folder.writeAddon();
    const int rims[] = {4, 3, 2};
    ASSERT_TRUE(install(*findTool("rims"), rims).ok());
    // The report is kept so that the JSON is compared with the very rows it was made from.
    const StatusReport report = addonStatus(Addon{{findTool("parts"), findTool("rims")}});
    const Json json = Json::parse(statusJson(report));
    EXPECT_EQ(json.at("ok"), true);
    EXPECT_TRUE(json.at("problems").empty());
    ASSERT_EQ(json.at("rows").size(), report.rows.size());
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        const Json& row = json["rows"][i];
        EXPECT_EQ(row.at("tool"), report.rows[i].tool);
        EXPECT_EQ(row.at("item"), report.rows[i].item);
        EXPECT_EQ(row.at("state"), report.rows[i].state);
        EXPECT_EQ(row.at("values").get<std::vector<int>>(), report.rows[i].values);
    }
    // Ties the rows to the install itself, which the loop cannot do, as it only compares JSON with
    // report: the last rims choice was 2.
    EXPECT_EQ(json["rows"].back().at("values"), Json::array({2}));
}

// The secondary settings file's row says which variant it is: the choosing groups' options
// (Extra Lights "Not Used" and "OFF" share one) and the variant's file.
TEST(StatusJson, NamesTheSecondaryFilesVariant) {
    AddonFolder folder;
    folder.writeAddon();
    // The one 2 is the choice for lights. Extra-lights is installed as 1, yet the row is expected
    // to give [1, 2], since the file alone cannot tell these two options apart.
    const int parts[] = {1, 2, 1, 1, 1, 1, 1, 1};
    ASSERT_TRUE(install(*findTool("parts"), parts).ok());
    const Json json = Json::parse(statusJson(addonStatus(Addon{{findTool("parts"), findTool("rims")}})));
    const Json* secondary = nullptr;
    for (const Json& row : json.at("rows"))
        if (row.at("item") == "secondary file") secondary = &row;
    ASSERT_NE(secondary, nullptr);
    const Json expected = Json::parse(
        R"([{"file": "ini\\settingschange\\LightsONBumperLightsOFF\\Zarn_KMRB_XRT_settings.ini",)"
        R"(   "values": {"lights": [2], "extra-lights": [1, 2]}}])");
    EXPECT_EQ(secondary->at("variants"), expected);
}

#ifdef CHANGER_SOURCE_DIR
// The JSON examples of changer's documentation are true to the tables: each option it shows with a value has that
// value, and each status row it shows holds the values of the options its state names.
TEST(DocumentedJson, ExamplesHoldTheTablesValues) {
    std::ifstream in(std::string(CHANGER_SOURCE_DIR) + "/docs/changer.md", std::ios::binary);
    ASSERT_TRUE(in) << "docs/changer.md not found";
    const std::string readme(std::istreambuf_iterator<char>(in), {});
    const Json list = Json::parse(listJson(kTools));
    // Hides the optionValue function used above: this one goes from a label to numbers. A
    // documented option does not say its group, and a label may have different numbers in
    // different groups, so an example passes if any of them fits.
    const auto optionValue = [&](const std::string& label) {
        std::vector<int> values;  // every option of that label, in any group
        for (const Json& tool : list.at("tools"))
            for (const Json& group : tool.at("groups"))
                for (const Json& option : group.at("options"))
                    if (option.at("label") == label) values.push_back(option.at("value"));
        return values;
    };
    // Counts the matches of both patterns, so that the test fails instead of passing with nothing
    // compared if the documentation's layout stops matching them.
    int seen = 0;
    // The delimiter re is needed because the pattern itself contains )", which would end a plain
    // raw string. Key order and spacing must match exactly; an example laid out otherwise is
    // passed over.
    const std::regex optionExample(R"re(\{"name": "([^"]*)", "label": "([^"]*)", "value": (\d+))re");
    for (std::sregex_iterator it(readme.begin(), readme.end(), optionExample), end; it != end; ++it, ++seen) {
        const std::vector<int> values = optionValue((*it)[2]);
        EXPECT_NE(std::find(values.begin(), values.end(), std::stoi((*it)[3])), values.end()) << it->str();
    }
    // Takes rows with one value or none: a list such as [1, 2] does not match, nor does an item
    // with a space, such as "secondary file".
    const std::regex rowExample(R"re(\{"tool": "(\w+)", "item": "([\w-]+)", "state": "([^"]*)", "values": \[(\d*)\])re");
    for (std::sregex_iterator it(readme.begin(), readme.end(), rowExample), end; it != end; ++it, ++seen) {
        const std::string tool = (*it)[1], item = (*it)[2], state = (*it)[3], values = (*it)[4];
        if (state == "matches no option") {
            EXPECT_EQ(values, "") << it->str();
            continue;
        }
        // Stays in place when no tool, group and label fit together. It can never equal the
        // captured digits, so such a row fails with a readable reason.
        std::string expected = "(no such group and option)";
        for (const Json& t : list.at("tools"))
            for (const Json& group : t.at("groups"))
                for (const Json& option : group.at("options"))
                    if (t.at("name") == tool && group.at("key") == item && option.at("label") == state)
                        expected = std::to_string(option.at("value").get<int>());
        EXPECT_EQ(values, expected) << it->str();
    }
    EXPECT_GT(seen, 0) << "docs/changer.md shows no JSON example this test knows";
}
#endif

}  // namespace
}  // namespace changer::json_test
