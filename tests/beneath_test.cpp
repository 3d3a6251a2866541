// Names are reached beneath the add-on's folder however the system lets them be: by its own
// resolution, by the walk of one name at a time, and by the walk on its own where a filter
// refuses the system's call (no such call, or not permitted). Links that stay inside work, by
// a relative path or an absolute one; links that leave are refused naming where they lead, and
// nothing outside changes.
#include "files.h"
#include "fixture.h"
#include "folderroot.h"
#include "install.h"
#include "parts.h"
#include "report.h"

#include <gtest/gtest.h>

#include <seccomp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace changer::beneath_test {
namespace {

namespace fs = std::filesystem;
using testing_support::AddonFolder;
using testing_support::hostFile;

const int kParts[] = {2, 1, 3, 1, 2, 2, 1, 2};

enum class Resolution { BySystem, ByWalk, FilterSaysNoSuchCall, FilterSaysNotPermitted };

struct ResolutionCase {
    const char* name;
    Resolution resolution;
};

struct LinkCase {
    const char* name;
    // Arranges the links, given the add-on's folder and the outside one (both real names).
    std::function<void(const fs::path& root, const fs::path& outside)> arrange;
    // Empty: the install completes. Else a problem it must report (among those of the other
    // files the same link leads out), "{outside}" standing for the outside folder.
    const char* refusal;
};

// `from` (a table path) moved to `to` below the folder, a link to `target` left in its place.
void moveAndLink(const std::string& from, const fs::path& to, const fs::path& target) {
    fs::create_directories(to.parent_path());
    fs::rename(hostFile(from), to);
    fs::create_symlink(target, hostFile(from));
}

const LinkCase kLinks[] = {
    {"SettingsFileLinkedInsideByAnAbsolutePath",
     [](const fs::path& root, const fs::path&) {
         moveAndLink(kMainSettings, root / "data" / "main.ini", root / "data" / "main.ini");
     },
     ""},
    {"SnippetFolderLinkedInsideByARelativePath",
     [](const fs::path& root, const fs::path&) { moveAndLink("ini\\wing", root / "data" / "wing", "../data/wing"); }, ""},
    {"SnippetFolderLinkedInsideByAnAbsolutePath",
     [](const fs::path& root, const fs::path&) { moveAndLink("ini\\wing", root / "data" / "wing", root / "data" / "wing"); },
     ""},
    {"SnippetFolderLinkedOutByAnAbsolutePath",
     [](const fs::path&, const fs::path& outside) { moveAndLink("ini\\wing", outside / "wing", outside / "wing"); },
     "ini\\wing\\on\\on.txt: cannot be read (a link leads it to {outside}/wing/on/on.txt, outside the add-on's folder)"},
    {"BackupLinkedOutThroughTheFolderAbove",
     [](const fs::path&, const fs::path& outside) {
         fs::create_symlink(fs::path("..") / outside.filename() / "dotprofile", hostFile(kMainBackup));
     },
     "Zarn_KMRB_XRT-ini.bak: cannot be written (a link leads it to {outside}/dotprofile, outside the add-on's folder)"},
    {"SnippetFolderInALoopOfLinks",
     [](const fs::path&, const fs::path&) {
         fs::remove_all(hostFile("ini\\wing"));
         fs::create_symlink("loop", hostFile("ini\\wing"));
         fs::create_symlink("wing", hostFile("ini\\loop"));
     },
     "ini\\wing\\on\\on.txt: cannot be read (its links lead round in a circle)"},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

// Every name below `root` with its bytes: what must not change outside.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries[entry.path().string()] = entry.is_regular_file() ? testing_support::fileBytes(entry.path()) : "";
    return entries;
}

// Takes the system's resolution away as `resolution` says; false when it cannot.
bool resolveAs(Resolution resolution) {
    if (resolution == Resolution::BySystem) return true;
    if (resolution == Resolution::ByWalk) return resolveBeneathBySystem(false), true;
    const int error = resolution == Resolution::FilterSaysNoSuchCall ? ENOSYS : EPERM;
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    const bool loaded = filter && seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), SCMP_SYS(openat2), 0) == 0 &&
                        seccomp_load(filter) == 0;
    if (filter) seccomp_release(filter);
    return loaded;
}

class LinksBeneath : public testing::TestWithParam<std::tuple<LinkCase, ResolutionCase>> {};

TEST_P(LinksBeneath, InsideWorksOutsideIsRefusedWhereItLeadsAndNothingOutsideChanges) {
    const auto& [link, resolution] = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    const fs::path root = fs::canonical(folder.path());
    const fs::path outside = root.string() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "dotprofile", std::ios::binary) << "export SECRET=1\n";
    link.arrange(root, outside);
    const auto before = tree(outside);
    // In a child: a filter, once loaded, stays for the process.
    const std::string outcome = testing_support::inChild([&] {
        if (!resolveAs(resolution.resolution)) return std::string("the filter could not be loaded");
        const InstallReport report = installParts(kParts);
        std::string said;
        for (const Problem& problem : report.problems) said += describe(problem) + "\n";
        return report.ok() ? std::string("installed") : said;
    });
    std::string expected = link.refusal;
    if (const auto at = expected.find("{outside}"); at != std::string::npos) expected.replace(at, 9, outside.string());
    if (expected.empty()) EXPECT_EQ(outcome, "installed");
    else EXPECT_NE(outcome.find(expected + "\n"), std::string::npos) << expected << "\nnot among:\n" << outcome;
    EXPECT_EQ(tree(outside), before);
    fs::remove_all(outside);
}

const ResolutionCase kResolutions[] = {
    {"BySystem", Resolution::BySystem},
    {"ByWalk", Resolution::ByWalk},
    {"FilterSaysNoSuchCall", Resolution::FilterSaysNoSuchCall},
    {"FilterSaysNotPermitted", Resolution::FilterSaysNotPermitted},
};

INSTANTIATE_TEST_SUITE_P(Links, LinksBeneath, testing::Combine(testing::ValuesIn(kLinks), testing::ValuesIn(kResolutions)),
                         [](const testing::TestParamInfo<std::tuple<LinkCase, ResolutionCase>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// A move to a name where nothing may be (an old file moved aside) never replaces what another
// program put there: by the system's flag, or on file systems without it (FUSE) by a look
// through the same folder's handle.
struct FreeNameCase {
    const char* name;
    std::function<void()> arrange;  // what is at "aside" before the move; nothing by default
    bool moves;
};

void PrintTo(const FreeNameCase& c, std::ostream* os) { *os << c.name; }

const FreeNameCase kFreeNames[] = {
    {"NothingAtTheName", [] {}, true},
    {"AFileAtTheNameStays", [] { std::ofstream("aside", std::ios::binary) << "a stranger's bytes\n"; }, false},
    {"ALinkedNameStays", [] { fs::create_symlink("elsewhere", "aside"); }, false},
    {"AFolderAtTheNameStays", [] { fs::create_directory("aside"); }, false},
};

class FreeNameMove : public testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeNameMove, MovesOnlyWhereNothingIsAndKeepsWhatIsThere) {
    AddonFolder folder;
    folder.write("settings.ini", "old settings\n");
    GetParam().arrange();
    const auto before = folder.snapshot();
    const bool wasLink = fs::is_symlink(fs::symlink_status("aside"));
    const FolderRoot root;
    IoFailure why;
    EXPECT_EQ(moveToFreeName("settings.ini", "aside", why), GetParam().moves) << why.detail;
    if (GetParam().moves) {
        EXPECT_EQ(folder.read("aside"), std::optional<std::string>("old settings\n"));
        EXPECT_FALSE(fs::exists("settings.ini"));
    } else {
        EXPECT_EQ(folder.snapshot(), before);
        EXPECT_EQ(fs::is_symlink(fs::symlink_status("aside")), wasLink);
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FreeNameMove, testing::ValuesIn(kFreeNames),
                         [](const testing::TestParamInfo<FreeNameCase>& info) { return std::string(info.param.name); });

// A folder the command already holds open, renamed out of the add-on by another program (a link
// left in its place): no name in it is made, moved or removed there.
struct MovedOutCase {
    const char* name;
    std::function<bool(IoFailure&)> change;  // a change of a name in sub\, false when refused
};

void PrintTo(const MovedOutCase& c, std::ostream* os) { *os << c.name; }

const MovedOutCase kMovedOut[] = {
    {"NewFileMade", [](IoFailure& why) { ReplacementFile file; return file.open("sub/new.txt", "", why); }},
    {"FileMovedIn", [](IoFailure& why) { return moveOver("top.txt", "sub/a.txt", why); }},
    {"FileMovedToAFreeName", [](IoFailure& why) { return moveToFreeName("top.txt", "sub/new.txt", why); }},
    {"SecondNameMade",
     [](IoFailure& why) {
         FileIdentity made;
         return linkOrCopy("top.txt", "sub/new.txt", SecondName::LinkOrCopy, made, why);
     }},
    {"FileRemoved", [](IoFailure& why) { return removeUnproven("sub/a.txt", why); }},
};

class HeldFolderMovedOut : public testing::TestWithParam<MovedOutCase> {};

TEST_P(HeldFolderMovedOut, NoNameInItIsChangedThere) {
    AddonFolder folder;
    folder.write("top.txt", "top\n");
    folder.write("sub\\a.txt", "a\n");
    const fs::path outside = fs::canonical(folder.path()).string() + "-outside";
    fs::create_directories(outside);
    const FolderRoot root;
    FileIdentity seen;
    ASSERT_TRUE(identityOf("sub/a.txt", seen));  // sub\ is held open from here on
    fs::rename("sub", outside / "sub");
    fs::create_symlink(outside / "sub", "sub");
    const auto before = tree(outside);
    IoFailure why;
    EXPECT_FALSE(GetParam().change(why));
    EXPECT_NE(why.detail.find("outside the add-on's folder"), std::string::npos) << why.detail;
    EXPECT_EQ(tree(outside), before);
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Changes, HeldFolderMovedOut, testing::ValuesIn(kMovedOut),
                         [](const testing::TestParamInfo<MovedOutCase>& info) { return std::string(info.param.name); });

// Looks kept between changes (a folder session keeps them) never answer for a name the command
// changed since: after each change of ours, every name it touched is as the folder holds it.
struct KeptLookCase {
    const char* name;
    std::function<bool(IoFailure&)> change;  // of a.txt, b.txt or new.txt
};

void PrintTo(const KeptLookCase& c, std::ostream* os) { *os << c.name; }

const KeptLookCase kKeptLooks[] = {
    {"FileMovedOverAnother", [](IoFailure& why) { return moveOver("a.txt", "b.txt", why); }},
    {"FileMovedToAFreeName", [](IoFailure& why) { return moveToFreeName("a.txt", "new.txt", why); }},
    {"SecondNameMade",
     [](IoFailure& why) {
         FileIdentity made;
         return linkOrCopy("a.txt", "new.txt", SecondName::LinkOrCopy, made, why);
     }},
    {"CopyMade",
     [](IoFailure& why) {
         FileIdentity made;
         return linkOrCopy("a.txt", "new.txt", SecondName::Copy, made, why);
     }},
    {"FileRemoved", [](IoFailure& why) { return removeUnproven("a.txt", why); }},
    {"NewFileMade",
     [](IoFailure& why) {
         ReplacementFile file;
         return file.open("new.txt", "", why) && file.write("new\n", 4) && file.finish(why) && (file.keep(), true);
     }},
};

class KeptLooks : public testing::TestWithParam<KeptLookCase> {};

TEST_P(KeptLooks, AChangeOfOursIsSeenByTheNextLook) {
    AddonFolder folder;
    folder.write("a.txt", "a\n");
    folder.write("b.txt", "b\n");
    const char* names[] = {"a.txt", "b.txt", "new.txt"};
    const FolderRoot root;
    const OneLookPerName looks;
    for (const char* name : names) {
        FileIdentity id;
        somethingAt(name);
        identityOf(name, id);
    }
    IoFailure why;
    ASSERT_TRUE(GetParam().change(why)) << why.detail;
    for (const char* name : names) {
        struct stat st;
        const bool there = ::lstat(name, &st) == 0;
        EXPECT_EQ(somethingAt(name), there) << name;
        FileIdentity id;
        EXPECT_EQ(identityOf(name, id), there) << name;
        if (there) {
            EXPECT_EQ(id.index, static_cast<std::uint64_t>(st.st_ino)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptLooks, testing::ValuesIn(kKeptLooks),
                         [](const testing::TestParamInfo<KeptLookCase>& info) { return std::string(info.param.name); });

// Outside a OneLookPerName every look is made afresh: once the last one ends, on its own thread
// or on another (a session's clean-up may end elsewhere), a file removed by another program is
// seen as gone.
struct LooksEndCase {
    const char* name;
    std::function<void()> holdAndEnd;  // makes looks kept and ends them again
};

void PrintTo(const LooksEndCase& c, std::ostream* os) { *os << c.name; }

const LooksEndCase kLooksEnd[] = {
    {"NoneHeld", [] {}},
    {"EndedOnItsThread", [] { OneLookPerName looks; EXPECT_TRUE(somethingAt("a.txt")); }},
    {"EndedOnAnotherThread",
     [] {
         auto looks = std::make_unique<OneLookPerName>();
         EXPECT_TRUE(somethingAt("a.txt"));
         std::thread([&] { looks.reset(); }).join();
     }},
};

class LooksEnd : public testing::TestWithParam<LooksEndCase> {};

TEST_P(LooksEnd, AFileRemovedByAnotherProgramIsSeenAsGone) {
    AddonFolder folder;
    folder.write("a.txt", "a\n");
    const FolderRoot root;
    GetParam().holdAndEnd();
    EXPECT_TRUE(somethingAt("a.txt"));
    fs::remove("a.txt");
    EXPECT_FALSE(somethingAt("a.txt"));
}

INSTANTIATE_TEST_SUITE_P(Holders, LooksEnd, testing::ValuesIn(kLooksEnd),
                         [](const testing::TestParamInfo<LooksEndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::beneath_test
