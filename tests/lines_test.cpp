/*
 * Checks line reading and writing against tables and fixed byte strings, all in memory except for
 * the Windows comparison. One table of inputs drives two tests: each input is read at several
 * buffer sizes, and on Windows also by the C runtime, so a new row must hold for both. Separate
 * tests cover what the table can't show: a long line handed over in pieces, the offset of a
 * failure, and the writer's line ends and kept errors.
 */
#include "lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <cstdio>
#include <fstream>
#endif

namespace changer::lines_test {
namespace {

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    // True as well when no line was read at all: the empty input and a leading 0x1A both expect
    // true. A line cut off by 0x1A expects false.
    bool lastHadEnd;
    bool dataAfterEndMark = false;  // a 0x1A with other bytes after it
};

// GoogleTest finds this by argument type and prints the name in place of the bytes, which run to
// 200000 in one case.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> readAll(const std::string& bytes, std::size_t bufferSize, bool* lastHadEnd = nullptr,
                                 bool* failed = nullptr) {
    StringSource source(bytes);
    LineReader reader(source, bufferSize);
    std::vector<std::string> lines;
    for (std::string line; reader.nextWhole(line); line.clear()) lines.push_back(line);
    // Both results are asked for after the loop, when the reader has stopped. Any other kind of
    // failure would give false here.
    if (lastHadEnd) *lastHadEnd = reader.lastLineHadEnd();
    if (failed) *failed = reader.failure().kind == ReadFailure::DataAfterEndMark;
    return lines;
}

// A literal is split after \x1A where a hex digit follows, or the escape would swallow it: "\x1Ac"
// is one escape, not two bytes. The case that starts with \0 passes its length, 8 bytes in and 7
// out without the LF, since a plain literal would end at the zero.
const LinesCase kLinesCases[] = {
    {"EmptyInputHasNoLines", "", {}, true},
    {"LfEndsALine", "a\nb\n", {"a", "b"}, true},
    {"CrLfEndsALine", "a\r\nb\r\n", {"a", "b"}, true},
    {"MixedLineEndsGiveTheSameLines", "a\nb\r\nc", {"a", "b", "c"}, false},
    {"LastLineWithoutLineEndIsALine", "a\nlast", {"a", "last"}, false},
    {"FinalLineEndStartsNoFurtherLine", "a\n", {"a"}, true},
    {"EmptyLinesAreLines", "\n\r\n\n", {"", "", ""}, true},
    {"LoneCrStaysInTheLine", "a\rb\n", {"a\rb"}, true},
    {"CrBeforeCrLfStaysInTheLine", "a\r\r\n", {"a\r"}, true},
    {"CrAtEndOfInputStaysInTheLine", "a\r", {"a\r"}, false},
    {"CtrlZEndsTheInput", "a\nb\x1A" "c\nd\n", {"a", "b"}, false, true},
    {"CtrlZAtLineStartEndsAfterTheLineEnd", "a\n\x1A" "b\n", {"a"}, true, true},
    {"CtrlZFirstGivesNothing", "\x1A" "a\n", {}, true, true},
    {"TrailingCtrlZsAreTheOldEndMark", "a\nb\x1A\x1A\x1A", {"a", "b"}, false, false},
    {"DataFarAfterCtrlZIsFound", "a\n\x1A" + std::string(10000, '\x1A') + "z", {"a"}, true, true},
    {"OtherBytesPassUnchanged", std::string("\0\x01\xff\t \xc3\xa9\n", 8), {std::string("\0\x01\xff\t \xc3\xa9", 7)}, true},
    {"LongLineIsNotCut", std::string(200000, 'x') + "\r\n" + "y", {std::string(200000, 'x'), "y"}, false},
};

class LineReaderTest : public testing::TestWithParam<std::tuple<LinesCase, std::size_t>> {};

TEST_P(LineReaderTest, GivesTheLinesOfTheModel) {
    const auto& [c, bufferSize] = GetParam();
    bool lastHadEnd = false, failed = false;
    EXPECT_EQ(readAll(c.bytes, bufferSize, &lastHadEnd, &failed), c.lines);
    EXPECT_EQ(lastHadEnd, c.lastHadEnd);
    EXPECT_EQ(failed, c.dataAfterEndMark);
}

// A line longer than the buffer comes in pieces no longer than the buffer, with a CR LF split
// between two pieces still read as the line end; lines that fit come whole.
TEST(LineReader, LongLinesComeInPiecesWithinTheBuffer) {
    // 20 + 1 + 9 makes 30 bytes, so at least four pieces of up to 8. The CR at index 20 has no LF
    // after it and must stay in the line.
    const std::string longLine = std::string(20, 'x') + "\r" + std::string(9, 'y');
    const std::string bytes = longLine + "\r\n" + "short\n" + std::string(15, 'z') + "\r";
    StringSource source(bytes);
    LineReader reader(source, 8);
    std::vector<std::string> lines;
    std::string_view piece;
    while (reader.next(piece)) {
        // A piece is a view that owns no bytes, so the line is gathered in its own string while
        // partial() says more is to come.
        std::string line(piece);
        EXPECT_LE(piece.size(), 8u);
        while (reader.partial()) {
            const std::string_view more = reader.more();
            EXPECT_LE(more.size(), 8u);
            line += more;
        }
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{longLine, "short", std::string(15, 'z') + "\r"}));
    EXPECT_FALSE(reader.lastLineHadEnd());
}

TEST(LineReader, ReportsWhereDataAfterTheEndMarkStarts) {
    const std::string bytes = "one\ntwo\r\nthr\x1A" "ee\n";
    StringSource source(bytes);
    LineReader reader(source, 4);
    for (std::string line; reader.nextWhole(line); line.clear()) {}
    ASSERT_EQ(reader.failure().kind, ReadFailure::DataAfterEndMark);
    // The offset is that of the 0x1A itself: "one\n" takes 0 to 3, "two\r\n" 4 to 8, "thr" 9 to
    // 11. It lies in the third line, counted from one.
    EXPECT_EQ(reader.failure().offset, 12u);
    StringSource again(bytes);
    EXPECT_EQ(lineAtOffset(again, reader.failure().offset), 3u);
}

// Small buffers put every line end, CR LF pair and 0x1A across a refill.
INSTANTIATE_TEST_SUITE_P(Lines, LineReaderTest,
                         testing::Combine(testing::ValuesIn(kLinesCases), testing::Values(1, 2, 3, 7, 65536)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Buffer" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(LineWriter, EndsEveryLineWithCrLf) {
    StringSink sink;
    LineWriter writer(sink, 4);
    // A CR at the end of the text is not merged into the line end: "b\r" comes out as "b\r\r\n".
    for (const char* line : {"a", "", "long line over the buffer", "b\r"}) writer.line(line);
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(sink.text(), "a\r\n\r\nlong line over the buffer\r\nb\r\r\n");
}

class FailingSink : public ByteSink {
public:
    bool write(const char*, std::size_t) override { return false; }
};

TEST(LineWriter, KeepsAWriteError) {
    FailingSink sink;
    LineWriter writer(sink, 4);
    // These 20 bytes don't fit the buffer of 4, so the failed write shows in ok() before any
    // flush.
    writer.line("more than four bytes");
    EXPECT_FALSE(writer.ok());
    writer.line("x");
    EXPECT_FALSE(writer.flush());
}

#ifdef _WIN32
// The reader must see what the Windows C runtime's text mode sees in the same bytes.
TEST(LineReaderOnWindows, AgreesWithTheCRuntimeTextMode) {
    for (const LinesCase& c : kLinesCases) {
        const char* path = "text_mode_probe.txt";
        {
            // Binary mode keeps the bytes as given, and the inner scope closes the file before it
            // is read back.
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        std::vector<std::string> runtimeLines;
        std::ifstream in(path);  // text mode
        for (std::string line; std::getline(in, line);) runtimeLines.push_back(line);
        // Windows would refuse to remove a file that is still open.
        in.close();
        std::remove(path);
        EXPECT_EQ(readAll(c.bytes, 65536), runtimeLines) << c.name;
    }
}
#endif

}  // namespace
}  // namespace changer::lines_test
