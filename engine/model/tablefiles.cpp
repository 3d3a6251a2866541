/*
 * Flattens a tool's tables into one list, each entry holding a file's path and where the tables
 * name it. The entries point into the Tool and its tables, so those must outlive the list.
 */
#include "tablefiles.h"

namespace changer {

std::vector<TableFile> tableFiles(const Tool& tool) {
    std::vector<TableFile> files;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Group& group = tool.groups[g];
        files.push_back({TableFile::Placeholder, group.placeholder, &tool, g});
        for (std::size_t i = 0; i < group.options.size(); ++i) {
            const Option& option = group.options[i];
            const int value = static_cast<int>(i + 1);
            // The snippet must not be null: an empty string marks an option that fills no block,
            // and it gets no entry.
            if (*option.snippet) files.push_back({TableFile::Snippet, option.snippet, &tool, g, &option, value});
            files.push_back({TableFile::Preview, option.preview, &tool, g, &option, value});
        }
    }
    if (tool.wholeFile)
        for (const changer::Variant& variant : tool.wholeFile->variants)
            files.push_back({TableFile::Variant, variant.file, &tool, 0, nullptr, 0, &variant});
    return files;
}

std::vector<TableFile> tableFiles(const std::vector<const Tool*>& tools) {
    std::vector<TableFile> files;
    for (const Tool* tool : tools) {
        std::vector<TableFile> own = tableFiles(*tool);
        files.insert(files.end(), own.begin(), own.end());
    }
    return files;
}

}  // namespace changer
