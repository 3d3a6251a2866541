// diff_bench DATA_FOLDER [--small]
//
// Time and peak resident memory of writeUnifiedDiff (as changer --dry-run runs it) on big files,
// each case in a process of its own so its peak is its own; GNU diff -u on the same files for
// comparison. The files are generated into DATA_FOLDER once and kept; the cases over 1 GiB files
// are left out with --small or when the disk has less than 8 GiB free. Output goes to /dev/null.
#include "diff.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr unsigned long long kGiB = 1ull << 30;

// Writes a file through a big buffer, line by line from `line(i, out)` until it returns false.
void generate(const fs::path& path, const std::function<bool(unsigned long long, std::string&)>& line) {
    if (fs::exists(path)) return;
    const fs::path temp = path.string() + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        std::perror(temp.c_str());
        std::exit(2);
    }
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::string text;
    for (unsigned long long i = 0;; ++i) {
        text.clear();
        if (!line(i, text)) break;
        std::fwrite(text.data(), 1, text.size(), f);
    }
    if (std::fclose(f) != 0) {
        std::perror(temp.c_str());
        std::exit(2);
    }
    fs::rename(temp, path);
}

std::string setting(unsigned long long i, const char* value, const char* end) {
    char line[96];
    std::snprintf(line, sizeof line, "setting_%09llu = %s%s", i, value, end);
    return line;
}

struct Case {
    std::string name, oldFile, newFile;
};

// Runs argv in a child with its output to /dev/null; wall seconds and peak RSS in MiB.
bool measure(std::vector<std::string> args, double& seconds, double& peakMiB) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMiB = usage.ru_maxrss / 1024.0;
    // diff exits 1 when the files differ.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

int runOne(const char* oldFile, const char* newFile) {
    std::string error;
    if (!changer::writeUnifiedDiff(oldFile, newFile, "a/f", "b/f", stdout, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) return runOne(argv[2], argv[3]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: diff_bench DATA_FOLDER [--small]\n");
        return 2;
    }
    const fs::path data = argv[1];
    fs::create_directories(data);
    const bool large = !(argc > 2 && std::strcmp(argv[2], "--small") == 0) &&
                       fs::space(data).available > 8 * kGiB;
    if (!large) std::printf("Leaving out the 1 GiB cases (--small, or under 8 GiB free in %s)\n", argv[1]);

    std::vector<Case> cases;
    auto file = [&](const char* name) { return (data / name).string(); };
    constexpr unsigned long long kMillion = 1000000;
    std::printf("Generating into %s where missing\n", argv[1]);
    std::fflush(stdout);
    generate(file("million-lf"), [](auto i, std::string& s) { return i < kMillion && (s = setting(i, "1", "\n"), true); });
    generate(file("million-values-changed"),
             [](auto i, std::string& s) { return i < kMillion && (s = setting(i, "2", "\n"), true); });
    generate(file("million-crlf"), [](auto i, std::string& s) { return i < kMillion && (s = setting(i, "1", "\r\n"), true); });
    cases.push_back({"1M lines, every line's value changed", file("million-lf"), file("million-values-changed")});
    cases.push_back({"1M lines, every line LF -> CR LF", file("million-lf"), file("million-crlf")});
    // Lines from four values in two random orders: every line occurs on both sides, so none can be
    // set aside before the search, which only its cost cut-off keeps near-linear.
    auto fourValues = [](unsigned seed) {
        return [state = seed](auto i, std::string& s) mutable {
            state = state * 1103515245u + 12345u;
            return i < kMillion && (s = std::string(1, static_cast<char>('a' + (state >> 16) % 4)) + "\n", true);
        };
    };
    generate(file("million-four-values-old"), fourValues(1));
    generate(file("million-four-values-new"), fourValues(2));
    cases.push_back({"1M lines of 4 values, both shuffled", file("million-four-values-old"), file("million-four-values-new")});
    if (large) {
        // About 1 GiB of 30-byte lines; five blocks changed: replaced, inserted, deleted, grown.
        constexpr unsigned long long kLines = kGiB / 30;
        auto block = [](unsigned long long i) { return i * 5 / kLines; };  // 0..4
        auto inBlock = [&](unsigned long long i, unsigned long long length) {
            const unsigned long long start = (2 * block(i) + 1) * kLines / 10;
            return i >= start && i < start + length;
        };
        generate(file("gib-lines-old"), [&](auto i, std::string& s) {
            return i < kLines && (s = setting(i, "value", "\r\n"), true);
        });
        generate(file("gib-lines-new"), [&](auto i, std::string& s) {
            if (i >= kLines) return false;
            const std::string line = setting(i, "value", "\r\n");
            switch (block(i)) {
            case 0: s = inBlock(i, 20) ? setting(i, "other", "\r\n") : line; break;
            case 1:
                s.clear();
                for (int k = 0; inBlock(i, 1) && k < 30; ++k) s += setting(k, "inserted", "\r\n");
                s += line;
                break;
            case 2: s = inBlock(i, 25) ? "" : line; break;
            case 3: s = inBlock(i, 40) ? setting(i, "other", "\r\n") + "extra\r\n" : line; break;
            default: s = inBlock(i, 30) ? setting(i, "other", "\n") : line; break;
            }
            return true;
        });
        cases.push_back({"1 GiB of short lines, 5 blocks changed", file("gib-lines-old"), file("gib-lines-new")});
        // One line of 1 GiB, changed in its middle and without its LF.
        constexpr unsigned long long kChunk = 1 << 20;
        const std::string chunk(kChunk, 'x');
        generate(file("gib-line-old"), [&](auto i, std::string& s) {
            return i < kGiB / kChunk ? (s = chunk, true) : i == kGiB / kChunk ? (s = "\n", true) : false;
        });
        generate(file("gib-line-new"), [&](auto i, std::string& s) {
            if (i >= kGiB / kChunk) return false;
            s = chunk;
            if (i == kGiB / kChunk / 2) s[0] = 'y';
            return true;
        });
        cases.push_back({"one 1 GiB line, changed", file("gib-line-old"), file("gib-line-new")});
    }

    std::printf("\n%-42s %22s %22s\n", "case", "writeUnifiedDiff", "GNU diff -u");
    bool ok = true;
    for (const Case& c : cases) {
        double seconds = 0, peak = 0, gnuSeconds = 0, gnuPeak = 0;
        if (!measure({argv[0], "--run", c.oldFile, c.newFile}, seconds, peak)) {
            std::printf("%-42s failed\n", c.name.c_str());
            ok = false;
            continue;
        }
        const bool gnu = measure({"diff", "-a", "-u", c.oldFile, c.newFile}, gnuSeconds, gnuPeak);
        char theirs[64] = "failed";
        if (gnu) std::snprintf(theirs, sizeof theirs, "%7.2f s %8.1f MiB", gnuSeconds, gnuPeak);
        std::printf("%-42s %7.2f s %8.1f MiB %22s\n", c.name.c_str(), seconds, peak, theirs);
        std::fflush(stdout);
    }
    return ok ? 0 : 1;
}
