// A tool of many blocks, each with its options' snippets to compare: status and the install
// keep only the snippets of the blocks being read open, not every snippet of the tool at once,
// so they work within a small limit of open files (and their memory stays small).
#include "fixture.h"
#include "run_in.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace changer::many_blocks_test {
namespace {

using testing_support::AddonFolder;
using testing_support::RunResult;
using testing_support::runIn;

constexpr int kGroups = 32, kOptions = 8;  // 256 snippets, at the limit of groups

std::string groupKey(int g) { return "g" + std::to_string(g); }
std::string snippetPath(int g, int o) { return "s\\" + groupKey(g) + "-" + std::to_string(o) + ".txt"; }
std::string block(int g, int o) { return "; " + groupKey(g) + "\r\nvalue=" + std::to_string(o) + "\r\n"; }

std::string toolText() {
    std::string text = "name = \"many\"\ntitle = \"Many\"\nbutton = \"Install\"\nwarning = \"Choose!\"\n"
                       "success = \"Installed\"\n[settings]\nfile = \"Many.ini\"\nbackup = \"Many-ini.bak\"\n";
    for (int g = 1; g <= kGroups; ++g) {
        text += "[[group]]\nkey = \"" + groupKey(g) + "\"\nlabel = \"G" + std::to_string(g) +
                "\"\nplaceholder = 'p\\choose.bmp'\n";
        for (int o = 1; o <= kOptions; ++o)
            text += "[[group.option]]\nkey = \"o" + std::to_string(o) + "\"\nlabel = \"O" + std::to_string(o) +
                    "\"\nsnippet = '" + snippetPath(g, o) + "'\npicture = 'p\\o.bmp'\n";
    }
    for (int g = 1; g <= kGroups; ++g)
        text += "[[block]]\nmarker = \"; " + groupKey(g) + "\"\nlines = 2\ngroup = \"" + groupKey(g) + "\"\n";
    return text;
}

// The soft limit of open files lowered for the test's span, to the files open now and a few more.
class FewOpenFiles {
public:
    explicit FewOpenFiles(rlim_t more) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlim_t open = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++open;
        rlimit lowered = saved_;
        lowered.rlim_cur = open + more;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FewOpenFiles() { setrlimit(RLIMIT_NOFILE, &saved_); }
    FewOpenFiles(const FewOpenFiles&) = delete;
    FewOpenFiles& operator=(const FewOpenFiles&) = delete;

private:
    rlimit saved_{};
};

TEST(ManyBlocks, StatusAndInstallWorkWithinAFewOpenFiles) {
    AddonFolder folder;
    folder.write("many.toml", toolText());
    std::string settings = "[Car]\r\n";
    for (int g = 1; g <= kGroups; ++g) {
        settings += block(g, 1);
        for (int o = 1; o <= kOptions; ++o) folder.write(snippetPath(g, o), block(g, o));
    }
    folder.write("Many.ini", settings);

    std::vector<std::string> install{"--tool", "many.toml", "many"};
    std::string expected = "[Car]\r\n";
    for (int g = 1; g <= kGroups; ++g) {
        install.push_back(std::to_string(g % kOptions + 1));
        expected += block(g, g % kOptions + 1);
    }

    // The install's one pass holds each block's chosen snippet open (32 here): room for those
    // and one block's options, far from every snippet of the tool.
    FewOpenFiles few(64);
    const RunResult status = runIn({"--tool", "many.toml", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.err, "");
    EXPECT_NE(status.out.find("g32"), std::string::npos) << status.out;
    EXPECT_EQ(status.out.find("matches no option"), std::string::npos) << status.out;

    const RunResult installed = runIn(install);
    EXPECT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.out.find("matched no option"), std::string::npos) << installed.out;
    EXPECT_EQ(folder.read("Many.ini"), expected);
    EXPECT_EQ(folder.read("Many-ini.bak"), settings);
}

}  // namespace
}  // namespace changer::many_blocks_test
#endif
