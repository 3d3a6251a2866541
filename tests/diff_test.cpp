// writeUnifiedDiff: what GNU diff prints, what GNU patch turns back into the new file byte for
// byte, and the paths through its bounded windows on files made to cross them.
#include "diff.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>

namespace changer::diff_test {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class Folder {
public:
    Folder() {
        // The random number keeps apart test processes running at the same time, and the counter
        // keeps apart the folders of one process, since both are static and shared by each Folder
        // made in it.
        static const unsigned process = std::random_device{}();
        static int serial = 0;
        path_ = fs::temp_directory_path() /
                ("changer-diff-" + std::to_string(process) + "-" + std::to_string(serial++));
        // Anything left under the same name goes first, so a test starts from an empty folder.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    // The error_code overload is used because an exception leaving a destructor would end the
    // program.
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Names such as "a/f" carry a folder, so the parent is made first. Binary mode keeps "\n" and
    // "\r\n" as given on Windows too, and the temporary stream closes at the end of the statement,
    // so the bytes are on file before the next call reads them.
    void write(const std::string& name, const std::string& bytes) const {
        fs::create_directories((path_ / name).parent_path());
        std::ofstream(file(name), std::ios::binary) << bytes;
    }
    // A missing file gives nullopt and an empty one an empty string; callers tell the two apart
    // with value_or.
    std::optional<std::string> read(const std::string& name) const {
        if (!fs::exists(file(name))) return std::nullopt;
        return testing_support::fileBytes(file(name));
    }

private:
    fs::path path_;
};

// The diff of a/f and b/f in `folder`; a missing a/f is diffed as /dev/null.
std::string diffIn(const Folder& folder, bool oldExists) {
    std::FILE* out = std::fopen(folder.file("out.diff").c_str(), "wb");
    std::string error;
    // An empty old path stands for "no old file", which is a different case from an old file of no
    // bytes.
    const bool ok = writeUnifiedDiff(oldExists ? folder.file("a/f") : "", folder.file("b/f"),
                                     oldExists ? "a/f" : "/dev/null", "b/f", out, error);
    // Closing flushes the stream; read before this, out.diff could lack its end.
    std::fclose(out);
    EXPECT_TRUE(ok) << error;
    return folder.read("out.diff").value_or("<no output>");
}

// Splits after each LF and keeps it, so joining the lines gives the input back. "a\nb" becomes
// "a\n" and "b", a CR stays inside its line, and empty input gives no lines; no returned line is
// ever empty, so line[0] can be read.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        lines.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Applies a unified diff to `old` the way patch does, checking every context and removed line
// and every hunk's counts: a check of the output's bytes where GNU patch is not at hand.
std::string applyDiff(const std::string& old, const std::string& diff) {
    // Rebuilds the new file by walking `from` once: lines before a hunk are copied, the hunk's own
    // lines are checked or added, and what follows the last hunk is copied at the end. The diff
    // must not be empty, as two header lines are expected.
    const std::vector<std::string> from = linesOf(old), body = linesOf(diff);
    std::string result;
    std::size_t next = 0;  // the next line of `from`
    EXPECT_GE(body.size(), 2u);
    for (std::size_t i = 2; i < body.size();) {
        // A count left out of a hunk header means 1, hence the defaults. A format that fails
        // partway sets only numbers it did read: for "@@ -5 +5,2 @@" the first one stops after
        // oldStart, so oldCount is still 1 when the second one matches.
        unsigned long oldStart = 0, oldCount = 1, newStart = 0, newCount = 1;
        const std::string& header = body[i++];
        if (std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu,%lu @@", &oldStart, &oldCount, &newStart, &newCount) != 4 &&
            std::sscanf(header.c_str(), "@@ -%lu +%lu,%lu @@", &oldStart, &newStart, &newCount) != 3 &&
            std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu @@", &oldStart, &oldCount, &newStart) != 3 &&
            std::sscanf(header.c_str(), "@@ -%lu +%lu @@", &oldStart, &newStart) != 2) {
            ADD_FAILURE() << "not a hunk header: " << header;
            return result;
        }
        // Header lines count from 1 and `next` from 0, so "-5,3" starts at index 4. With a count
        // of 0 the number names the line after which text is inserted: "-5,0" copies five lines
        // first, and "-0,0" copies none.
        const std::size_t first = oldCount == 0 ? oldStart : oldStart - 1;
        // Hunks have to come in order without overlapping; a start before `next` would mean old
        // lines used twice.
        EXPECT_GE(first, next) << header;
        while (next < first && next < from.size()) result += from[next++];
        // Context lines count on both sides, so `removed` is the old side's total and `added` the
        // new side's, as in the header.
        unsigned long removed = 0, added = 0;
        // Each line of file text has a kind character before it, so an '@' in the first column can
        // only be the next hunk header, even if the file's own line starts with '@'.
        while (i < body.size() && body[i][0] != '@') {
            std::string line = body[i++].substr(1);
            // `i` has already moved on, so the kind is in the line before it.
            const char kind = body[i - 1][0];
            // The LF before this marker belongs to the diff and not to the file. It is dropped,
            // and the marker is skipped so that it is not taken for a line of the hunk.
            if (i < body.size() && body[i] == "\\ No newline at end of file\n") line.pop_back(), ++i;
            if (kind == '+') {
                result += line, ++added;
                continue;
            }
            EXPECT_TRUE(next < from.size() && from[next] == line) << "line " << next + 1 << " is not " << line;
            ++next, ++removed;
            if (kind == ' ') result += line, ++added;
            else EXPECT_EQ(kind, '-');
        }
        EXPECT_EQ(removed, oldCount) << header;
        EXPECT_EQ(added, newCount) << header;
    }
    while (next < from.size()) result += from[next++];
    return result;
}

// Equal bytes, or where they part, without printing a long line whole.
testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return testing::AssertionSuccess();
    // The search stops at the shorter length, so neither string is read past its end. If one is
    // the start of the other, `at` is that shorter length.
    const std::size_t at =
        std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()), expected.begin())
            .first - actual.begin();
    // Shows up to 20 bytes before the difference and 60 in all. `at` is never beyond either
    // string's size, so substr cannot throw, and PrintToString makes CR and NUL visible.
    auto excerpt = [at](const std::string& s) { return testing::PrintToString(s.substr(at >= 20 ? at - 20 : 0, 60)); };
    return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                       << ", first difference at byte " << at << ": " << excerpt(actual)
                                       << " instead of " << excerpt(expected);
}

#ifndef _WIN32  // GNU patch is not on Windows
bool patchRuns() { return std::system("patch --version > /dev/null 2>&1") == 0; }

// GNU patch's result of applying `diff` in a copy of the old folder.
std::optional<std::string> patched(const Folder& folder) {
    fs::remove_all(folder.file("work"));
    fs::create_directories(folder.file("work"));
    // Without an old file the work folder stays empty, and patch has to create f itself from the
    // /dev/null header.
    if (fs::exists(folder.file("a/f"))) fs::copy_file(folder.file("a/f"), folder.file("work/f"));
    // Reads the out.diff that diffIn wrote, so diffIn must run first. -p1 takes the "a/" and "b/"
    // off the names, and --binary stops patch from stripping CRs at line ends.
    const std::string command =
        "cd '" + folder.file("work") + "' && patch -p1 -s --binary < ../out.diff > ../patch.log 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "patch failed: " << folder.read("patch.log").value_or("");
        return std::nullopt;
    }
    return folder.read("work/f");
}
#endif

struct Pair {
    const char* name;
    std::optional<std::string> before;  // none: no old file
    std::string after;
};

// gtest finds this by the type's namespace and prints the name in messages instead of the
// contents.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

// Both ends are included.
std::string numbered(int from, int to, const char* end = "\n") {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

// Must stay above kPairs, which joins it into its texts during start-up: objects of one source
// file are initialised in the order they are defined.
const std::string kLong(100000, 'x');  // longer than one read buffer

const Pair kPairs[] = {
    {"EqualFilesGiveNothing", numbered(1, 20), numbered(1, 20)},
    {"EmptyFilesGiveNothing", std::string(), std::string()},
    {"ChangedLineWithContext", numbered(1, 10), numbered(1, 4) + "changed\n" + numbered(6, 10)},
    {"ChangesSixApartShareAHunk", numbered(1, 20), numbered(1, 4) + "x\n" + numbered(6, 11) + "y\n" + numbered(13, 20)},
    {"ChangesSevenApartMakeTwoHunks", numbered(1, 20), numbered(1, 4) + "x\n" + numbered(6, 12) + "y\n" + numbered(14, 20)},
    {"InsertAtStart", numbered(1, 8), "new\n" + numbered(1, 8)},
    {"DeleteAtEnd", numbered(1, 8), numbered(1, 6)},
    {"InsertIntoRepeatsGoesLast", "a\nb\nb\nb\nc\n", "a\nb\nb\nb\nb\nc\n"},
    {"MovedBlock", numbered(1, 30), numbered(1, 5) + numbered(20, 25) + numbered(6, 19) + numbered(26, 30)},
    {"EveryLineChanged", numbered(1, 12), numbered(101, 112)},
    {"CrlfLines", numbered(1, 10, "\r\n"), numbered(1, 3, "\r\n") + "new\r\n" + numbered(4, 10, "\r\n")},
    {"LfBecomesCrlf", numbered(1, 10), numbered(1, 10, "\r\n")},
    {"MixedEnds", "a\r\nb\nc\r\nd\ne\r\n", "a\r\nb\r\nc\r\nX\nd\ne\n"},
    {"OldLacksFinalNewline", "a\nb\nc", "a\nb\nc\nd\n"},
    {"NewLacksFinalNewline", "a\nb\nc\n", "a\nb\nc"},
    {"BothLackFinalNewlineChanged", "a\nb\nc", "a\nB\nc"},
    {"SameLastLineWithoutNewline", numbered(1, 6) + "end", "start\n" + numbered(1, 6) + "end"},
    {"EmptyOldFile", std::string(), numbered(1, 3, "\r\n")},
    {"NoOldFile", std::nullopt, numbered(1, 3, "\r\n")},
    {"NewFileEmptied", numbered(1, 3), std::string()},
    {"BinaryBytes", std::string("a\0b\n\xff\xfe\n", 7) + "c\rd\n\r\n\r", std::string("a\0c\n\xff\xfe\n", 7) + "c\rd\n\r\r\n\r\n"},
    {"LongLines", "short\n" + kLong + "a\n" + kLong + "\nend\n", "short\n" + kLong + "b\n" + kLong + "\nend\n"},
    {"LongLastLineWithoutNewline", "x\n" + kLong, "y\n" + kLong + "z"},
};

// Each test of each pair gets a fresh object, so its own folder and its own diff, made before the
// test body runs.
class DiffPair : public testing::TestWithParam<Pair> {
protected:
    void SetUp() override {
        const Pair& p = GetParam();
        if (p.before) folder_.write("a/f", *p.before);
        folder_.write("b/f", p.after);
        diff_ = diffIn(folder_, p.before.has_value());
    }
    Folder folder_;
    std::string diff_;
};

TEST_P(DiffPair, TurnsTheOldFileIntoTheNew) {
    const Pair& p = GetParam();
    const std::string before = p.before.value_or("");
    // Equal contents must give no output at all, not even headers. Returning here also keeps an
    // empty diff away from applyDiff.
    if (before == p.after) {
        EXPECT_EQ(diff_, "");
        return;
    }
    // rfind with position 0 looks only at the start, so this checks that the diff begins with
    // exactly these headers and a hunk.
    EXPECT_EQ(diff_.rfind(std::string("--- ") + (p.before ? "a/f" : "/dev/null") + "\n+++ b/f\n@@ ", 0), 0u) << diff_;
    EXPECT_TRUE(sameBytes(applyDiff(before, diff_), p.after)) << diff_.substr(0, 2000);
#ifdef _WIN32
    GTEST_SKIP() << "no GNU patch here; the output's bytes were checked";
#else
    ASSERT_TRUE(patchRuns()) << "GNU patch is needed (Debian package patch)";
    EXPECT_TRUE(sameBytes(patched(folder_).value_or("<none>"), p.after));
#endif
}

TEST_P(DiffPair, PrintsWhatGnuDiffPrints) {
#ifdef _WIN32
    GTEST_SKIP() << "no GNU diff here";
#else
    const Pair& p = GetParam();
    // diff needs a file to read, so an empty one takes the missing one's place. diff_ was already
    // made in SetUp, so it still describes a missing old file.
    if (!p.before) folder_.write("a/f", "");
    // -a makes diff treat the pair with NUL bytes as text; otherwise it would only say that binary
    // files differ.
    const std::string command = "diff -a -u '" + folder_.file("a/f") + "' '" + folder_.file("b/f") + "' > '" +
                                folder_.file("gnu.diff") + "'";
    // diff exits with 0 for equal files, 1 for different ones and 2 for trouble. system() returns
    // the exit code in the second byte, hence 2 << 8.
    ASSERT_NE(std::system(command.c_str()), 2 << 8);
    const std::string gnu = folder_.read("gnu.diff").value_or("");
    // Past the two header lines, which carry paths and times.
    auto body = [](const std::string& diff) {
        std::size_t at = 0;
        for (int i = 0; i < 2 && at != std::string::npos; ++i) at = diff.find('\n', at) + 1;
        return diff.empty() ? diff : diff.substr(at);
    };
    EXPECT_TRUE(sameBytes(body(diff_), body(gnu)));
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, DiffPair, testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Generated files that cross the windows ----

// `lines` lines; every `every`-th line replaced, now and then with a two-line insertion, another
// replaced line four lines on (same hunk) or a deletion; `dense` lines changed throughout in one
// stretch.
std::pair<std::string, std::string> generated(int lines, int every, int dense) {
    // A fixed seed gives the same files on each run, which the exact counts in LargeFile rely on.
    std::mt19937 random(42);
    std::string before, after;
    for (int i = 0; i < lines; ++i) {
        const std::string line = "key" + std::to_string(i) + "=" + std::to_string(random() % 1000) + "\r\n";
        before += line;
        if (i >= lines / 2 && i < lines / 2 + dense) {
            // Only three different texts, ending in LF alone: the new side is full of repeats, and
            // none of them equals an old line.
            after += "dense " + std::to_string(random() % 3) + "\n";
        } else if (i % every == every / 2 || i % (4 * every) == every / 2 + 5) {
            after += "changed" + std::to_string(i) + "\r\n";
            // Comes after a replaced line, so the insertion joins that line's hunk.
            if (i % (3 * every) == every / 2) after += "inserted\r\ninserted\r\n";
        } else if (i % (5 * every) != 7) {
            after += line;
        }
    }
    return {before, after};
}

// The two numbers go to setDiffLimits in this order; being of one type, they could be swapped
// without a compile error.
struct Limits {
    const char* name;
    std::size_t windowLines, hunkRuns;
};

void PrintTo(const Limits& l, std::ostream* os) { *os << l.name; }

class SmallLimits : public testing::TestWithParam<Limits> {
protected:
    // The limits are not arguments of writeUnifiedDiff, so they would carry over into later tests.
    // TearDown runs even when an ASSERT leaves the body early.
    void TearDown() override { setDiffLimits(0, 0); }
};

TEST_P(SmallLimits, StillTurnTheOldFileIntoTheNew) {
    setDiffLimits(GetParam().windowLines, GetParam().hunkRuns);
    Folder folder;
    const auto [before, after] = generated(3000, 40, 300);
    folder.write("a/f", before);
    folder.write("b/f", after);
    const std::string diff = diffIn(folder, true);
    EXPECT_EQ(applyDiff(before, diff), after);
#ifndef _WIN32
    ASSERT_TRUE(patchRuns());
    EXPECT_EQ(patched(folder), after);
#endif
}

INSTANTIATE_TEST_SUITE_P(Windows, SmallLimits,
                         testing::Values(Limits{"OneLineWindows", 1, 0}, Limits{"SevenLineWindows", 7, 0},
                                         Limits{"WindowsShorterThanTheDenseStretch", 100, 0},
                                         Limits{"HunksPrintedBySecondPass", 0, 2},
                                         Limits{"BothSmall", 13, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// An insertion and a deletion each longer than a window still come out as just those lines.
TEST(LongBlocks, StayMinimalPastTheWindow) {
    setDiffLimits(50, 0);
    Folder folder;
    const std::string before = numbered(1, 3000);
    const std::string after = numbered(1, 700) + numbered(5001, 5500) + numbered(701, 2000) + numbered(2301, 3000);
    folder.write("a/f", before);
    folder.write("b/f", after);
    const std::string diff = diffIn(folder, true);
    setDiffLimits(0, 0);
    std::size_t removed = 0, added = 0;
    // The "---" and "+++" headers are counted too, hence the "- 1" below. With an empty diff that
    // subtraction wraps to a huge number, so the checks still fail.
    for (const std::string& line : linesOf(diff)) removed += line[0] == '-', added += line[0] == '+';
    EXPECT_EQ(added - 1, 500u);
    EXPECT_EQ(removed - 1, 300u);
    EXPECT_EQ(applyDiff(before, diff), after);
}

// A large file with scattered edits: small hunks holding exactly the edits, and patch agrees.
TEST(LargeFile, ScatteredEditsGiveMinimalHunks) {
    Folder folder;
    const auto [before, after] = generated(200000, 1000, 0);
    folder.write("a/f", before);
    folder.write("b/f", after);
    const std::string diff = diffIn(folder, true);
    std::size_t hunks = 0, removed = 0, added = 0;
    for (const std::string& line : linesOf(diff)) {
        hunks += line.rfind("@@ ", 0) == 0;
        removed += line[0] == '-';
        added += line[0] == '+';
    }
    // 250 replaced lines, 67 two-line insertions, 40 deletions; 2 header lines.
    EXPECT_EQ(removed - 1, 250u + 40u);
    EXPECT_EQ(added - 1, 250u + 2 * 67u);
    // Replaced lines at 500, 1500 and so on give 200 hunks. The 50 further ones lie four unchanged
    // lines after such a line and share its hunk, as do the insertions. The 40 deletions, at 7,
    // 5007 and so on, stand alone: 200 + 40.
    EXPECT_EQ(hunks, 240u);
    EXPECT_EQ(applyDiff(before, diff), after);
#ifndef _WIN32
    ASSERT_TRUE(patchRuns());
    EXPECT_EQ(patched(folder), after);
#endif
}

TEST(Failures, AreReportedWithTheFile) {
    Folder folder;
    folder.write("b/f", "x\n");
    std::FILE* out = std::fopen(folder.file("out").c_str(), "wb");
    std::string error;
    EXPECT_FALSE(writeUnifiedDiff("", folder.file("missing"), "/dev/null", "b/f", out, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    std::fclose(out);

    // A folder where the old file should be: not an empty file.
    out = std::fopen(folder.file("out").c_str(), "wb");
    // Cleared so that the text of the previous failure cannot satisfy the next check.
    error.clear();
    EXPECT_FALSE(writeUnifiedDiff(folder.file("b"), folder.file("b/f"), "a/f", "b/f", out, error));
    EXPECT_NE(error.find(folder.file("b")), std::string::npos) << error;
    std::fclose(out);

    // An output that takes no bytes.
    out = std::fopen(folder.file("out").c_str(), "rb");
    // The file exists from the calls above, so opening it for reading succeeds, but writes to this
    // stream fail.
    error.clear();
    EXPECT_FALSE(writeUnifiedDiff("", folder.file("b/f"), "/dev/null", "b/f", out, error));
    EXPECT_NE(error.find("write"), std::string::npos) << error;
    std::fclose(out);
}

}  // namespace
}  // namespace changer::diff_test
