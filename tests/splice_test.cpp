/*
 * Runs a splice pass over texts held in memory and checks both what it writes and what it reports.
 * A case gives a backup and a list of rows, each with a marker, a block length and a snippet;
 * runSplice wraps them in string sources, runs the pass into a string sink and hands back output
 * and outcome. One table checks the written lines and the flag for a snippet that was too short,
 * another the block counts and marker sightings. The order of the rows is part of a case, because
 * the pass checks markers in that order.
 */
#include "splice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace changer::splice_test {
namespace {

struct RowCase {
    const char* marker;
    // Counted in lines from the marker line itself: A's 2 covers `-A-` and the line below it, so
    // x, -A-, old, y becomes x, -A-, a1, y.
    std::size_t length;
    std::string snippet;
};

struct SpliceCase {
    const char* name;
    std::string backup;
    std::vector<RowCase> rows;  // check order
    std::vector<std::string> output;
    // True where a row's blocks needed more lines than its snippet had: length 4 with the snippet
    // lines -A- and a1 leaves two lines without text. Give one entry for each row, as the test
    // indexes this by row with no bounds check.
    std::vector<bool> ranPastEnd;  // per row
};

void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.name; }

// Ends every line with CR LF, the last one too, since the pass is expected to do so even where the
// backup has bare LFs or no final line end. An empty list gives an empty text.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    return text;
}

// Markers of three rows in check order A, B, C.
const RowCase A{"-A-", 2, "; before\n-A-\na1\na2\na3\n"};
// B and C hold just the lines of one block, while A has lines left over for a second one.
const RowCase B{"--B--", 2, "--B--\nb1\n"};
const RowCase C{"-C-", 2, "-C-\nc1\n"};

// After a block, the next line is compared only with the markers of later rows; after the last
// row's block, or once a plain line was copied, all rows count again. So -A- right behind B's
// block is copied as text, but behind C's it opens a block. A row's second block reads on in its
// snippet: with A alone, two blocks give -A-, a1 and then a2, a3.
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
    {"LinesLongerThanTheBuffersPassWhole", "-A-\n" + std::string(300, 'o') + "\n" + std::string(100, 'p') + "\r",
     {{"-A-", 2, "-A-\n" + std::string(200, 'a') + "\r\n"}}, {"-A-", std::string(200, 'a'), std::string(100, 'p') + "\r"}, {false}},
};

SpliceOutcome runSplice(const std::string& backup, const std::vector<RowCase>& cases, std::string& output) {
    std::vector<StringSource> snippets;
    // The rows keep pointers to elements of this vector, so it must never reallocate while it is
    // filled; without the reserve, earlier pointers would dangle.
    snippets.reserve(cases.size());
    std::vector<SpliceRow> rows;
    for (const RowCase& c : cases) {
        snippets.emplace_back(c.snippet);
        rows.push_back({c.marker, c.length, &snippets.back()});
    }
    StringSource source(backup);
    StringSink sink;
    // Small buffers put line ends and long lines across refills.
    const SpliceOutcome outcome = splice(source, sink, rows, {5, 3, 4});
    output = sink.text();
    return outcome;
}

class SplicePassTest : public testing::TestWithParam<SpliceCase> {};

TEST_P(SplicePassTest, WritesTheExpectedLines) {
    const SpliceCase& c = GetParam();
    std::string output;
    const SpliceOutcome outcome = runSplice(c.backup, c.rows, output);
    ASSERT_TRUE(outcome.written);
    EXPECT_EQ(output, crlf(c.output));
    for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(outcome.rows[i].ranPastEnd, c.ranPastEnd[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Blocks, SplicePassTest, testing::ValuesIn(kSpliceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the pass tells its caller, so that nothing it left undone passes for done.
struct OutcomeCase {
    const char* name;
    std::string backup;
    std::vector<std::size_t> blocks;                        // per row A, B, C
    std::vector<std::pair<std::size_t, std::size_t>> passedOver;  // row, line
    std::vector<std::pair<std::size_t, std::size_t>> inside;      // row, line
    bool blockRanPastBackup = false;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

const OutcomeCase kOutcomeCases[] = {
    {"CountsReplacedBlocks", "-A-\no\n-C-\no\n-A-\no\n", {2, 0, 1}, {}, {}},
    {"NamesAMarkerTheCheckOrderPassesOver", "x\n--B--\no\n-A-\nkept\n", {0, 1, 0}, {{0, 4}}, {}},
    {"NamesAMarkerInsideAnotherBlock", "-A-\n-C-\nz\n", {1, 0, 0}, {}, {{2, 2}}},
    {"ABlockRunningPastTheBackupIsFlagged", "x\n-C-\n", {0, 0, 1}, {}, {}, true},
    {"ALineLikeAMarkerButForABlankIsNoMarker", "-A- \n-A-\r\r\n", {0, 0, 0}, {}, {}},
};

class SpliceOutcomeTest : public testing::TestWithParam<OutcomeCase> {};

TEST_P(SpliceOutcomeTest, TellsWhatThePassDid) {
    const OutcomeCase& c = GetParam();
    std::string output;
    const SpliceOutcome outcome = runSplice(c.backup, {A, B, C}, output);
    std::vector<std::size_t> blocks;
    for (const RowOutcome& row : outcome.rows) blocks.push_back(row.blocks);
    EXPECT_EQ(blocks, c.blocks);
    const auto lines = [&](const std::vector<MarkerSighting>& seen) {
        std::vector<std::pair<std::size_t, std::size_t>> result;
        for (const MarkerSighting& s : seen) {
            // A new source for each sighting, so that no line count depends on how far the
            // previous one had read.
            StringSource source(c.backup);
            result.emplace_back(s.row, lineAtOffset(source, s.offset));
        }
        return result;
    };
    EXPECT_EQ(lines(outcome.passedOver), c.passedOver);
    EXPECT_EQ(lines(outcome.inside), c.inside);
    EXPECT_EQ(outcome.blockRanPastBackup, c.blockRanPastBackup);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SpliceOutcomeTest, testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The block needs only -A- and a1, so the junk behind the Ctrl+Z lies beyond what is written; it
// must still be reported, and against the snippet, not the backup.
TEST(SpliceOutcome, DataAfterACtrlZInASnippetIsFoundPastItsBlock) {
    std::string output;
    const SpliceOutcome outcome = runSplice("-A-\no\n", {{"-A-", 2, "-A-\na1\nrest\n\x1Ajunk"}}, output);
    EXPECT_EQ(outcome.rows[0].snippetFailure.kind, ReadFailure::DataAfterEndMark);
    EXPECT_FALSE(outcome.backupFailure);
}

// A lone CR is no line end: the one between c and d stays, and the final one stays in its line,
// which then gets a CR LF of its own.
TEST(CopyLines, RewritesLineEndsAndEndsWithOne) {
    const std::string text = "a\nb\r\n\nc\rd" + std::string(50, 'l') + "\r";
    StringSource source(text);
    StringSink sink;
    ASSERT_TRUE(copyLines(source, sink, 8, 8).written);
    EXPECT_EQ(sink.text(), "a\r\nb\r\n\r\nc\rd" + std::string(50, 'l') + "\r\r\n");
}

}  // namespace
}  // namespace changer::splice_test
