#include "run_in.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace changer::testing_support {

// Windows' tmpfile() makes its file in the drive's root under a name that two processes may
// pick at once: side by side under Wine, one now and then failed.
std::FILE* scratchFile() {
#ifdef _WIN32
    static std::atomic<unsigned> serial{0};
    static const unsigned process = std::random_device{}();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("changer-run-in-" + std::to_string(process) + "-" + std::to_string(serial++) + ".txt");
    return _wfopen(path.c_str(), L"w+bD");  // D: deleted as it is closed
#else
    return std::tmpfile();
#endif
}

namespace {

std::string contents(std::FILE* file) {
    std::fflush(file);
    // The run left the position behind its last byte, so reading has to start over.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

}  // namespace

RunResult runIn(const std::vector<std::string>& args, const ToolSet& builtIn) {
    const std::filesystem::path folder = std::filesystem::current_path();
    std::FILE* out = scratchFile();
    std::FILE* err = scratchFile();
    RunResult result;
    if (!out || !err) {
        ADD_FAILURE() << "no temporary file";
        return result;
    }
    result.status = runChanger(args, builtIn, out, err);
    std::filesystem::current_path(folder);
    result.out = contents(out);
    result.err = contents(err);
    return result;
}

}  // namespace changer::testing_support
