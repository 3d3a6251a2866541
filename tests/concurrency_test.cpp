// Installs of both tools at once, each in its own process, in one folder: the result is always
// that of one install after the other, and each says it installed.
#include "fault_support.h"
#include "files.h"
#include "install.h"
#include "parts.h"
#include "rims.h"

#include <gtest/gtest.h>

#include <chrono>

namespace changer::concurrency_test {
namespace {

using namespace testing_support;

TEST(ConcurrentInstalls, SerialiseInOneFolder) {
#ifdef _WIN32
    constexpr int kPairs = 8;
#else
    constexpr int kPairs = 100;
#endif
    AddonFolder folder;
    folder.writeAddon();
    const int otherParts[] = {1, 1, 1, 1, 1, 1, 1, 1}, rims[] = {4, 3, 2};
    // Both serial orders, for the parts and rims pair and for two parts installs.
    ASSERT_TRUE(installParts(kParts).ok());
    ASSERT_TRUE(installRims(rims).ok());
    const Files partsAndRims = writtenFiles(folder);
    ASSERT_TRUE(installParts(otherParts).ok());
    const Files otherAfterParts = writtenFiles(folder);
    ASSERT_TRUE(installParts(kParts).ok());
    const Files partsAfterOther = writtenFiles(folder);

    for (int pair = 0; pair < kPairs; ++pair) {
        ASSERT_TRUE(installParts(otherParts).ok());
        for (const Ended& ended : runTogether({{"rims", "4 3 2"}, {"parts", "2 2 3 2 2 2 2 2"}}))
            EXPECT_EQ(ended.status, 0) << "pair " << pair << ":\n" << ended.printed;
        EXPECT_EQ(writtenFiles(folder).at(kMainSettings), partsAndRims.at(kMainSettings)) << "pair " << pair;

        for (const Ended& ended : runTogether({{"parts", "1 1 1 1 1 1 1 1"}, {"parts", "2 2 3 2 2 2 2 2"}}))
            EXPECT_EQ(ended.status, 0) << "pair " << pair << ":\n" << ended.printed;
        const Files now = writtenFiles(folder);
        EXPECT_TRUE(now == otherAfterParts || now == partsAfterOther) << "pair " << pair;
    }
    EXPECT_FALSE(hasTemporaryFiles(folder));
}

TEST(ConcurrentInstalls, ASecondInstallGivesUpAfterItsWait) {
    AddonFolder folder;
    folder.writeAddon();
    const auto before = folder.snapshot();
    FolderLock holder;
    IoFailure why;
    ASSERT_TRUE(holder.acquire(std::chrono::milliseconds(0), why));
    // The child waits, shorter than the tools do, then gives up without touching anything.
    const Ended ended = runTogether({{"rims", "1 1 1 wait=200"}}).front();
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.printed.find("another install is running in this folder"), std::string::npos) << ended.printed;
    EXPECT_EQ(folder.snapshot(), before);
}

}  // namespace
}  // namespace changer::concurrency_test
