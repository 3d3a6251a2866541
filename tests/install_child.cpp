// Installs in the current folder as install_child.h's variable says, prints every problem and
// exits 0 when the install succeeded, 1 when it did not, 2 when there was nothing to do.
#include "install_child.h"

#include "install.h"
#include "parts.h"
#include "rims.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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
    std::vector<int> felni;
    for (int value; words >> value;) felni.push_back(value);
    words.clear();
    InstallOptions options;
    if (words >> word && word.rfind("wait=", 0) == 0)
        options.lockWait = std::chrono::milliseconds(std::atoi(word.c_str() + 5));
    const InstallReport report = install(tool == "parts" ? kPartsChanger : kTyreChanger, felni.data(), options);
    for (const Problem& p : report.problems) std::fprintf(stderr, "%s\n", describe(p).c_str());
    std::fflush(stderr);
    std::_Exit(report.ok() ? 0 : 1);
}
