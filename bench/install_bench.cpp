// install_bench <link|copy> <choice>...
//
// One partschanger install in the current folder, as `changer parts <choice>...` makes it, for
// scripts/bench to time from outside like changer itself. "copy" makes every backup a copy, as
// on a file system without hard links (FAT, exFAT); "link" is what changer does on this one.
#include "files.h"
#include "install.h"
#include "parts.h"
#include "tools.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace changer;
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode != "link" && mode != "copy") || argc - 2 != static_cast<int>(kPartsChanger.groups.size())) {
        std::fprintf(stderr, "usage: install_bench <link|copy> <%zu choices>\n", kPartsChanger.groups.size());
        return 2;
    }
    std::vector<int> felni;
    for (int i = 2; i < argc; ++i) felni.push_back(std::atoi(argv[i]));
    allowHardLinks(mode == "link");
    InstallOptions options;
    options.neighbours.assign(kAllTools.begin(), kAllTools.end());
    const InstallReport report = install(kPartsChanger, felni.data(), options);
    for (const Problem& problem : report.problems) std::fprintf(stderr, "install_bench: %s\n", describe(problem).c_str());
    return report.ok() ? 0 : 1;
}
