// Every choice of the groups that choose the whole file's variant must have exactly one variant:
// a choice no variant is for, or two variants are for, is refused and named by its keys.
#include "toolfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace changer::variant_coverage_test {
namespace {

struct CoverageCase {
    const char* name;
    int groups, options;             // groups g1.. of options o1.. each; every group fills a block
    std::vector<std::string> whens;  // one variant each: its `when` table's inside, "" for none
    const char* refusal;             // nullptr: the tool is taken
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

std::string toolText(const CoverageCase& c) {
    std::string text = "name = \"cover\"\ntitle = \"T\"\nbutton = \"B\"\nwarning = \"W\"\nsuccess = \"S\"\n"
                       "[settings]\nfile = 'a.ini'\nbackup = 'a.bak'\n";
    for (int g = 1; g <= c.groups; ++g) {
        text += "[[group]]\nkey = \"g" + std::to_string(g) + "\"\nlabel = \"G\"\nplaceholder = 'p.bmp'\n";
        for (int o = 1; o <= c.options; ++o)
            text += "[[group.option]]\nkey = \"o" + std::to_string(o) + "\"\nlabel = \"O\"\nsnippet = 's.txt'\npicture = 'p.bmp'\n";
        text += "[[block]]\nmarker = \"M" + std::to_string(g) + "\"\nlines = 1\ngroup = \"g" + std::to_string(g) + "\"\n";
    }
    text += "[whole]\nfile = 'b.ini'\nbackup = 'b.bak'\n";
    for (std::size_t v = 0; v < c.whens.size(); ++v) {
        text += "[[whole.variant]]\nfile = 'v" + std::to_string(v + 1) + ".ini'\n";
        if (!c.whens[v].empty()) text += "when = { " + c.whens[v] + " }\n";
    }
    return text;
}

// `[...]` of the options from..to of one group.
std::string options(int from, int to) {
    std::string list = "[";
    for (int o = from; o <= to; ++o) list += (o > from ? ", \"o" : "\"o") + std::to_string(o) + "\"";
    return list + "]";
}

// Four groups of 31 options: a variant per option of g1 but o17, each for every choice of the
// others, and two for o17 that hold g4's options up to `firstEnd` and from `secondFrom` on.
std::vector<std::string> largestSplitAt(int firstEnd, int secondFrom) {
    const std::string middle = ", g2 = " + options(1, 31) + ", g3 = " + options(1, 31);  // every choice of them
    std::vector<std::string> whens;
    for (int o = 1; o <= 31; ++o)
        if (o != 17) whens.push_back("g1 = [\"o" + std::to_string(o) + "\"]" + middle);
    whens.push_back("g1 = [\"o17\"]" + middle + ", g4 = " + options(1, firstEnd));
    whens.push_back("g1 = [\"o17\"]" + middle + ", g4 = " + options(secondFrom, 31));
    return whens;
}

const CoverageCase kCases[] = {
    {"OneVariantForEveryChoice", 2, 3, {""}, nullptr},
    {"BoxesThatTileTheChoices", 2, 3, {R"(g1 = ["o1"])", R"(g1 = ["o2", "o3"], g2 = ["o1", "o3"])", R"(g1 = ["o2", "o3"], g2 = ["o2"])"}, nullptr},
    {"GapAtTheFirstChoice", 2, 2, {R"(g1 = ["o2"])", R"(g1 = ["o1"], g2 = ["o2"])"}, "no variant is for g1=o1 g2=o1"},
    {"GapAtTheLastChoice", 2, 3, {R"(g1 = ["o1", "o2"])", R"(g1 = ["o3"], g2 = ["o1", "o2"])"}, "no variant is for g1=o3 g2=o3"},
    {"GapInsideABoxOfBoxes", 3, 2,
     {R"(g1 = ["o1"])", R"(g1 = ["o2"], g2 = ["o1"])", R"(g1 = ["o2"], g2 = ["o2"], g3 = ["o2"])"},
     "no variant is for g1=o2 g2=o2 g3=o1"},
    {"TwoVariantsForEveryChoice", 1, 2, {"", ""}, "variants 1 and 2 are both for every choice"},
    {"BoxesThatMeetInOneCorner", 2, 3,
     {R"(g1 = ["o1", "o3"], g2 = ["o3"])", R"(g1 = ["o3"])", R"(g1 = ["o1", "o2"], g2 = ["o1", "o2"])", R"(g1 = ["o2"], g2 = ["o3"])"},
     "variants 1 and 2 are both for g1=o3 g2=o3"},
    // The first choice two variants share names the first two variants for it.
    {"ThreeVariantsForOneChoice", 1, 3, {R"(g1 = ["o3"])", R"(g1 = ["o2", "o3"])", R"(g1 = ["o1", "o2", "o3"])"},
     "variants 2 and 3 are both for g1=o2"},
    {"LargestToolTiled", 4, 31, largestSplitAt(15, 16), nullptr},
    {"LargestToolWithOneGap", 4, 31, largestSplitAt(15, 17), "no variant is for g1=o17 g2=o1 g3=o1 g4=o16"},
    {"LargestToolWithOneOverlap", 4, 31, largestSplitAt(15, 15), "variants 31 and 32 are both for g1=o17 g2=o1 g3=o1 g4=o15"},
};

class VariantCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(VariantCoverage, EveryChoiceHasExactlyOneVariant) {
    const CoverageCase& c = GetParam();
    ToolFileError error;
    const std::shared_ptr<const Tool> tool = readToolText(toolText(c), "cover.toml", error);
    if (!c.refusal) {
        EXPECT_TRUE(tool) << error.text();
        return;
    }
    EXPECT_FALSE(tool);
    EXPECT_NE(error.message.find(c.refusal), std::string::npos) << error.text();
}

INSTANTIATE_TEST_SUITE_P(ToolFile, VariantCoverage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CoverageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::variant_coverage_test
