#include "install.h"

#include "files.h"
#include "hostpath.h"
#include "lines.h"
#include "splice.h"

#include <memory>

namespace changer {

namespace {

void add(InstallReport& report, std::string_view file, const IoFailure& why, std::vector<std::string> unchanged) {
    report.problems.push_back({why.fault, std::string(file), why.detail, std::move(unchanged)});
}

std::unique_ptr<ByteSource> openInput(std::string_view file, InstallReport& report,
                                      const std::vector<std::string>& unchanged) {
    IoFailure why;
    auto source = openForReading(hostPath(file), why);
    if (!source) add(report, file, why, unchanged);
    return source;
}

// Writes the output through `write` into a replacement of `file` and moves it into place.
// `write` returns false to abandon the replacement (it reports why itself).
template <class Write>
bool replaceFile(std::string_view file, InstallReport& report, const std::vector<std::string>& unchanged,
                 Write write) {
    const std::string target = hostPath(file);
    IoFailure why;
    if (DryRun* dryRun = DryRun::active()) {
        if (!checkReplaceable(target, why)) {
            add(report, file, why, unchanged);
            return false;
        }
        StringSink content;
        LineWriter writer(content);
        if (!write(writer) || !writer.flush()) return false;
        dryRun->record(std::string(file), target, content.text());
        return true;
    }
    ReplacementFile replacement;
    if (!replacement.open(target, why)) {
        add(report, file, why, unchanged);
        return false;
    }
    LineWriter writer(replacement);
    if (!write(writer)) return false;
    if (!writer.flush()) {
        add(report, file, replacement.failure(), unchanged);
        return false;
    }
    if (!replacement.commit(why)) {
        add(report, file, why, unchanged);
        return false;
    }
    return true;
}

bool readCompletely(const LineReader& input, std::string_view file, InstallReport& report,
                    const std::vector<std::string>& unchanged) {
    if (!input.failed()) return true;
    add(report, file, {Fault::NotReadable, input.errorText()}, unchanged);
    return false;
}

}  // namespace

bool copyLines(std::string_view source, std::string_view destination, InstallReport& report,
               std::vector<std::string> alsoUnchanged) {
    alsoUnchanged.insert(alsoUnchanged.begin(), std::string(destination));
    auto input = openInput(source, report, alsoUnchanged);
    if (!input) return false;
    return replaceFile(destination, report, alsoUnchanged, [&](LineWriter& writer) {
        LineReader reader(*input);
        copyLines(reader, writer);
        return readCompletely(reader, source, report, alsoUnchanged);
    });
}

void spliceFromBackup(std::string_view settings, std::string_view backup, bool backupMade,
                      const std::vector<SpliceRowSpec>& rows, InstallReport& report) {
    const std::vector<std::string> unchanged{std::string(settings)};
    // Without a backup made just now there is nothing trustworthy to splice from; the failed
    // backup step has reported why.
    std::unique_ptr<ByteSource> backupInput = backupMade ? openInput(backup, report, unchanged) : nullptr;

    // Without a backup there is no splice; the snippets' problems would only add noise.
    if (!backupInput) return;
    std::vector<std::unique_ptr<ByteSource>> snippetInputs;
    bool allOpen = true;
    for (const SpliceRowSpec& spec : rows) {
        snippetInputs.push_back(openInput(spec.snippet, report, unchanged));
        allOpen = allOpen && snippetInputs.back();
    }
    if (!allOpen) return;

    std::vector<LineReader> snippetReaders;
    snippetReaders.reserve(rows.size());
    std::vector<BlockRow> blockRows(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        snippetReaders.emplace_back(*snippetInputs[i], 4096);
        blockRows[i].marker = rows[i].marker;
        blockRows[i].length = rows[i].length;
        blockRows[i].snippet = &snippetReaders[i];
    }

    replaceFile(settings, report, unchanged, [&](LineWriter& writer) {
        std::vector<bool> markerFound;
        for (BlockRow& row : blockRows) {
            seekMarker(row);
            markerFound.push_back(row.heldIsLine);
        }
        LineReader reader(*backupInput);
        splicePass(reader, writer, blockRows);
        bool complete = readCompletely(reader, backup, report, unchanged);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            complete = readCompletely(snippetReaders[i], rows[i].snippet, report, unchanged) && complete;
            if (!blockRows[i].ranPastEnd) continue;
            const std::string marker = "\"" + std::string(rows[i].marker) + "\"";
            report.problems.push_back(
                {Fault::SnippetEnded, std::string(rows[i].snippet),
                 markerFound[i] ? "fewer than " + std::to_string(rows[i].length) +
                                      " lines for each block " + marker + " of the settings file"
                                : "no line " + marker,
                 unchanged});
            complete = false;
        }
        return complete;
    });
}

bool checkChoices(const Tool& tool, const int* felni, InstallReport& report) {
    bool ok = true;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Group& group = tool.groups[g];
        if (felni[g] >= 1 && static_cast<std::size_t>(felni[g]) <= group.options.size()) continue;
        report.problems.push_back({Fault::BadChoice, group.label,
                                   "value " + std::to_string(felni[g]) + " of 1 to " +
                                       std::to_string(group.options.size()),
                                   {}});
        ok = false;
    }
    return ok;
}

std::vector<SpliceRowSpec> choiceRows(const Tool& tool, const int* felni) {
    std::vector<SpliceRowSpec> rows;
    for (const BlockSpec& block : tool.blocks) {
        const Option& chosen = tool.groups[block.group].options[felni[block.group] - 1];
        rows.push_back({block.marker, block.length, chosen.snippet});
    }
    return rows;
}

}  // namespace changer

