// Each fault in its own words: a file saved as UTF-16 gets the advice to save it again, not a
// word about access rights; check sees a byte-order mark on a variant and a snippet's marker
// line that is nearly right, at its line.
#include "advice.h"
#include "check.h"
#include "fixture.h"
#include "install.h"
#include "parts.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace changer::fault_words_test {
namespace {

using testing_support::AddonFolder;
using testing_support::fixtureBlock;
using testing_support::utf16Le;

const Addon kAddon = {{kAllTools.begin(), kAllTools.end()}};
// The keys are compared as strings, by content and not by pointer. With no match the exception
// leaves the initialisation of kWingBlock, which ends the program before any test runs.
const BlockSpec& wingBlock() {
    for (const BlockSpec& block : kPartsChanger.spliced.blocks)
        if (std::string(kPartsChanger.groups[block.group].key) == "top-wing") return block;
    throw std::logic_error("no wing block");
}
// Initialised in the order of the file, so it must stay above kWing and kWingSnippet, which are
// made from it.
const BlockSpec& kWingBlock = wingBlock();

// The option of the wing group whose snippet the install reads for kWingBlock.
const Option& wingOption() { return kPartsChanger.groups[kWingBlock.group].options[0]; }

// Choices count from 1 while options count from 0, so a 1 for every group picks options[0], the
// option whose snippet wingOption names.
std::vector<int> firstOptions() { return std::vector<int>(kPartsChanger.groups.size(), 1); }

// The broken snippet belongs to an option that firstOptions chooses; otherwise the install would
// have no reason to read it. The size is asserted, not just expected, because the lines after it
// use problems[0].
TEST(Utf16File, IsItsOwnFaultWithTheAdviceToSaveItAgain) {
    AddonFolder folder;
    folder.writeAddon();
    folder.write(wingOption().snippet, utf16Le("snippet\r\n"));
    const InstallReport report = install(kPartsChanger, firstOptions().data());
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].fault, Fault::Utf16Text);
    EXPECT_EQ(report.problems[0].file, wingOption().snippet);
    const std::string box = failureBoxText(kPartsChanger, report, "C:\\Games\\Zarn");
    EXPECT_NE(box.find("save them again (File, Save As) with the encoding ANSI or UTF-8"), std::string::npos) << box;
    // Here npos is the wanted result: the advice about access rights must be absent from the box.
    EXPECT_EQ(box.find("Make sure your user"), std::string::npos) << box;
}

// Both lists default to empty, so a case that names only problems also demands that there are no
// notes, and the other way round.
struct CheckCase {
    const char* name;
    std::function<void(AddonFolder&)> edit;
    std::vector<std::string> problems = {}, notes = {};  // as formatProblem writes them
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckWords : public ::testing::TestWithParam<CheckCase> {};

// The lists are compared whole and in order, so the folder must give no finding of its own before
// the edit; the pictures are written along with the add-on for that reason.
TEST_P(CheckWords, SaysWhatIsWrongWhereItIs) {
    const CheckCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    folder.writePictures();
    c.edit(folder);
    const CheckResult result = checkAddon(kAddon);
    std::vector<std::string> problems, notes;
    for (const CheckProblem& problem : result.problems) problems.push_back(formatProblem(problem));
    for (const CheckProblem& note : result.notes) notes.push_back(formatProblem(note));
    EXPECT_EQ(problems, c.problems);
    EXPECT_EQ(notes, c.notes);
}

// The wing snippet with `marker` in place of its marker line, after one line of comment.
void wingSnippetMarked(AddonFolder& folder, const std::string& marker) {
    std::vector<std::string> lines = fixtureBlock(kWingBlock, wingOption().label);
    // The first line of the fixture's block is its marker line; the rest stays as it was, so the
    // marker is the only thing wrong with the snippet.
    lines[0] = marker;
    std::string text = "; the wing\n";
    for (const std::string& line : lines) text += line + "\n";
    folder.write(wingOption().snippet, text);
}

const std::string kWing = kWingBlock.marker;
const std::string kWingSnippet = wingOption().snippet;
const char* const kVariant = kPartsChanger.wholeFile->variants[0].file;
const std::string kSecondary = kPartsChanger.wholeFile->file;

// The expected texts are built from the marker itself, so they follow it if it changes. With a
// marker \"[ab]\", the case that is off by a character writes \"[ab\" and expects a missing \"]\".
// The last case expects no line number and no suggestion, since no line of its snippet resembles
// the marker.
INSTANTIATE_TEST_SUITE_P(
    Findings, CheckWords,
    ::testing::Values(
        CheckCase{"ByteOrderMarkOnAVariantIsNoted",
                  [](AddonFolder& f) { f.write(kVariant, "\xEF\xBB\xBF" "variant=1\r\n"); },
                  {},
                  {std::string(kVariant) +
                   ":1: the line starts with a UTF-8 byte-order mark (EF BB BF), which the install copies into " +
                   kSecondary + ", where a program that reads it may not know the line: save without BOM"}},
        CheckCase{"SnippetMarkerOffByACharacter",
                  [](AddonFolder& f) { wingSnippetMarked(f, kWing.substr(0, kWing.size() - 1)); },
                  {kWingSnippet + ":2: no line \"" + kWing + "\": it differs by a missing \"" + kWing.substr(kWing.size() - 1) +
                   "\"; did you mean \"" + kWing + "\"?"}},
        CheckCase{"SnippetMarkerWithBlanks",
                  [](AddonFolder& f) { wingSnippetMarked(f, "  " + kWing); },
                  {kWingSnippet + ":2: no line \"" + kWing + "\": it differs by blanks; did you mean \"" + kWing + "\"?"}},
        CheckCase{"SnippetWithoutAnyMarkerLikeLine",
                  [](AddonFolder& f) { wingSnippetMarked(f, "something else entirely"); },
                  {kWingSnippet + ": no line \"" + kWing + "\""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::fault_words_test
