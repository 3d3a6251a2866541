// A group that only chooses which variant replaces a file fills no block, so its options bring
// no snippet: the tool file leaves it out, and every command works without one.
#include "fixture.h"
#include "toolfile.h"

#include <gtest/gtest.h>


namespace changer::variant_only_group_test {
namespace {

using testing_support::AddonFolder;
using testing_support::RunResult;
using testing_support::runIn;

// "body" fills a block; "sound" only chooses the variant of Car_sound.ini.
const std::string kPaint = R"(name = "paint"
title = "Paint Changer"
button = "Install"
warning = "Choose in every group!"
success = "Paint installed"
[settings]
file = "Car.ini"
backup = "Car-ini.bak"
[[group]]
key = "body"
label = "Body"
placeholder = 'p\choose.bmp'
[[group.option]]
key = "red"
label = "Red"
snippet = 'p\red.txt'
picture = 'p\red.bmp'
[[group.option]]
key = "blue"
label = "Blue"
snippet = 'p\blue.txt'
picture = 'p\blue.bmp'
[[group]]
key = "sound"
label = "Sound"
placeholder = 'p\choose.bmp'
[[group.option]]
key = "calm"
label = "Calm"
picture = 'p\calm.bmp'
[[group.option]]
key = "loud"
label = "Loud"
picture = 'p\loud.bmp'
[[block]]
marker = "; body"
lines = 2
group = "body"
[whole]
file = "Car_sound.ini"
backup = "Car_sound-ini.bak"
[[whole.variant]]
file = 'p\calm.ini'
when = { sound = ["calm"] }
[[whole.variant]]
file = 'p\loud.ini'
when = { sound = ["loud"] }
)";

TEST(VariantOnlyGroup, NeedsNoSnippetAndDescribesWithoutOne) {
    ToolFileError error;
    const auto tool = readToolText(kPaint, "paint.toml", error);
    ASSERT_TRUE(tool) << error.text();
    const std::string described = describeTool(*tool);
    EXPECT_EQ(described.find("calm.txt"), std::string::npos);
    const auto again = readToolText(described, "described.toml", error);
    ASSERT_TRUE(again) << error.text() << "\n" << described;
    std::string difference;
    EXPECT_TRUE(sameTool(*tool, *again, difference)) << difference;
}

TEST(VariantOnlyGroup, InstallsAndChecksWithoutSnippets) {
    AddonFolder folder;
    folder.write("paint.toml", kPaint);
    folder.write("Car.ini", "[car]\n; body\ncolour=grey\nend\n");
    folder.write("Car_sound.ini", "sound=stock\n");
    folder.write("p\\red.txt", "; body\ncolour=red\n");
    folder.write("p\\blue.txt", "; body\ncolour=blue\n");
    folder.write("p\\calm.ini", "sound=calm\n");
    folder.write("p\\loud.ini", "sound=loud\n");
    for (const char* picture : {"p\\choose.bmp", "p\\red.bmp", "p\\blue.bmp", "p\\calm.bmp", "p\\loud.bmp"})
        folder.write(picture, testing_support::bitmapFile());

    const RunResult check = runIn({"--tool", "paint.toml", "check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    const RunResult install = runIn({"--tool", "paint.toml", "paint", "body=blue", "sound=loud"});
    EXPECT_EQ(install.status, 0) << install.out << install.err;
    // Lines are written with CR LF, as the game's files have them.
    EXPECT_EQ(folder.read("Car.ini"), "[car]\r\n; body\r\ncolour=blue\r\nend\r\n");
    EXPECT_EQ(folder.read("Car_sound.ini"), "sound=loud\r\n");
}

// An option of a group that fills a block still needs its snippet, said at the option.
TEST(VariantOnlyGroup, AnOptionOfABlocksGroupWithoutSnippetIsRefusedAtTheOption) {
    std::string text = kPaint;
    const std::string snippet = "snippet = 'p\\blue.txt'\n";
    text.erase(text.find(snippet), snippet.size());
    ToolFileError error;
    EXPECT_FALSE(readToolText(text, "paint.toml", error));
    EXPECT_EQ(error.line, 18) << error.text();
    EXPECT_NE(error.text().find("has no 'snippet', which option 'blue' needs: group 'body' fills the block '; body'"),
              std::string::npos)
        << error.text();
}

}  // namespace
}  // namespace changer::variant_only_group_test
