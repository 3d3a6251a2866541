// `changer --tool FILE check` holds an author's add-on to what changerwindow, which serves a tool
// file, shows and to what the author wrote: pictures of any size in BMP, PNG or JPEG pass, and a
// block's lines shorter than what its snippets hold is a problem, since an install would then
// copy only part of each option and leave the old block's last lines behind.
#include "fixture.h"
#include "run_in.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <functional>

namespace changer::tool_file_check_test {
namespace {

using testing_support::AddonFolder;
using testing_support::bitmapFile;
using testing_support::fixtureBlock;
using testing_support::runIn;

const BlockSpec& blockNamed(const char* marker) {
    for (const BlockSpec& block : testing_support::soundTool().spliced.blocks)
        if (std::string(block.marker) == marker) return block;
    throw std::logic_error(marker);
}

const char* const kStock = "snd\\engine\\stock.txt";  // fills the engine's two blocks
const char* const kEngine = "; ---- engine ----";
const char* const kExhaust = "; ---- engine exhaust ----";

std::string lines(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& line : list) text += line + "\n";
    return text;
}

std::string block(const char* marker) { return lines(fixtureBlock(blockNamed(marker), "Stock")); }

struct Case {
    const char* name;
    std::function<void(AddonFolder&)> change;
    std::string said;  // the problems check says; empty: none
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"CompleteAddonHasNoProblems", [](AddonFolder&) {}, ""},
    // Lines before the first marker line are the snippet's own, such as a comment.
    {"BlocksAsLongAsTheirLinesPass",
     [](AddonFolder& folder) { folder.write(kStock, "; stock\n\n" + block(kEngine) + "\n" + block(kExhaust) + "\n \n"); }, ""},
    {"LineAfterTheLastBlockMakesItLonger",
     [](AddonFolder& folder) { folder.write(kStock, block(kEngine) + block(kExhaust) + "\nexhaust.tail=1\n"); },
     "snd\\engine\\stock.txt:9: the block of \"; ---- engine exhaust ----\" holds 4 lines here (to line 9), more than its "
     "lines = 2: an install would copy only the first 2; make it lines = 4, or remove line 9\n"},
    {"LineBeforeTheNextMarkerBelongsToTheBlockAbove",
     [](AddonFolder& folder) { folder.write(kStock, block(kEngine) + "engine.tail=1\n" + block(kExhaust)); },
     "snd\\engine\\stock.txt:6: the block of \"; ---- engine ----\" holds 6 lines here (to line 6), more than its "
     "lines = 5: an install would copy only the first 5; make it lines = 6, or remove line 6\n"},
    // changerwindow scales every picture into its panel, and reads PNG and JPEG as well.
    {"PictureLargerThanItsPanel", [](AddonFolder& folder) { folder.write("snd\\engine\\stock.bmp", bitmapFile({220, 165})); }, ""},
    {"PictureThatIsAPngCutShort",
     [](AddonFolder& folder) { folder.write("snd\\engine\\stock.bmp", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0dIHDR", 16)); },
     "snd\\engine\\stock.bmp: the PNG ends at offset 16 inside its IHDR chunk: it is cut short\n"},
};

class ToolFileCheck : public testing::TestWithParam<Case> {};

TEST_P(ToolFileCheck, HoldsTheAddonToItsToolFileAndItsWindow) {
    const Case& c = GetParam();
    AddonFolder folder;
    folder.writeAddon({&testing_support::soundTool()});
    folder.writePictures({&testing_support::soundTool()});
    folder.write("sound.toml", testing_support::soundToolText());
    c.change(folder);

    const testing_support::RunResult result = runIn({"--tool", "sound.toml", "check"});
    EXPECT_EQ(result.status, c.said.empty() ? 0 : 1) << result.err;
    // The fixture's settings file holds no option yet, which is a note.
    std::string problems;
    for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1)
        if (result.out.find(": note: ", start) > end && result.out.find(" files checked", start) > end)
            problems += result.out.substr(start, end + 1 - start);
    EXPECT_EQ(problems, c.said) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Changer, ToolFileCheck, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::tool_file_check_test
