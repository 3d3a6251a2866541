#include "run_in.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace changer::testing_support {

namespace {

std::string contents(std::FILE* file) {
    std::fflush(file);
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
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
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
