#include "check.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace changer {
namespace {

using testing_support::AddonFolder;
using testing_support::bitmapFile;
using testing_support::BitmapShape;
using testing_support::crlf;
using testing_support::fixtureBlock;

const Addon kAddon = {{&kPartsChanger, &kTyreChanger}};

const BlockSpec& blockOf(const Tool& tool, const char* key) {
    for (const BlockSpec& block : tool.spliced.blocks)
        if (std::string(tool.groups[block.group].key) == key) return block;
    throw std::logic_error(key);
}

// Line numbers that "{1}", "{2}", ... in a case's expected lines stand for, found where the
// case put them so the cases do not depend on the fixture's layout.
using LineNumbers = std::vector<std::size_t>;
using Break = std::function<LineNumbers(AddonFolder&)>;

struct Case {
    const char* name;
    Break breakFixture;
    std::vector<std::string> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Break nothing() {
    return [](AddonFolder&) { return LineNumbers{}; };
}

Break removeFile(std::string file) {
    return [=](AddonFolder& folder) {
        folder.remove(file);
        return LineNumbers{};
    };
}

Break writeFile(std::string file, std::string bytes) {
    return [=](AddonFolder& folder) {
        folder.write(file, bytes);
        return LineNumbers{};
    };
}

// The fixture's main settings file as lines (it is written with LF), edited and written back.
Break editSettings(std::function<LineNumbers(std::vector<std::string>&)> edit) {
    return [=](AddonFolder& folder) {
        std::vector<std::string> lines;
        const std::string text = *folder.read(kMainSettings);
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        const LineNumbers numbers = edit(lines);
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        folder.write(kMainSettings, out);
        return numbers;
    };
}

std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// A picture's bytes with a little-endian field overwritten.
std::string patched(std::string bytes, std::size_t offset, std::uint32_t value, int size = 4) {
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

const std::string kWing = blockOf(kPartsChanger, "top-wing").marker;
const std::string kSnow = blockOf(kTyreChanger, "snow").marker;
const char* const kWingSnippet = "ini\\wing\\on\\on.txt";
const char* const kWingPicture = "ini\\wing\\on.bmp";

std::string wingSnippet(std::size_t from, std::size_t to) {
    const auto block = fixtureBlock(blockOf(kPartsChanger, "top-wing"), "ON");
    return crlf({block.begin() + from, block.begin() + to});
}

const Case kCases[] = {
    {"CompleteAddonHasNoProblems", nothing(), {}},

    // The main settings file.
    {"MissingSettingsFileIsOneProblem", removeFile(kMainSettings), {"Zarn_KMRB_XRT.ini: not found"}},
    {"MarkerIsMatchedExactly",
     editSettings([](auto& lines) {
         lines[indexOf(lines, kWing)].pop_back();
         return LineNumbers{};
     }),
     {"Zarn_KMRB_XRT.ini: no line \"-------------Wing---------------\" for parts top-wing"}},
    {"MarkerTwiceNamesEachLine",
     editSettings([](auto& lines) {
         const std::size_t first = indexOf(lines, kWing) + 1, second = lines.size() + 1;
         for (const auto& line : fixtureBlock(blockOf(kPartsChanger, "top-wing"), "copy")) lines.push_back(line);
         return LineNumbers{first, second};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: \"-------------Wing---------------\" occurs 2 times, at lines {1} and {2}"}},
    {"BlockRunsPastTheEnd",
     editSettings([](auto& lines) {
         const std::size_t marker = indexOf(lines, kSnow);
         lines.resize(marker + 10);
         return LineNumbers{marker + 1};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: the block of \"----------------havasfelni----------------\" needs 54 lines; "
      "the file ends 44 lines short"}},
    {"EndOfFileByteEndsTheSettings",
     editSettings([](auto& lines) {
         const std::size_t marker = indexOf(lines, kSnow);
         lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(marker) + 20, "\x1A");
         return LineNumbers{marker + 1};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: the block of \"----------------havasfelni----------------\" needs 54 lines; "
      "the file ends 34 lines short"}},

    // Snippets.
    {"MissingSnippet", removeFile(kWingSnippet), {"ini\\wing\\on\\on.txt: not found"}},
    {"SnippetWithoutItsMarker", writeFile(kWingSnippet, "; no block here\r\n" + wingSnippet(1, 10)),
     {"ini\\wing\\on\\on.txt: no line \"-------------Wing---------------\""}},
    {"SnippetTooShortSaysWhereItsMarkerIs", writeFile(kWingSnippet, "; one\n; two\n" + wingSnippet(0, 7)),
     {"ini\\wing\\on\\on.txt:3: only 7 lines from \"-------------Wing---------------\" on; the block needs 10"}},
    {"SnippetEndsAtEndOfFileByte", writeFile(kWingSnippet, wingSnippet(0, 4) + "\x1A" + wingSnippet(4, 10)),
     {"ini\\wing\\on\\on.txt:1: only 4 lines from \"-------------Wing---------------\" on; the block needs 10"}},
    {"LoneCarriageReturnEndsNoLine", writeFile(kWingSnippet, kWing + "\r\nWing.a\rWing.b\rWing.c\r\n"),
     {"ini\\wing\\on\\on.txt:1: only 2 lines from \"-------------Wing---------------\" on; the block needs 10"}},
    {"SnippetWithCrLfIsFine", writeFile(kWingSnippet, wingSnippet(0, 10)), {}},

    // The secondary settings file and its variants.
    // The install makes a missing secondary settings file from its variant.
    {"MissingSecondarySettingsIsFine", removeFile(kSecondarySettings), {}},
    {"MissingVariant", removeFile(kPartsChanger.wholeFile->variants[3].file),
     {"ini\\settingschange\\LightsONBumperLightsON\\Zarn_KMRB_XRT_settings.ini: not found"}},

    // Pictures.
    {"PictureSharedByGroupsIsReportedOnce", removeFile("ini\\choose.bmp"), {"ini\\choose.bmp: not found"}},
    {"NotABitmap", writeFile(kWingPicture, "GIF89a" + std::string(100, '\0')),
     {"ini\\wing\\on.bmp: not a bitmap (it does not start with \"BM\")"}},
    {"CutInItsHeaders", writeFile(kWingPicture, bitmapFile().substr(0, 30)),
     {"ini\\wing\\on.bmp: too short for a bitmap's headers (30 bytes)"}},
    {"UnknownHeaderSize", writeFile(kWingPicture, patched(bitmapFile(), 14, 64)),
     {"ini\\wing\\on.bmp: unsupported header size 64"}},
    {"NegativeWidth", writeFile(kWingPicture, patched(bitmapFile(), 18, static_cast<std::uint32_t>(-4))),
     {"ini\\wing\\on.bmp: width -4, must be at least 1"}},
    {"ZeroHeight", writeFile(kWingPicture, patched(bitmapFile(), 22, 0)), {"ini\\wing\\on.bmp: height 0"}},
    {"TwoPlanes", writeFile(kWingPicture, patched(bitmapFile(), 26, 2, 2)),
     {"ini\\wing\\on.bmp: 2 colour planes, must be 1"}},
    {"OddBitCount", writeFile(kWingPicture, patched(bitmapFile(), 28, 7, 2)),
     {"ini\\wing\\on.bmp: 7 bits a pixel, must be 1, 4, 8, 16, 24 or 32"}},
    {"RunLengthCompression", writeFile(kWingPicture, patched(bitmapFile(), 30, 1)),
     {"ini\\wing\\on.bmp: unsupported compression 1 (BI_RLE8)"}},
    {"BitfieldsNeed16Or32Bits", writeFile(kWingPicture, patched(bitmapFile(), 30, 3)),
     {"ini\\wing\\on.bmp: BI_BITFIELDS with 24 bits a pixel, must be 16 or 32"}},
    // 3 pixels of 24 bits take 9 bytes, padded to 12 a row.
    {"RowsArePaddedToFourBytes", writeFile(kWingPicture, bitmapFile({3, 2}).substr(0, 14 + 40 + 23)),
     {"ini\\wing\\on.bmp: the pixel rows need 24 bytes from offset 54, the file has 77"}},
    {"RowsStartAtTheDataOffset", writeFile(kWingPicture, patched(bitmapFile(), 10, 60)),
     {"ini\\wing\\on.bmp: the pixel rows need 36 bytes from offset 60, the file has 90"}},
    {"TopDownRowsAreFine", writeFile(kWingPicture, bitmapFile({4, -3})), {}},
    {"CoreHeaderIsFine", writeFile(kWingPicture, bitmapFile({4, 3, 24, 0, 12})), {}},
    {"PalettedOneBitIsFine", writeFile(kWingPicture, bitmapFile({5, 3, 1})), {}},
    {"BitfieldsAfterInfoHeaderAreFine", writeFile(kWingPicture, bitmapFile({3, 2, 16, 3, 40})), {}},
    {"V5HeaderIsFine", writeFile(kWingPicture, bitmapFile({4, 3, 32, 3, 124})), {}},
};

std::string withLineNumbers(std::string text, const LineNumbers& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string token = "{" + std::to_string(i + 1) + "}";
        for (std::size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, token.size(), std::to_string(numbers[i]));
    }
    return text;
}

class CheckAddon : public testing::TestWithParam<Case> {};

TEST_P(CheckAddon, ReportsEachProblemOnceAndWritesNothing) {
    const Case& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    const LineNumbers numbers = c.breakFixture(folder);
    const auto before = folder.snapshot();

    const CheckResult result = checkAddon(kAddon);

    std::vector<std::string> problems, expected;
    for (const CheckProblem& problem : result.problems) problems.push_back(formatProblem(problem));
    for (const std::string& line : c.expected) expected.push_back(withLineNumbers(line, numbers));
    EXPECT_EQ(problems, expected);
    EXPECT_EQ(folder.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Changer, CheckAddon, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckText, ListsEachProblemThenCountsProblemsAndFiles) {
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    // The fixture holds exactly the files the tables name.
    const std::string files = std::to_string(folder.snapshot().size()) + " files checked\n";
    EXPECT_EQ(checkText(checkAddon(kAddon)), "no problems, " + files);

    folder.remove(kWingSnippet);
    EXPECT_EQ(checkText(checkAddon(kAddon)), "ini\\wing\\on\\on.txt: not found\n1 problem, " + files);

    // The wing's OFF option shows on.bmp, so it comes first.
    folder.remove(kWingPicture);
    EXPECT_EQ(checkText(checkAddon(kAddon)),
              "ini\\wing\\on.bmp: not found\nini\\wing\\on\\on.txt: not found\n2 problems, " + files);
}

}  // namespace
}  // namespace changer
