#include "lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <cstdio>
#include <fstream>
#endif

namespace changer {
namespace {

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    bool lastHadEnd;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> readAll(const std::string& bytes, std::size_t bufferSize, bool* lastHadEnd = nullptr) {
    StringSource source(bytes);
    LineReader reader(source, bufferSize);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    if (lastHadEnd) *lastHadEnd = reader.lastLineHadEnd();
    return lines;
}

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
    {"CtrlZEndsTheInput", "a\nb\x1A" "c\nd\n", {"a", "b"}, false},
    {"CtrlZAtLineStartEndsAfterTheLineEnd", "a\n\x1A" "b\n", {"a"}, true},
    {"CtrlZFirstGivesNothing", "\x1A" "a\n", {}, true},
    {"OtherBytesPassUnchanged", std::string("\0\x01\xff\t \xc3\xa9\n", 8), {std::string("\0\x01\xff\t \xc3\xa9", 7)}, true},
    {"LongLineIsNotCut", std::string(200000, 'x') + "\r\n" + "y", {std::string(200000, 'x'), "y"}, false},
};

class LineReaderTest : public testing::TestWithParam<std::tuple<LinesCase, std::size_t>> {};

TEST_P(LineReaderTest, GivesTheLinesOfTheModel) {
    const auto& [c, bufferSize] = GetParam();
    bool lastHadEnd = false;
    EXPECT_EQ(readAll(c.bytes, bufferSize, &lastHadEnd), c.lines);
    EXPECT_EQ(lastHadEnd, c.lastHadEnd);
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
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        std::vector<std::string> runtimeLines;
        std::ifstream in(path);  // text mode
        for (std::string line; std::getline(in, line);) runtimeLines.push_back(line);
        in.close();
        std::remove(path);
        EXPECT_EQ(readAll(c.bytes, 65536), runtimeLines) << c.name;
    }
}
#endif

}  // namespace
}  // namespace changer
