#include "status.h"

#include "install.h"

#include <algorithm>

namespace changer {

namespace {

constexpr const char* kEditedByHand = "edited by hand";
constexpr const char* kMissing = "missing";

std::string joined(const std::vector<std::string>& labels, const char* separator) {
    std::string text;
    for (const std::string& label : labels) text += (text.empty() ? "" : separator) + label;
    return text;
}

// The labels of the options whose snippets fill every block of the group with what the
// settings file holds there; "missing" when a block's marker is not in the file.
std::string groupState(const Tool& tool, std::size_t g, const FileLines& settings, FileCache& cache,
                       std::vector<int>& values) {
    std::vector<const BlockSpec*> blocks;
    std::vector<Block> current;
    for (const BlockSpec& block : tool.spliced.blocks) {
        if (block.group != g) continue;
        blocks.push_back(&block);
        current.push_back(blockAt(settings.lines, block.marker, block.length));
        if (current.back().markerLine == 0) return kMissing;
    }
    std::vector<std::string> equal;
    for (const Option& option : tool.groups[g].options) {
        const FileLines& snippet = cache.lines(option.snippet);
        if (!snippet.read) continue;
        bool same = true;
        for (std::size_t i = 0; i < blocks.size() && same; ++i) {
            // A snippet that cannot fill the whole block never got installed (the splice refuses it).
            const Block block = blockAt(snippet.lines, blocks[i]->marker, blocks[i]->length);
            same = block.complete(blocks[i]->length) && block.lines == current[i].lines;
        }
        if (same) {
            equal.push_back(option.label);
            values.push_back(static_cast<int>(&option - tool.groups[g].options.begin()) + 1);
        }
    }
    return equal.empty() ? kEditedByHand : joined(equal, " or ");
}

// "Lights ON, Extra Lights OFF or Not Used": each choosing group with the options that pick the
// variant, the later options first (the variants are named after them).
std::string variantName(const Tool& tool, const Variant& variant) {
    const WholeFile& whole = *tool.wholeFile;
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < whole.choosers.size(); ++i) {
        const Group& group = tool.groups[whole.choosers[i]];
        std::vector<std::string> names;
        for (std::size_t value = group.options.size(); value >= 1; --value)
            if (variant.values[i] >> value & 1u) names.push_back(group.options[value - 1].label);
        parts.push_back(std::string(group.label) + " " + joined(names, " or "));
    }
    return joined(parts, ", ");
}

std::string wholeFileState(const Tool& tool, FileCache& cache) {
    const FileLines& current = cache.lines(tool.wholeFile->file);
    if (!current.read) return kMissing;
    std::vector<std::string> equal;
    for (const Variant& variant : tool.wholeFile->variants) {
        const FileLines& lines = cache.lines(variant.file);
        if (lines.read && lines.lines == current.lines) equal.push_back(variantName(tool, variant));
    }
    return equal.empty() ? kEditedByHand : joined(equal, "; ");
}

}  // namespace

StatusReport addonStatus(const Addon& addon) {
    StatusReport report;
    FileCache cache;
    const FileLines& settings = cache.lines(kMainSettings);
    report.settingsRead = settings.read;
    if (!settings.read) report.settingsFailure = std::string(kMainSettings) + ": " + failureText(settings);
    for (const Tool* tool : addon.tools) {
        for (std::size_t g = 0; g < tool->groups.size(); ++g) {
            StatusRow row{tool->name, tool->groups[g].key, kMissing, {}};
            if (settings.read) row.state = groupState(*tool, g, settings, cache, row.values);
            report.rows.push_back(std::move(row));
        }
        if (tool->wholeFile) report.rows.push_back({tool->name, "secondary file", wholeFileState(*tool, cache)});
    }
    return report;
}

std::string statusText(const StatusReport& report) {
    std::size_t toolWidth = 0, itemWidth = 0;
    for (const StatusRow& row : report.rows) {
        toolWidth = std::max(toolWidth, row.tool.size());
        itemWidth = std::max(itemWidth, row.item.size());
    }
    std::string text;
    for (const StatusRow& row : report.rows) {
        text += row.tool + std::string(toolWidth - row.tool.size() + 2, ' ');
        text += row.item + std::string(itemWidth - row.item.size() + 3, ' ');
        text += row.state + "\n";
    }
    return text;
}

int runStatus(const Addon& addon, std::FILE* out, std::FILE* err) {
    const StatusReport report = addonStatus(addon);
    std::fputs(statusText(report).c_str(), out);
    if (report.settingsRead) return 0;
    std::fprintf(err, "changer: %s\n", report.settingsFailure.c_str());
    return 1;
}

}  // namespace changer
