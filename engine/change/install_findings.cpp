/*
 * Turns the outcome of a splice pass into entries of the report. reportSplice adds problems: first
 * about the snippets, then about markers passed over, then about rows that replaced no block.
 * reportUnmatchedBlocks adds no problem; it fills the report's lists of groups and hand edits.
 * Both rely on one index: row r of the outcome, block r of the tool's table and snippet r belong
 * together, so the snippets must come in block order, as InstallInputs::open pushes them.
 */
#include "install_findings.h"

#include "blockmatch.h"
#include "hostpath.h"
#include "refusals.h"

namespace changer {

void reportSplice(const Tool& tool, const SpliceOutcome& outcome, const std::vector<Input>& snippets,
                  const std::string& settingsPath, InstallReport& report) {
    const char* settings = tool.spliced.file;
    const auto problem = [&](Fault fault, const char* file, std::size_t line, std::string message) {
        report.problems.push_back({fault, file, line, std::move(message)});
    };
    for (std::size_t r = 0; r < outcome.rows.size(); ++r) {
        const RowOutcome& row = outcome.rows[r];
        const BlockSpec& block = tool.spliced.blocks[r];
        const Input& snippet = snippets[r];
        if (row.snippetFailure) readProblem(report, snippet.file, hostPath(snippet.file), row.snippetFailure);
        // Without the marker there is no line to count from, so the length is only judged when the
        // marker was found.
        if (!row.snippetHasMarker)
            problem(Fault::SnippetEnded, snippet.file, 0, "has no line " + quoted(block.marker));
        else if (row.ranPastEnd)
            problem(Fault::SnippetEnded, snippet.file, 0,
                    "has fewer than " + std::to_string(block.length) + " lines from " + quoted(block.marker) +
                        " for each such block of " + settings);
    }
    for (const MarkerSighting& seen : outcome.passedOver)
        problem(Fault::MarkerPassedOver, settings, lineOf(settingsPath, seen.offset), markerPassedOver(tool, seen));
    for (std::size_t r = 0; r < outcome.rows.size(); ++r) {
        if (outcome.rows[r].blocks > 0) continue;
        // A marker passed over has been reported above with its own line; calling it missing as
        // well would name the same cause twice.
        bool passedOver = false;
        for (const MarkerSighting& seen : outcome.passedOver) passedOver = passedOver || seen.row == r;
        if (passedOver) continue;
        std::string message = noMarkerLine(tool, r);
        std::size_t line = 0;
        for (const MarkerSighting& seen : outcome.inside) {
            // The first sighting of this row that yields a line number wins. lineOf gives 0 when
            // it cannot open the file, and then the next sighting is tried.
            if (seen.row != r || line != 0) continue;
            line = lineOf(settingsPath, seen.offset);
            message = markerOnlyInside(tool, seen);
        }
        problem(Fault::MarkerMissing, settings, line, message);
    }
}

void reportUnmatchedBlocks(const Tool& tool, const SpliceOutcome& outcome, const std::vector<std::size_t>& likely,
                           InstallReport& report) {
    if (everyBlockHeldAnOption(tool, outcome, likely)) return;
    IoFailure why;
    auto settings = FileSource::open(hostPath(tool.spliced.file), why);
    if (!settings) return;  // read once already: a file that went away is the move's business
    const BlockMatches matches = matchBlocks(tool, *settings);
    // Kept by group because several blocks may share one: if blocks 0 and 2 both belong to group 1
    // and match nothing, group 1 is reported once, with the first edit that may shift lines.
    std::vector<std::string> edits(tool.groups.size());
    std::vector<bool> unmatched(tool.groups.size(), false);
    for (std::size_t r = 0; r < matches.blocks.size(); ++r) {
        const BlockHolding& holding = matches.blocks[r];
        const std::size_t g = tool.spliced.blocks[r].group;
        if (holding.line == 0 || !holding.options.empty()) continue;
        unmatched[g] = true;
        if (mayShiftLines(holding.edit) && edits[g].empty())
            edits[g] = std::string(tool.spliced.file) + ":" + std::to_string(holding.edit.line) + ": " +
                       handEditText(tool, r, holding);
    }
    for (std::size_t g = 0; g < unmatched.size(); ++g) {
        if (!unmatched[g]) continue;
        report.unmatchedBlocks.push_back(tool.groups[g].key);
        // Pushed even when empty, so that both lists stay in step: entry i here belongs to entry i
        // of unmatchedBlocks.
        report.handEdits.push_back(edits[g]);
    }
}

}  // namespace changer
