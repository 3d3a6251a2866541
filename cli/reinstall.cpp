/*
 * Turns the option keys of a last install into option numbers, one per group in the tool's order,
 * matching by key so that options moved within their group are still found.
 */
#include "reinstall.h"

#include "optionkey.h"

namespace changer {

Reinstall reinstallChoices(const Tool& tool, const std::vector<std::string>& last) {
    Reinstall result;
    for (std::size_t g = 0; g < tool.groups.size(); ++g) {
        const Group& group = tool.groups[g];
        // Groups beyond the end of last count as having no key.
        const std::string key = g < last.size() ? last[g] : "";
        int value = 0;
        for (std::size_t i = 0; i < group.options.size() && !key.empty(); ++i)
            if (optionKey(group.options[i]) == key) value = static_cast<int>(i + 1);
        result.choices.push_back(value);
        // A key counts even when its option is gone: known says that a choice was recorded, not
        // that it still exists.
        result.known = result.known || !key.empty();
        if (value != 0) continue;
        result.notes.push_back(key.empty() ? "the " + std::string(group.key) +
                                                 " group was not in the last install: it keeps what its block holds"
                                           : "the option " + key + " of the " + group.key +
                                                 " group, installed last, no longer exists: the group keeps what its block holds");
    }
    return result;
}

}  // namespace changer
