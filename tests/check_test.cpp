/*
 * Runs the add-on check over a fixture folder that a table row has altered, and compares the
 * formatted problems and notes with the row's expected lines, in order. A row's function edits the
 * folder and hands back numbers, which then fill the "{1}"-style tokens in its expected text. Both
 * tables feed one parameterised test, which also compares a snapshot of the folder from before and
 * after the check, and holds the check against a trial install of each tool. Separate tests cover
 * the summary text, the exit status beside a note and, on Windows, a settings file held open.
 * Expected texts draw markers and lengths from the tool tables where they can, so a change in a
 * table moves the fixture and the expectation together.
 */
#include "check.h"
#include "files.h"
#include "fixture.h"
#include "lastchange.h"
#include "install.h"
#include "parts.h"
#include "rims.h"
#include "run_in.h"
#include "tools.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

namespace changer::check_test {
namespace {

using testing_support::AddonFolder;
using testing_support::bitmapFile;
using testing_support::BitmapShape;
using testing_support::crlf;
using testing_support::fixtureBlock;
using testing_support::utf16Le;

// Built from the whole tool table, so a tool added there is checked here and also goes through the
// trial installs at the end of the parameterised test.
const Addon kAddon = {{kAllTools.begin(), kAllTools.end()}};

// Finds a block by way of its group: a block holds only an index into `groups`, and the key stands
// there. The first match wins, and the reference points into the tool's own table, so the tool
// must outlive it.
const BlockSpec& blockOf(const Tool& tool, const char* key) {
    for (const BlockSpec& block : tool.spliced.blocks)
        if (std::string(tool.groups[block.group].key) == key) return block;
    // A key that no block has is a mistake in the test itself. Several constants below call this
    // while the program starts, so a wrong key there ends the run before a test begins.
    throw std::logic_error(key);
}

// Line numbers that "{1}", "{2}", ... in a case's expected lines stand for, found where the
// case put them so the cases do not depend on the fixture's layout.
using LineNumbers = std::vector<std::size_t>;
using Break = std::function<LineNumbers(AddonFolder&)>;

// One row of a table: how to alter a complete fixture, and the full output the check must then
// give.
struct Case {
    const char* name;
    // Called after the add-on and its pictures are written and before the snapshot, so its own
    // edits do not count as changes made by the check.
    Break breakFixture;
    // Whole lines in the order the check reports them; one too many, one too few or a swap fails
    // the case. Tokens are filled from what `breakFixture` returned.
    std::vector<std::string> expected;
    // Compared as written: tokens are not filled here, so a note has to spell out its line
    // numbers. The default lets a row without notes leave the field out.
    std::vector<std::string> notes = {};
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// For a row that leaves the fixture whole. It returns no numbers, so such a row's expected text
// must not hold a token.
Break nothing() {
    return [](AddonFolder&) { return LineNumbers{}; };
}

// The name is captured by value, because the returned function runs long after this call's
// argument is gone: the tables are built at start-up, the cases run later.
Break removeFile(std::string file) {
    return [=](AddonFolder& folder) {
        folder.remove(file);
        return LineNumbers{};
    };
}

// `bytes` is a std::string so that it can carry zero bytes, as the picture rows need; a plain C
// string would end at the first one.
Break writeFile(std::string file, std::string bytes) {
    return [=](AddonFolder& folder) {
        folder.write(file, bytes);
        return LineNumbers{};
    };
}

// The fixture's main settings file as lines (it is written with LF), edited and written back.
Break editSettings(std::function<LineNumbers(std::vector<std::string>&)> edit) {
    // The edit works on the lines in place and must return numbers that fit the text as it leaves
    // it, since that is the text the check reads. Running it needs the settings file to be there.
    return [=](AddonFolder& folder) {
        std::vector<std::string> lines;
        const std::string text = *folder.read(kMainSettings);
        // Splits at LF alone, so a CR stays part of its line. Text after the last LF would be
        // dropped: "a\nb\n" gives "a" and "b", but "a\nb" gives just "a".
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        // Must come before the lines are joined again; each line then gets its LF back, including
        // one the edit added.
        const LineNumbers numbers = edit(lines);
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        folder.write(kMainSettings, out);
        return numbers;
    };
}

// An exact match, first occurrence, counted from 0. A line that is not there gives lines.size(),
// which is no valid index, so callers that index with the result need the line to be present.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Where line `index` (from 0) starts in the LF file of `lines`.
std::size_t offsetOf(const std::vector<std::string>& lines, std::size_t index) {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < index; ++i) offset += lines[i].size() + 1;
    return offset;
}

// Moves `block` to the end of the file, where cutting the file or a 0x1A in or before it leaves
// every other block whole, whichever tools' blocks follow it in the fixture; its marker's index.
std::size_t moveToTheEnd(std::vector<std::string>& lines, const BlockSpec& block) {
    // `block.length` counts the marker line too. The lines are copied before the erase, which
    // invalidates `marker` and shifts what follows.
    const auto marker = lines.begin() + static_cast<std::ptrdiff_t>(indexOf(lines, block.marker));
    const std::vector<std::string> moved(marker, marker + static_cast<std::ptrdiff_t>(block.length));
    lines.erase(marker, marker + static_cast<std::ptrdiff_t>(block.length));
    lines.insert(lines.end(), moved.begin(), moved.end());
    // The move leaves the number of lines as it was, so the block starts its own length before the
    // end: in a file of 100 lines, a block of 10 now has its marker at index 90.
    return lines.size() - block.length;
}

// A line "\x1A" before line `index`: the 0x1A's line (from 1) and offset.
LineNumbers insertEndMark(std::vector<std::string>& lines, std::size_t index) {
    // Lines from `index` on move down by one, so a number for a later line has to be taken after
    // this. The offset is not disturbed by the insertion, because it sums only the lines before
    // `index`.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), "\x1A");
    return {index + 1, offsetOf(lines, index)};
}

// A picture's bytes with a little-endian field overwritten.
std::string patched(std::string bytes, std::size_t offset, std::uint32_t value, int size = 4) {
    // Writes the low byte first, `size` bytes in all: -4 cast to 32 bits becomes FC FF FF FF, and
    // 7 with size 2 becomes 07 00. The range must lie inside `bytes`; the length never changes, so
    // the rest of the picture stays valid.
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The marker as the tool's table has it; the near-miss rows are measured against this exact text.
const std::string kWing = blockOf(kPartsChanger, "top-wing").marker;
const std::string kMudflap = blockOf(kPartsChanger, "mudflap").marker;
// A reference to the table's own entry, because the cut-short rows need the block's length as well
// as its marker.
const BlockSpec& kSnowBlock = blockOf(kTyreChanger, "snow");
const std::string kSnow = kSnowBlock.marker;
// What check says of the snow block cut `lines` lines after its marker.
std::string snowCutShort(std::size_t lines) {
    // `lines` includes the marker itself. Keeping marker + 10 lines of the file leaves the marker
    // and nine lines after it, so the message must say the file ends length - 10 lines short.
    return "the block of \"" + kSnow + "\" needs " + std::to_string(kSnowBlock.length) + " lines; the file ends " +
           std::to_string(kSnowBlock.length - lines) + " lines short";
}
// The block that hosts the stray wing marker in MarkerOnlyInsideAnotherBlock. It is whichever
// block the table lists first, and its label is looked up through its group in the same way.
const std::string kFirst = kPartsChanger.spliced.blocks[0].marker;
const std::string kFirstLabel = kPartsChanger.groups[kPartsChanger.spliced.blocks[0].group].label;
// Shared by the rows that take the wing's exact marker away. It has no line number, since the
// complaint is about the file as a whole; a near miss adds a second line that does have one.
const std::string kMissingWing =
    "Zarn_KMRB_XRT.ini: has no line \"" + kWing + "\" for the Top Wing block (parts top-wing)";

// The marker line of the wing replaced by `line`.
Break wingMarkerIs(std::string line) {
    // Swaps one line for another, so the rest of the block and the numbering of the file stay as
    // they were. The result is the line counted from 1, as messages give it, while the index
    // counts from 0.
    return editSettings([=](auto& lines) {
        const std::size_t at = indexOf(lines, kWing);
        lines[at] = line;
        return LineNumbers{at + 1};
    });
}
const char* const kWingSnippet = "ini\\wing\\on\\on.txt";
const char* const kWingPicture = "ini\\wing\\on.bmp";

std::string wingSnippet(std::size_t from, std::size_t to) {
    const auto block = fixtureBlock(blockOf(kPartsChanger, "top-wing"), "ON");
    return crlf({block.begin() + from, block.begin() + to});
}

// Rows on pictures rest on sums worth redoing when a shape changes. Three 24-bit pixels take 9
// bytes, padded to 12; two rows need 24 from offset 54, so 78 bytes, and the row keeps 14 + 40 +
// 23 = 77. With the data offset set to 60, 36 bytes of rows would end at 96, past the file's 90.
const Case kCases[] = {
    {"CompleteAddonHasNoProblems", nothing(), {}},

    // The main settings file.
    {"MissingSettingsFileIsOneProblem", removeFile(kMainSettings), {"Zarn_KMRB_XRT.ini: not found"}},
    {"MarkerIsMatchedExactly",
     editSettings([](auto& lines) {
         // Taken before the dash is dropped, since the search is exact and would no longer find
         // the line afterwards.
         const std::size_t at = indexOf(lines, kWing);
         lines[at].pop_back();
         return LineNumbers{at + 1};
     }),
     {kMissingWing, "Zarn_KMRB_XRT.ini:{1}: \"" + kWing.substr(0, kWing.size() - 1) + "\" is not the marker line of the Top Wing block: it "
                    "differs by a missing \"-\"; did you mean \"" + kWing + "\"?"}},
    {"MarkerTwiceNamesEachLine",
     editSettings([](auto& lines) {
         // Both numbers are taken before the copy is appended: with N lines in the file, the
         // copy's marker becomes line N + 1. After the loop, lines.size() would point past the
         // copy's end.
         const std::size_t first = indexOf(lines, kWing) + 1, second = lines.size() + 1;
         for (const auto& line : fixtureBlock(blockOf(kPartsChanger, "top-wing"), "copy")) lines.push_back(line);
         return LineNumbers{first, second};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: \"-------------Wing---------------\" occurs 2 times, at lines {1} and {2}; an install "
      "replaces the block at each"}},
    {"BlockRunsPastTheEnd",
     editSettings([](auto& lines) {
         // The block has to be last here, or shortening the file would also cut the blocks behind
         // it and bring more problems than the one expected.
         const std::size_t marker = moveToTheEnd(lines, kSnowBlock);
         lines.resize(marker + 10);
         return LineNumbers{marker + 1};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: " + snowCutShort(10)}},
    {"EndOfFileByteInsideABlockCutsItShort",
     editSettings([](auto& lines) {
         const std::size_t marker = moveToTheEnd(lines, kSnowBlock);
         // The mark goes in after 20 lines of the block, marker included, which is why the
         // expected text counts 20 lines as present.
         LineNumbers numbers = insertEndMark(lines, marker + 20);
         // Becomes "{3}", after the mark's line and offset. The block's marker stands above the
         // inserted line, so its index still holds.
         numbers.push_back(marker + 1);
         return numbers;
     }),
     {"Zarn_KMRB_XRT.ini:{1}: has data after an end-of-file mark (byte 0x1A at offset {2}); the install would "
      "lose it: remove the 0x1A, or what follows it",
      "Zarn_KMRB_XRT.ini:{3}: " + snowCutShort(20)}},
    {"EndOfFileByteHidesTheMarkersAfterIt",
     editSettings([](auto& lines) { return insertEndMark(lines, moveToTheEnd(lines, kSnowBlock)); }),
     {"Zarn_KMRB_XRT.ini:{1}: has data after an end-of-file mark (byte 0x1A at offset {2}); the install would "
      "lose it: remove the 0x1A, or what follows it",
      "Zarn_KMRB_XRT.ini: has no line \"" + kSnow +
          "\" for the Choose Snow Rim block (rims snow); the lines after the 0x1A on line {1} are not read"}},
    {"EndMarksAtTheEndAreFine",
     [](AddonFolder& folder) {
         // Nothing but further 0x1A bytes follows the first one, so there is no data to lose. In
         // the variant row below, "a\r\n\x1A\r\n" does count as a problem, because a line end
         // comes after the mark.
         folder.write(kMainSettings, *folder.read(kMainSettings) + "\x1A\x1A");
         return LineNumbers{};
     },
     {}},
    // Lines that miss a marker: the install would not see the block.
    {"MarkerWithABlankAfterItIsANearMiss", wingMarkerIs(kWing + " "),
     {kMissingWing, "Zarn_KMRB_XRT.ini:{1}: \"" + kWing + " \" is not the marker line of the Top Wing block: it "
                    "differs by blanks; did you mean \"" + kWing + "\"?"}},
    // The file has LF ends: one CR before the LF belongs to the line end, a second one to the line.
    {"MarkerWithAnExtraCarriageReturnIsANearMiss", wingMarkerIs(kWing + "\r\r"),
     {kMissingWing, "Zarn_KMRB_XRT.ini:{1}: \"" + kWing + "\\r\" is not the marker line of the Top Wing block: it "
                    "differs by an extra CR; did you mean \"" + kWing + "\"?"}},
    {"MarkerInOtherCaseIsANearMiss", wingMarkerIs("\t-------------WING---------------"),
     {kMissingWing, "Zarn_KMRB_XRT.ini:{1}: \"\\t-------------WING---------------\" is not the marker line of the "
                    "Top Wing block: it differs by blanks and case; did you mean \"" + kWing + "\"?"}},
    // The wing's row comes after the mudflap's in the check order.
    {"BlockPassedOverByTheCheckOrderNamesBoth",
     editSettings([](auto& lines) {
         // Puts the mudflap block straight behind the wing block, with no line between them; that
         // adjacency is what the case is about.
         const std::size_t length = blockOf(kPartsChanger, "mudflap").length;
         const auto mudflap = lines.begin() + static_cast<std::ptrdiff_t>(indexOf(lines, kMudflap));
         const std::vector<std::string> block(mudflap, mudflap + static_cast<std::ptrdiff_t>(length));
         lines.erase(mudflap, mudflap + static_cast<std::ptrdiff_t>(length));
         const std::size_t after = indexOf(lines, kWing) + blockOf(kPartsChanger, "top-wing").length;
         lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), block.begin(), block.end());
         return LineNumbers{after + 1};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: the Mudflap block \"" + kMudflap + "\" directly follows the Top Wing block \"" +
      kWing + "\", which comes later in the check order: it would be kept unchanged; put a line between the two "
      "blocks, or swap them"}},
    {"MarkerOnlyInsideAnotherBlock",
     editSettings([](auto& lines) {
         // The wing's real marker has to go first; otherwise the file would still have one outside
         // any other block, and the install could use it.
         lines[indexOf(lines, kWing)] = "; the wing was here";
         // Two lines below the host block's marker, so inside that block and not on its marker,
         // which must stay intact for the block to be recognised.
         const std::size_t inside = indexOf(lines, kFirst) + 2;
         lines[inside] = kWing;
         return LineNumbers{inside + 1};
     }),
     {"Zarn_KMRB_XRT.ini:{1}: has \"" + kWing + "\" only inside the " + kFirstLabel + " block \"" + kFirst +
      "\", so the Top Wing block cannot be replaced; move it after the end of that block"}},

    // Snippets.
    {"MissingSnippet", removeFile(kWingSnippet), {"ini\\wing\\on\\on.txt: not found"}},
    {"SnippetWithoutItsMarker", writeFile(kWingSnippet, "; no block here\r\n" + wingSnippet(1, 10)),
     {"ini\\wing\\on\\on.txt: no line \"-------------Wing---------------\""}},
    {"SnippetTooShortSaysWhereItsMarkerIs", writeFile(kWingSnippet, "; one\n; two\n" + wingSnippet(0, 7)),
     {"ini\\wing\\on\\on.txt:3: only 7 lines from \"-------------Wing---------------\" on; the block needs 10"}},
    {"SnippetWithDataAfterEndOfFileByte", writeFile(kWingSnippet, wingSnippet(0, 4) + "\x1A" + wingSnippet(4, 10)),
     {"ini\\wing\\on\\on.txt:5: has data after an end-of-file mark (byte 0x1A at offset 151); the install would "
      "lose it: remove the 0x1A, or what follows it",
      "ini\\wing\\on\\on.txt:1: only 4 lines from \"-------------Wing---------------\" on; the block needs 10"}},
    {"LoneCarriageReturnEndsNoLine", writeFile(kWingSnippet, kWing + "\r\nWing.a\rWing.b\rWing.c\r\n"),
     {"ini\\wing\\on\\on.txt:1: only 2 lines from \"-------------Wing---------------\" on; the block needs 10"}},
    {"SnippetWithCrLfIsFine", writeFile(kWingSnippet, wingSnippet(0, 10)), {}},

    // The secondary settings file and its variants.
    // The install makes a missing secondary settings file from its variant.
    {"MissingSecondarySettingsIsFine", removeFile(kSecondarySettings), {}},
    {"MissingVariant", removeFile(kPartsChanger.wholeFile->variants[3].file),
     {"ini\\settingschange\\LightsONBumperLightsON\\Zarn_KMRB_XRT_settings.ini: not found"}},
    {"VariantWithDataAfterEndOfFileByte", writeFile(kPartsChanger.wholeFile->variants[3].file, "a\r\n\x1A\r\n"),
     {"ini\\settingschange\\LightsONBumperLightsON\\Zarn_KMRB_XRT_settings.ini:2: has data after an end-of-file "
      "mark (byte 0x1A at offset 3); the install would lose it: remove the 0x1A, or what follows it"}},

    // Pictures.
    {"PictureSharedByGroupsIsReportedOnce", removeFile("ini\\choose.bmp"), {"ini\\choose.bmp: not found"}},
    {"NotABitmap", writeFile(kWingPicture, "; no picture" + std::string(100, '\0')),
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

// Written as bytes in front of a line, so the line no longer equals the marker although an editor
// shows the two alike.
const std::string kUtf8Bom = "\xEF\xBB\xBF";
// Follows a file name directly, with no line number, because the complaint is about the file's
// encoding as a whole.
const std::string kUtf16 = ": is UTF-16 text; save it as ANSI or UTF-8";
const std::string kSaveWithoutBom = "the line starts with a UTF-8 byte-order mark (EF BB BF): save without BOM";
#ifdef _WIN32
// The reason in brackets differs by platform, so the expected text has to differ with it.
const std::string kReadOnly = ": is read-only (the file is marked read-only)";
#else
const std::string kReadOnly = ": is read-only (the file has no write permission)";
#endif
// The same variant as in the rows above, whose expected lines spell out its path; another index
// here would need those texts changed too.
const char* const kVariant = kPartsChanger.wholeFile->variants[3].file;
const std::string kGravel = blockOf(kTyreChanger, "gravel").marker;

// `make` is for a file such as the backup or the last-change record, which has to be put there
// first. The write comes before the marking, because a read-only file could refuse it.
Break makeReadOnly(std::string file, bool make = false) {
    return [=](AddonFolder& folder) {
        if (make) folder.write(file, "old\r\n");
        folder.makeReadOnly(file);
        return LineNumbers{};
    };
}

// Leaves "{1}" open for the number the row's edit returns. `line` must be given the way the
// message shows it, so a tab is passed as a backslash and a "t", not as the tab character.
std::string nearWing(const std::string& line, const std::string& hint) {
    return "Zarn_KMRB_XRT.ini:{1}: \"" + line + "\" is not the marker line of the Top Wing block: " + hint;
}

// `by` is the finished phrase for the difference; where several apply, the row joins them in the
// order the check names them: blanks, characters, case.
std::string didYouMeanWing(const std::string& by) { return "it differs by " + by + "; did you mean \"" + kWing + "\"?"; }

// What check finds beyond the install's splice refusals: the files the install writes, and
// what editors leave (byte-order marks, UTF-16, other picture formats, a typo in a marker).
const Case kFindings[] = {
    // The files an install writes, checked by the install's own code.
    {"ReadOnlySettingsFile", makeReadOnly(kMainSettings), {kMainSettings + kReadOnly}},
    {"ReadOnlyBackup", makeReadOnly(kMainBackup, true), {kMainBackup + kReadOnly}},
    {"ReadOnlySecondarySettings", makeReadOnly(kSecondarySettings), {kSecondarySettings + kReadOnly}},
    {"ReadOnlyLastChangeRecord", makeReadOnly(kLastChangeFile, true), {kLastChangeFile + kReadOnly}},
#ifndef _WIN32
    {"LastChangeRecordIsALink",
     [](AddonFolder& folder) {
         // The target exists, so the link is not a dangling one: the check has to object to the
         // link itself.
         folder.write("elsewhere.txt", "");
         std::filesystem::create_symlink("elsewhere.txt", kLastChangeFile);
         return LineNumbers{};
     },
     {std::string(kLastChangeFile) + ": cannot be written (it is a link; this program keeps a file of its own here)"}},
    {"BackupLinkedToASnippet",
     [](AddonFolder&) {
         // Writing the backup through this link would overwrite a snippet that the add-on needs,
         // so the check must compare the files behind the names and not the names alone.
         std::filesystem::create_symlink(testing_support::hostFile("ini\\wing\\off\\off.txt"), kMainBackup);
         return LineNumbers{};
     },
     {"Zarn_KMRB_XRT-ini.bak: cannot be written (it is the same file as ini\\wing\\off\\off.txt, through a link)"}},
#endif

    // UTF-16 text: once a file, not a missing marker for each of its blocks.
    {"Utf16SettingsFileIsOneProblem",
     [](AddonFolder& folder) {
         folder.write(kMainSettings, utf16Le(*folder.read(kMainSettings)));
         return LineNumbers{};
     },
     {kMainSettings + kUtf16}},
    {"Utf16BigEndianSnippet", writeFile(kWingSnippet, "\xFE\xFF" + wingSnippet(0, 10)), {kWingSnippet + kUtf16}},
    {"Utf16Variant", writeFile(kVariant, utf16Le("variant=13\r\n")), {kVariant + kUtf16}},
    // The install only backs the secondary settings file up.
    {"Utf16SecondarySettingsIsFine", writeFile(kSecondarySettings, utf16Le("secondary=original\r\n")), {}},

    // A UTF-8 byte-order mark hides the marker line it stands before.
    {"Utf8BomBeforeASnippetsMarker", writeFile(kWingSnippet, kUtf8Bom + wingSnippet(0, 10)),
     {"ini\\wing\\on\\on.txt:1: no line \"" + kWing + "\": " + kSaveWithoutBom}},
    {"Utf8BomBeforeTheSettingsFilesMarker",
     editSettings([](auto& lines) {
         // Removes the ordinary marker, so the only candidate left is the one behind the
         // byte-order mark. The row therefore expects two problems: the missing marker and the
         // near miss.
         lines[indexOf(lines, kWing)] = "; the wing was here";
         // Put at the very top, where a byte-order mark belongs, hence the fixed line number 1.
         lines.insert(lines.begin(), kUtf8Bom + kWing);
         return LineNumbers{1};
     }),
     {kMissingWing, nearWing(kWing, kSaveWithoutBom)}},
    {"Utf8BomBeforeAnOrdinaryLineIsFine",
     editSettings([](auto& lines) {
         // The counterpart to the row above: the first line is no marker, so the three extra bytes
         // hide nothing and must not be reported.
         lines[0] = kUtf8Bom + lines[0];
         return LineNumbers{};
     }),
     {}},

    // A marker a character or two off (the missing one is in MarkerIsMatchedExactly).
    {"MarkerWithACharacterAddedIsANearMiss", wingMarkerIs("-------------Wings---------------"),
     {kMissingWing, nearWing("-------------Wings---------------", didYouMeanWing("an added \"s\""))}},
    {"MarkerWithACharacterChangedIsANearMiss", wingMarkerIs("-------------W1ng---------------"),
     {kMissingWing, nearWing("-------------W1ng---------------", didYouMeanWing("\"1\" in place of \"i\""))}},
    {"LongMarkerTwoCharactersOffIsANearMiss", wingMarkerIs("-----------Wing---------------"),
     {kMissingWing, nearWing("-----------Wing---------------", didYouMeanWing("2 characters"))}},
    {"MarkerOffByBlanksACharacterAndCase", wingMarkerIs("\t-------------WNG---------------"),
     {kMissingWing, nearWing("\\t-------------WNG---------------", didYouMeanWing("blanks, a missing \"i\" and case"))}},
    {"MarkerThreeCharactersOffIsNoNearMiss", wingMarkerIs("----------Wing---------------"), {kMissingWing}},
    // As near to the snow rim's marker, which the file has, as to the gravel rim's.
    {"LineAsNearToAnotherMarkerIsNoNearMiss",
     editSettings([](auto& lines) {
         lines[indexOf(lines, kGravel)] = "----------------harvafelni----------------";
         return LineNumbers{};
     }),
     {"Zarn_KMRB_XRT.ini: has no line \"" + kGravel + "\" for the Choose Gravel Rim block (rims gravel)"}},

    // Pictures saved in another format under the .bmp name, or too large for their panel.
    {"PngUnderABmpName", writeFile(kWingPicture, "\x89PNG\r\n\x1A\n" + std::string(100, '\0')),
     {"ini\\wing\\on.bmp: is a PNG picture: save it as a 24-bit BMP"}},
    {"JpegUnderABmpName", writeFile(kWingPicture, "\xFF\xD8\xFF\xE0" + std::string(100, '\0')),
     {"ini\\wing\\on.bmp: is a JPEG picture: save it as a 24-bit BMP"}},
    {"GifUnderABmpName", writeFile(kWingPicture, "GIF89a" + std::string(100, '\0')),
     {"ini\\wing\\on.bmp: is a GIF picture: save it as a 24-bit BMP"}},
    {"PictureWiderThanItsPanel", writeFile(kWingPicture, bitmapFile({320, 300})),
     {"ini\\wing\\on.bmp: 320 by 300 pixels, larger than its 160 by 300 panel: the window would draw it over "
      "other controls; make it at most 160 by 300"}},
    {"TopDownPictureTallerThanItsPanel", writeFile(kWingPicture, bitmapFile({160, -301})),
     {"ini\\wing\\on.bmp: 160 by 301 pixels, larger than its 160 by 300 panel: the window would draw it over "
      "other controls; make it at most 160 by 300"}},
    {"PictureAsLargeAsItsPanelIsFine", writeFile(kWingPicture, bitmapFile({160, 300})), {}},

    // Snippet lines the install never reaches: a note, not a problem.
    {"SnippetLinesPastItsBlockAreANote", writeFile(kWingSnippet, wingSnippet(0, 10) + "Wing.x=1\r\n\r\nWing.y=2\r\n"),
     {},
     {"ini\\wing\\on\\on.txt:11: lines 11 to 13 follow the block of \"" + kWing +
      "\": an install never copies them"}},
    {"BlankLinesPastTheBlockAreNoNote", writeFile(kWingSnippet, wingSnippet(0, 10) + "\r\n \r\n"), {}},
};

std::string withLineNumbers(std::string text, const LineNumbers& numbers) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string token = "{" + std::to_string(i + 1) + "}";
        // Replaces every occurrence, as a line may name the same number twice. The search restarts
        // from the front and still ends, because the digits put in can never form a token again.
        for (std::size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, token.size(), std::to_string(numbers[i]));
    }
    return text;
}

class CheckAddon : public testing::TestWithParam<Case> {};

// The order matters: fixture, then the row's edit, then the snapshot, then the check. A snapshot
// taken any earlier would blame the check for the row's own edit.
TEST_P(CheckAddon, ReportsEachProblemOnceAndWritesNothing) {
    const Case& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    const LineNumbers numbers = c.breakFixture(folder);
    const auto before = folder.snapshot();

    const CheckResult result = checkAddon(kAddon);

    std::vector<std::string> problems, expected, notes;
    for (const CheckProblem& problem : result.problems) problems.push_back(formatProblem(problem));
    for (const std::string& line : c.expected) expected.push_back(withLineNumbers(line, numbers));
    // Compares whole lists, so a problem reported twice or an unexpected follow-on problem fails
    // the case as surely as a missing one.
    EXPECT_EQ(problems, expected);
    for (const CheckProblem& note : result.notes) notes.push_back(formatProblem(note));
    EXPECT_EQ(notes, c.notes);
    // Done before the trial installs below, so a difference here can come only from the check.
    EXPECT_EQ(folder.snapshot(), before);

    // Whatever the install refuses in the files it reads line by line or writes, check names
    // at the same line, in the install's words (followed by a hint).
    InstallOptions dryRun;
    dryRun.dryRun = true;
    for (const Tool* tool : kAddon.tools) {
        // One choice for each group, as install reads them through a bare pointer: the vector's
        // length must match the number of groups. Each choice is 1, so just the refusals that this
        // selection leads to are compared.
        const std::vector<int> first(tool->groups.size(), 1);
        // The loop may run over a member of the returned report, because binding that member keeps
        // the whole temporary alive until the loop ends.
        for (const Problem& refusal : install(*tool, first.data(), dryRun).problems) {
            if (refusal.fault == Fault::NotFound || refusal.fault == Fault::SnippetEnded)
                continue;  // check says these in words of its own, with line numbers
            // Goes through the same formatter as the check's problems, so file, line and wording
            // can be compared as one text.
            const std::string said = formatProblem({refusal.file, refusal.line, refusal.message});
            // Searching backwards from position 0 tests for a prefix. Plain equality would fail
            // wherever the check adds its hint after the install's words.
            EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                                    [&](const std::string& problem) { return problem.rfind(said, 0) == 0; }))
                << "the install says " << said;
        }
    }
}

// The row's name becomes part of the test's name, so it must be unique within its table and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Changer, CheckAddon, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
// A prefix of its own lets the second table run through the same test body without its names
// clashing with the first table's.
INSTANTIATE_TEST_SUITE_P(Findings, CheckAddon, testing::ValuesIn(kFindings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CheckText, ListsEachProblemThenCountsProblemsAndFiles) {
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    // The fixture holds exactly the files the tables name.
    const std::string files = std::to_string(folder.snapshot().size()) + " files checked\n";
    // The count is taken once, from the complete fixture, and reused below after files are
    // removed: a file that is named but not there still counts as checked.
    EXPECT_EQ(checkText(checkAddon(kAddon)), "no problems, " + files);

    folder.remove(kWingSnippet);
    EXPECT_EQ(checkText(checkAddon(kAddon)), "ini\\wing\\on\\on.txt: not found\n1 problem, " + files);

    // The wing's OFF option shows on.bmp, so it comes first.
    folder.remove(kWingPicture);
    // The order is that of the check's walk through the options, not that in which the files were
    // removed, and the noun turns plural at two.
    EXPECT_EQ(checkText(checkAddon(kAddon)),
              "ini\\wing\\on.bmp: not found\nini\\wing\\on\\on.txt: not found\n2 problems, " + files);
}

// A note is information only: it appears in the text and in the totals, but the run still ends
// with status 0.
TEST(CheckText, NotesFollowTheProblemsAndLeaveTheExitStatus) {
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    const std::string files = std::to_string(folder.snapshot().size()) + " files checked\n";
    const std::string note = "ini\\wing\\on\\on.txt:11: note: line 11 follows the block of \"" + kWing +
                             "\": an install never copies it\n";
    folder.write(kWingSnippet, wingSnippet(0, 10) + "Wing.x=1\r\n");
    EXPECT_EQ(checkText(checkAddon(kAddon)), note + "no problems, 1 note, " + files);
    std::FILE* out = testing_support::scratchFile();
    // Stops the test here on failure, since the stream is used and closed below.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(runCheck(kAddon, false, out), 0);
    std::fclose(out);

    folder.remove(kWingPicture);
    // With a real problem beside it, the note keeps its place after the problem and its own count
    // in the last line.
    EXPECT_EQ(checkText(checkAddon(kAddon)), "ini\\wing\\on.bmp: not found\n" + note + "1 problem, 1 note, " + files);
}

#ifdef _WIN32
// Like an editor that keeps the settings file open without letting it be replaced.
TEST(CheckTargets, ASettingsFileHeldOpenIsInUse) {
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    // Sharing for reading alone lets the check still read the file, while opening it for writing,
    // renaming or deleting is denied. The name is relative, so the current folder must be the
    // fixture's.
    const HANDLE holder = CreateFileA(kMainSettings, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Shortens the wait for a locked file, which here never becomes free while the check runs. The
    // setting outlasts this test, so it is put back below.
    setLockRetryBudget(std::chrono::milliseconds(100));
    const CheckResult result = checkAddon(kAddon);
    // Released, and the wait restored, before the assertions: a failing ASSERT leaves the function
    // at once and would otherwise keep the file locked and the short wait in force for later
    // tests.
    CloseHandle(holder);
    setLockRetryBudget(std::chrono::milliseconds(2000));

    // Has to stop the test when it fails, because the next lines read the first problem.
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].file, kMainSettings);
    // Tests just the start of the message, so words that follow it do not matter.
    EXPECT_EQ(result.problems[0].message.rfind("is in use by another program", 0), 0u) << result.problems[0].message;
}
#endif

}  // namespace
}  // namespace changer::check_test
