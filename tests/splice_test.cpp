#include "splice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace changer {
namespace {

struct RowCase {
    const char* marker;
    std::size_t length;
    std::string snippet;
};

struct SpliceCase {
    const char* name;
    std::string backup;
    std::vector<RowCase> rows;  // check order
    std::vector<std::string> output;
    std::vector<bool> ranPastEnd;  // per row
};

void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.name; }

std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Markers of three rows in check order A, B, C.
const RowCase A{"-A-", 2, "; before\n-A-\na1\na2\na3\n"};
const RowCase B{"--B--", 2, "--B--\nb1\n"};
const RowCase C{"-C-", 2, "-C-\nc1\n"};

const SpliceCase kSpliceCases[] = {
    {"EmptyBackupGivesEmptyOutput", "", {A, B, C}, {}, {false, false, false}},
    {"FileWithoutMarkersKeepsEveryLine", "x\ny", {A, B, C}, {"x", "y"}, {false, false, false}},
    {"BlockIsReplacedBySnippetFromItsMarker", "x\n-A-\nold\ny\n", {A, B, C}, {"x", "-A-", "a1", "y"}, {false, false, false}},
    {"LfAndCrLfInputGiveTheSameOutput", "x\r\n-A-\nold\r\ny", {A, B, C}, {"x", "-A-", "a1", "y"}, {false, false, false}},
    {"MarkerMustMatchExactly", "-A- \n-a-\n--A-\n-A-x\n", {A, B, C}, {"-A- ", "-a-", "--A-", "-A-x"}, {false, false, false}},
    {"LaterRowAfterBlockIsReplaced", "-A-\nold\n--B--\nold\n", {A, B, C}, {"-A-", "a1", "--B--", "b1"}, {false, false, false}},
    {"EarlierRowAfterBlockIsAPlainLine", "--B--\nold\n-A-\nkept\n", {A, B, C}, {"--B--", "b1", "-A-", "kept"}, {false, false, false}},
    {"SameMarkerAfterBlockIsAPlainLine", "-A-\nold\n-A-\nkept\n", {A, B, C}, {"-A-", "a1", "-A-", "kept"}, {false, false, false}},
    {"AnyMarkerAfterLastRowsBlockIsReplaced", "-C-\nold\n-A-\nold\n", {A, B, C}, {"-C-", "c1", "-A-", "a1"}, {false, false, false}},
    {"LastRowTwiceContinuesItsSnippet", "-A-\no\n-A-\no\n", {A}, {"-A-", "a1", "a2", "a3"}, {false}},
    {"MarkerTwiceApartContinuesTheSnippet", "-A-\no\nz\n-A-\no\n", {A, B}, {"-A-", "a1", "z", "a2", "a3"}, {false, false}},
    {"BlockRunningPastTheEndIsWrittenWhole", "x\n-A-\n", {{"-A-", 4, "-A-\na1\na2\na3\n"}}, {"x", "-A-", "a1", "a2", "a3"}, {false}},
    {"SnippetEndingWithLineEndFillsWithEmptyLines", "-A-\n1\n2\n3\n", {{"-A-", 4, "-A-\na1\n"}}, {"-A-", "a1", "", ""}, {true}},
    {"SnippetWithoutLastLineEndRepeatsItsLastLine", "-A-\n1\n2\n3\n", {{"-A-", 4, "-A-\na1"}}, {"-A-", "a1", "a1", "a1"}, {true}},
    {"SnippetWithoutMarkerGivesEmptyLines", "x\n-A-\n1\ny\n", {{"-A-", 2, "no marker\n"}}, {"x", "", "", "y"}, {true}},
    {"SnippetWithoutMarkerOrLineEndRepeatsItsLastLine", "-A-\n1\n", {{"-A-", 2, "no marker"}}, {"no marker", "no marker"}, {true}},
    {"EmptySnippetGivesEmptyLines", "-A-\n1\n", {{"-A-", 2, ""}}, {"", ""}, {true}},
    {"SecondBlockPastSnippetEndIsFlagged", "-A-\no\n-A-\no\n", {{"-A-", 2, "-A-\na1\n"}}, {"-A-", "a1", "", ""}, {true}},
    {"UnusedSnippetIsNeverFlagged", "x\n", {{"-A-", 2, ""}}, {"x"}, {false}},
    {"CtrlZEndsTheBackup", "x\n-A-\nold\ny\x1Az\n", {A}, {"x", "-A-", "a1", "y"}, {false}},
    {"CtrlZEndsTheSnippet", "-A-\no\n", {{"-A-", 2, "-A-\na1\x1Ajunk\n"}}, {"-A-", "a1"}, {false}},
};

class SplicePassTest : public testing::TestWithParam<SpliceCase> {};

TEST_P(SplicePassTest, WritesTheExpectedLines) {
    const SpliceCase& c = GetParam();
    std::vector<StringSource> snippetSources;
    std::vector<LineReader> snippetReaders;
    snippetSources.reserve(c.rows.size());
    snippetReaders.reserve(c.rows.size());
    std::vector<BlockRow> rows(c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        snippetSources.emplace_back(c.rows[i].snippet);
        snippetReaders.emplace_back(snippetSources.back(), 3);
        rows[i].marker = c.rows[i].marker;
        rows[i].length = c.rows[i].length;
        rows[i].snippet = &snippetReaders.back();
        seekMarker(rows[i]);
    }
    StringSource backupSource(c.backup);
    LineReader backup(backupSource, 5);
    StringSink sink;
    LineWriter output(sink);
    splicePass(backup, output, rows);
    ASSERT_TRUE(output.flush());

    EXPECT_EQ(sink.text(), crlf(c.output));
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ranPastEnd, c.ranPastEnd[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, SplicePassTest, testing::ValuesIn(kSpliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CopyLines, RewritesLineEndsAndEndsWithOne) {
    StringSource source("a\nb\r\n\nc\rd");
    LineReader reader(source);
    StringSink sink;
    LineWriter writer(sink);
    copyLines(reader, writer);
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(sink.text(), "a\r\nb\r\n\r\nc\rd\r\n");
}

}  // namespace
}  // namespace changer
