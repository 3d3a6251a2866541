#include "diff.h"

#include "lines.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace changer {

namespace {

enum class Op { Keep, Remove, Add };

// Myers' shortest edit script; the trace keeps only the diagonals each step reached.
std::vector<Op> editScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    std::vector<std::vector<int>> trace;  // trace[d][k + d]: furthest x on diagonal k after d edits
    std::vector<int> previous;
    for (int d = 0;; ++d) {
        std::vector<int> v(2 * d + 1);
        auto at = [&](const std::vector<int>& row, int dd, int k) { return row[k + dd]; };
        bool done = false;
        for (int k = -d; k <= d && !done; k += 2) {
            int x;
            if (d == 0) x = 0;
            else if (k == -d || (k != d && at(previous, d - 1, k - 1) < at(previous, d - 1, k + 1)))
                x = at(previous, d - 1, k + 1);
            else
                x = at(previous, d - 1, k - 1) + 1;
            int y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[k + d] = x;
            done = x >= n && y >= m;
        }
        trace.push_back(v);
        previous = std::move(v);
        if (done) break;
    }

    std::vector<Op> ops;
    int x = n, y = m;
    for (int d = static_cast<int>(trace.size()) - 1; d > 0; --d) {
        const std::vector<int>& prior = trace[d - 1];
        const int k = x - y;
        const bool down = k == -d || (k != d && prior[k - 1 + d - 1] < prior[k + 1 + d - 1]);
        const int priorK = down ? k + 1 : k - 1;
        const int priorX = prior[priorK + d - 1], priorY = priorX - priorK;
        while (x > priorX + (down ? 0 : 1) && y > priorY + (down ? 1 : 0)) {
            ops.push_back(Op::Keep);
            --x, --y;
        }
        ops.push_back(down ? Op::Add : Op::Remove);
        x = priorX, y = priorY;
    }
    while (x > 0 && y > 0) {
        ops.push_back(Op::Keep);
        --x, --y;
    }
    std::reverse(ops.begin(), ops.end());
    return ops;
}

std::string range(std::size_t start, std::size_t count) {
    // A hunk that holds no line of a side names the line before it.
    const std::size_t first = count == 0 ? start : start + 1;
    return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

std::vector<std::string> splitLines(std::string_view bytes) {
    StringSource source(bytes);
    LineReader reader(source);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line)) lines.emplace_back(line);
    return lines;
}

std::string unifiedDiff(const std::string& oldName, const std::string& newName,
                        const std::vector<std::string>& before, const std::vector<std::string>& after) {
    const std::vector<Op> ops = editScript(before, after);
    constexpr std::size_t kContext = 3;
    std::string out;
    std::size_t i = 0;
    // Positions in `before` and `after` before each op.
    std::vector<std::size_t> atOld(ops.size() + 1), atNew(ops.size() + 1);
    for (std::size_t j = 0; j < ops.size(); ++j) {
        atOld[j + 1] = atOld[j] + (ops[j] != Op::Add);
        atNew[j + 1] = atNew[j] + (ops[j] != Op::Remove);
    }
    while (i < ops.size()) {
        if (ops[i] == Op::Keep) {
            ++i;
            continue;
        }
        // One hunk holds every change up to a run of more than 2 * kContext unchanged lines.
        std::size_t lastChange = i, j = i + 1;
        while (j < ops.size()) {
            if (ops[j] != Op::Keep) {
                lastChange = j++;
                continue;
            }
            std::size_t k = j;
            while (k < ops.size() && ops[k] == Op::Keep) ++k;
            if (k == ops.size() || k - j > 2 * kContext) break;
            j = k;
        }
        const std::size_t begin = i >= kContext ? i - kContext : 0;
        const std::size_t stop = std::min(ops.size(), lastChange + 1 + kContext);

        if (out.empty()) out = "--- " + oldName + "\n+++ " + newName + "\n";
        out += "@@ -" + range(atOld[begin], atOld[stop] - atOld[begin]) + " +" +
               range(atNew[begin], atNew[stop] - atNew[begin]) + " @@\n";
        for (std::size_t op = begin; op < stop; ++op) {
            if (ops[op] == Op::Keep) out += " " + before[atOld[op]] + "\n";
            else if (ops[op] == Op::Remove) out += "-" + before[atOld[op]] + "\n";
            else out += "+" + after[atNew[op]] + "\n";
        }
        i = stop;
    }
    return out;
}

std::string describeChange(const DryRun::Change& change) {
    std::ifstream in(change.hostPath, std::ios::binary);
    const bool exists = static_cast<bool>(in);
    const std::string now = exists ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    if (exists && now == change.content) return "";
    const std::string diff = unifiedDiff(exists ? "a/" + change.file : "/dev/null", "b/" + change.file,
                                         splitLines(now), splitLines(change.content));
    if (!diff.empty()) return diff;
    return "--- a/" + change.file + "\n+++ b/" + change.file + "\n(same lines; the line ends become CR LF)\n";
}

}  // namespace changer
