// Installs in the current folder as install_child.h's variable says, prints every problem and
// exits 0 when the install succeeded, 1 when it did not, 2 when there was nothing to do.
#include "install_child.h"

#include "install.h"
#include "tools.h"
#include "transaction.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <signal.h>
#endif

int main() {
    using namespace changer;
    const char* job = std::getenv(testing_support::kChildInstallVariable);
    if (!job) {
        std::fprintf(stderr, "install_child: %s is not set\n", testing_support::kChildInstallVariable);
        return 2;
    }
    std::fprintf(stderr, "%s\n", testing_support::kChildStarted);
    std::fflush(stderr);
    std::istringstream words(job);
    std::string tool, word;
    words >> tool;
    std::vector<int> choices;
    for (int value; words >> value;) choices.push_back(value);
    words.clear();
    InstallOptions options;
    static std::size_t killAt;
    while (words >> word) {
        if (word.rfind("wait=", 0) == 0) options.lockWait = std::chrono::milliseconds(std::atoi(word.c_str() + 5));
        // "kill-at=M": the process dies as a kill would, just before move M.
        if (word.rfind("kill-at=", 0) == 0) {
            killAt = static_cast<std::size_t>(std::atoi(word.c_str() + 8));
            setBeforeMoveHook([](std::size_t move) {
                if (move != killAt) return;
#ifdef _WIN32
                TerminateProcess(GetCurrentProcess(), 9);
#else
                raise(SIGKILL);
#endif
            });
        }
    }
    const Tool* chosen = findTool(tool);
    if (!chosen) {
        std::fprintf(stderr, "no tool %s\n", tool.c_str());
        std::_Exit(2);
    }
    const InstallReport report = install(*chosen, choices.data(), options);
    for (const Problem& p : report.problems) std::fprintf(stderr, "%s\n", describe(p).c_str());
    std::fflush(stderr);
    std::_Exit(report.ok() ? 0 : 1);
}
