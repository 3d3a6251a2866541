// How long the reader takes for the largest tool file there may be: 32 groups of 31 options,
// four of them choosing among variants that tile their 31^4 choices (scripts/bench-authors).
#include "toolfile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string largestTool() {
    std::string text = "name = \"big\"\ntitle = \"T\"\nbutton = \"B\"\nwarning = \"W\"\nsuccess = \"S\"\n"
                       "[settings]\nfile = 'a.ini'\nbackup = 'a.bak'\n";
    for (int g = 1; g <= 32; ++g) {
        text += "[[group]]\nkey = \"g" + std::to_string(g) + "\"\nlabel = \"G\"\nplaceholder = 'p.bmp'\n";
        for (int o = 1; o <= 31; ++o)
            text += "[[group.option]]\nkey = \"o" + std::to_string(o) + "\"\nlabel = \"O\"\nsnippet = 's.txt'\npicture = 'p.bmp'\n";
        text += "[[block]]\nmarker = \"M" + std::to_string(g) + "\"\nlines = 1\ngroup = \"g" + std::to_string(g) + "\"\n";
    }
    // A variant per option of g1, each for one option of g2, ..., and the rest of g2 in one more:
    // many boxes, every choice of g1 to g4 covered once.
    text += "[whole]\nfile = 'b.ini'\nbackup = 'b.bak'\n";
    for (int o = 1; o <= 31; ++o) {
        const std::string g1 = "g1 = [\"o" + std::to_string(o) + "\"]";
        for (int p = 1; p <= 7; ++p) {
            text += "[[whole.variant]]\nfile = 'v.ini'\nwhen = { " + g1 + ", g2 = [";
            if (p < 7) text += "\"o" + std::to_string(p) + "\"";
            else
                for (int q = 7; q <= 31; ++q) text += (q > 7 ? ", \"o" : "\"o") + std::to_string(q) + "\"";
            text += "], g3 = [\"o1\"";
            for (int q = 2; q <= 31; ++q) text += ", \"o" + std::to_string(q) + "\"";
            text += "], g4 = [\"o1\"";
            for (int q = 2; q <= 31; ++q) text += ", \"o" + std::to_string(q) + "\"";
            text += "] }\n";
        }
    }
    return text;
}

void readLargestTool(benchmark::State& state) {
    const std::string text = largestTool();
    for (auto _ : state) {
        changer::ToolFileError error;
        auto tool = changer::readToolText(text, "big.toml", error);
        if (!tool) {
            state.SkipWithError(error.text().c_str());
            return;
        }
        benchmark::DoNotOptimize(tool);
    }
}
BENCHMARK(readLargestTool)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
