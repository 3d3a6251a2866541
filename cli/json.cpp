#include "json.h"

#include "arguments.h"
#include "toolfile.h"

#include <nlohmann/json.hpp>

namespace changer {

namespace {

// Keys in the order written here, so the documents read as the README shows them.
using Json = nlohmann::ordered_json;

// Bytes that are not UTF-8 (a hand-edited line in a message) become U+FFFD instead of failing.
std::string text(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json problems(const std::vector<CheckProblem>& list) {
    Json array = Json::array();
    for (const CheckProblem& problem : list)
        array.push_back({{"file", problem.file},
                         {"line", problem.line},
                         {"message", problem.message},
                         {"text", formatProblem(problem)}});
    return array;
}

// The file replaced whole, its backup and every variant with the choices it is for, by number
// as status gives them and by name as a tool file's `when` does.
Json wholeFileJson(const Tool& tool) {
    const WholeFile& whole = *tool.wholeFile;
    Json choosers = Json::array(), variants = Json::array();
    for (std::size_t group : whole.choosers) choosers.push_back(tool.groups[group].key);
    for (std::size_t v = 0; v < whole.variants.size(); ++v) {
        const VariantMatch match = variantChoices(tool, v);
        Json values = Json::object(), names = Json::object();
        for (std::size_t c = 0; c < match.values.size(); ++c) {
            const auto& [key, options] = match.values[c];
            values[key] = options;
            Json keys = Json::array();
            for (int value : options) keys.push_back(optionKey(tool.groups[whole.choosers[c]].options[static_cast<std::size_t>(value - 1)]));
            names[key] = keys;
        }
        variants.push_back({{"file", match.file}, {"values", values}, {"names", names}});
    }
    return {{"file", whole.file}, {"backup", whole.backup}, {"choosingGroups", choosers}, {"variants", variants}};
}

}  // namespace

std::string listJson(const std::vector<const Tool*>& tools) {
    Json array = Json::array();
    for (const Tool* tool : tools) {
        Json groups = Json::array();
        for (const Group& group : tool->groups) {
            Json options = Json::array();
            for (std::size_t i = 0; i < group.options.size(); ++i) {
                const Option& option = group.options[i];
                options.push_back({{"name", optionKey(option)},
                                   {"label", option.label},
                                   {"description", option.description ? Json(option.description) : Json()},
                                   {"value", i + 1},
                                   {"snippet", *option.snippet ? Json(option.snippet) : Json()},
                                   {"picture", option.preview}});
            }
            groups.push_back({{"key", group.key},
                              {"label", group.label},
                              {"placeholder", group.placeholder},
                              {"options", options}});
        }
        array.push_back({{"name", tool->name},
                         {"version", tool->version ? Json(tool->version) : Json()},
                         {"title", tool->window.title},
                         {"settingsFile", tool->spliced.file},
                         {"groups", groups},
                         {"wholeFile", tool->wholeFile ? wholeFileJson(*tool) : Json()}});
    }
    return text({{"tools", array}});
}

std::string statusJson(const StatusReport& report) {
    Json rows = Json::array();
    for (const StatusRow& row : report.rows) {
        Json item = {{"tool", row.tool}, {"item", row.item}, {"state", row.state}, {"values", row.values}};
        // As the text says them: "file:line: how the block differs and what an install does".
        if (row.item != "secondary file") {
            item["handEdits"] = row.handEdits;
            // The option key of the tool's last install ("" in the text: none known), and whether
            // a file the tool writes changed from outside since.
            item["lastInstalled"] = row.lastInstalled.empty() ? Json() : Json(row.lastInstalled);
            item["changedOutside"] = row.changedOutside;
        }
        if (row.item == "secondary file") {
            // Which variant the file is: the choosing groups' options, and the variant's file.
            Json variants = Json::array();
            for (const VariantMatch& match : row.variants) {
                Json values = Json::object();
                for (const auto& [key, options] : match.values) values[key] = options;
                variants.push_back({{"file", match.file}, {"values", values}});
            }
            item["variants"] = variants;
        }
        rows.push_back(item);
    }
    Json tools = Json::array();
    for (const auto& [name, version] : report.versions)
        tools.push_back({{"name", name}, {"version", version.empty() ? Json() : Json(version)}});
    return text({{"ok", report.problems.empty()},
                 {"tools", tools},
                 {"rows", rows},
                 {"problems", problems(report.problems)},
                 {"changedOutside", report.changedOutside}});
}

std::string checkJson(const CheckResult& result) {
    return text({{"ok", result.problems.empty()},
                 {"filesChecked", result.filesChecked},
                 {"problems", problems(result.problems)},
                 {"notes", problems(result.notes)}});
}

}  // namespace changer
