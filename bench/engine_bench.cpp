// engine_bench --data=<folder> [--data=<folder> ...] [Google Benchmark flags]
//
// The engine's passes over a big settings file against a plain read()/write() copy of the
// same bytes with the same buffer size, for each add-on folder laid out by make_bench_addon.
// Output goes to a plain file beside the input, not flushed to disk: the install's flush to
// disk is timed by scripts/bench, where it is compared with a dd copy that flushes too.
#include "files.h"
#include "install.h"
#include "lines.h"
#include "parts.h"
#include "splice.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace changer;

// LineReader's and LineWriter's default, which every install pass over the settings file uses:
// the plain copy reads and writes in pieces of the same size.
constexpr std::size_t kBufferSize = kDefaultLineBuffer;
// The choices scripts/bench installs: every row gets a snippet, several the second option.
constexpr int kFelni[8] = {2, 1, 3, 1, 2, 2, 1, 2};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class PlainFileSink final : public ByteSink {
public:
    explicit PlainFileSink(int fd) : fd_(fd) {}
    bool write(const char* data, std::size_t size) override { return writeAll(fd_, data, size); }

private:
    int fd_;
};

struct DataSet {
    std::string name;    // the folder's own name
    std::string folder;
    std::string input;   // its main settings file
    std::string output;  // where the passes write
    std::uint64_t bytes = 0;
};

std::string hostFile(const std::string& folder, std::string tablePath) {
    for (char& c : tablePath)
        if (c == '\\') c = '/';
    return folder + "/" + tablePath;
}

// A new, empty output file. Deleting the last one, with its pages, is not part of a pass.
int freshOutput(benchmark::State& state, const DataSet& data) {
    state.PauseTiming();
    unlink(data.output.c_str());
    state.ResumeTiming();
    return ::open(data.output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

void finish(benchmark::State& state, const DataSet& data) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes));
    unlink(data.output.c_str());
}

void rawCopy(benchmark::State& state, const DataSet* data) {
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    for (auto _ : state) {
        const int out = freshOutput(state, *data);
        // Opened and advised as FileSource opens its files.
        const int in = ::open(data->input.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0 || out < 0) {
            state.SkipWithError("cannot open the input or the output");
            break;
        }
        posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(in, buffer.get(), kBufferSize);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (!writeAll(out, buffer.get(), static_cast<std::size_t>(n))) {
                ok = false;
                break;
            }
        }
        close(in);
        close(out);
        if (!ok) {
            state.SkipWithError("read or write failed");
            break;
        }
    }
    finish(state, *data);
}

void copyLinesPass(benchmark::State& state, const DataSet* data) {
    for (auto _ : state) {
        const int out = freshOutput(state, *data);
        IoFailure why;
        const auto input = FileSource::open(data->input, why);
        if (!input || out < 0) {
            state.SkipWithError("cannot open the input or the output");
            break;
        }
        PlainFileSink sink(out);
        const CopyOutcome copied = copyLines(*input, sink);
        const bool ok = copied.written && !copied.failure;
        close(out);
        if (!ok) {
            state.SkipWithError("read or write failed");
            break;
        }
    }
    finish(state, *data);
}

// The pass the install makes: one row per block with the chosen option's snippet.
void splicePassOnce(benchmark::State& state, const DataSet* data) {
    for (auto _ : state) {
        const int out = freshOutput(state, *data);
        IoFailure why;
        const auto input = FileSource::open(data->input, why);
        std::vector<std::unique_ptr<FileSource>> snippetInputs;
        std::vector<SpliceRow> rows;
        bool opened = input && out >= 0;
        for (const BlockSpec& block : kPartsChanger.spliced.blocks) {
            const char* snippet = kPartsChanger.groups[block.group].options[kFelni[block.group] - 1].snippet;
            snippetInputs.push_back(FileSource::open(hostFile(data->folder, snippet), why));
            opened = opened && snippetInputs.back();
            rows.push_back({block.marker, block.length, snippetInputs.back().get()});
        }
        if (!opened) {
            state.SkipWithError("cannot open the input, a snippet or the output");
            break;
        }
        PlainFileSink sink(out);
        const SpliceOutcome outcome = splice(*input, sink, rows);
        bool ok = outcome.written && !outcome.backupFailure;
        close(out);
        // A snippet that ran out means the data set does not match its snippets: a pass that
        // wrote empty lines is not the pass the install makes.
        for (const RowOutcome& row : outcome.rows) ok = ok && !row.ranPastEnd;
        if (!ok) {
            state.SkipWithError("read or write failed, or a snippet ran out");
            break;
        }
    }
    finish(state, *data);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<DataSet> dataSets;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--data=", 0) != 0) {
            rest.push_back(argv[i]);
            continue;
        }
        DataSet data;
        data.folder = arg.substr(7);
        while (data.folder.size() > 1 && data.folder.back() == '/') data.folder.pop_back();
        data.name = data.folder.substr(data.folder.rfind('/') + 1);
        data.input = data.folder + "/" + kMainSettings;
        data.output = data.folder + "/.engine_bench.out";
        struct stat st;
        if (stat(data.input.c_str(), &st) != 0) {
            std::fprintf(stderr, "engine_bench: %s: %s\n", data.input.c_str(), std::strerror(errno));
            return 2;
        }
        data.bytes = static_cast<std::uint64_t>(st.st_size);
        dataSets.push_back(data);
    }
    if (dataSets.empty()) {
        std::fputs("usage: engine_bench --data=<folder made by make_bench_addon> ... [benchmark flags]\n", stderr);
        return 2;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

    using Pass = void (*)(benchmark::State&, const DataSet*);
    const std::pair<const char*, Pass> passes[] = {
        {"RawCopy/", rawCopy}, {"CopyLines/", copyLinesPass}, {"SplicePass/", splicePassOnce}};
    for (const DataSet& data : dataSets)
        for (const auto& [kind, pass] : passes)
            // I/O bound: wall time is what a user waits for.
            benchmark::RegisterBenchmark((kind + data.name).c_str(), pass, &data)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
