// What `check` says of a tool file's languages: a text that a player of one of the tool's
// languages reads in another, and window texts that a language of the tool lacks.
#include "check.h"

#include "toolfile.h"
#include "windowtexts.h"

#include <algorithm>

namespace changer {

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The text as an author finds it in the file.
std::string placeText(const Tool& tool, const TextPlace& place) {
    const auto option = [&](const char* what) {
        const Group& group = tool.groups[place.group];
        return std::string(what) + " of option " + quoted(optionKey(group.options[place.option])) + " in group " + quoted(group.key);
    };
    switch (place.kind) {
    case TextPlace::Title: return "the title";
    case TextPlace::Button: return "the install button's label";
    case TextPlace::Warning: return "the warning";
    case TextPlace::Success: return "the success text";
    case TextPlace::GroupLabel: return "the label of group " + quoted(tool.groups[place.group].key);
    case TextPlace::OptionLabel: return option("the label");
    case TextPlace::OptionDescription: return option("the description");
    }
    return "a text";
}

bool gives(const std::vector<std::string>& tags, const std::string& tag) {
    return std::any_of(tags.begin(), tags.end(), [&](const std::string& t) { return sameTag(t, tag); });
}

// The first few names, quoted, and how many more.
std::string fewOf(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < names.size() && i < 4; ++i) shown.push_back(quoted(names[i]));
    if (names.size() > 4) shown.push_back(std::to_string(names.size() - 4) + " more");
    return listed(shown);
}

}  // namespace

void checkLanguages(const Tool& tool, std::vector<CheckProblem>& notes) {
    if (!tool.languages) return;
    const ToolLanguages& languages = *tool.languages;
    const std::vector<std::string> all = languages.tags();
    if (all.empty()) return;
    for (const TranslatedText& text : languages.texts) {
        std::vector<std::string> has, missing;
        for (const Translation& entry : text.entries) has.push_back(entry.language);
        // A plain string is taken to be in the tool's default language, its first.
        if (!text.translated()) has = {all.front()};
        for (const std::string& tag : all)
            if (!gives(has, tag)) missing.push_back(tag);
        if (missing.empty()) continue;
        const std::string reads = text.translated() ? "its " + quoted(text.entries.front().language) + " text" : "it as written";
        notes.push_back({languages.file, static_cast<std::size_t>(text.line),
                         placeText(tool, text.place) + " has no " + fewOf(missing) + ", which other texts of the tool have: a player of " +
                             missing.front() + " reads " + reads});
    }
    // The window's own texts: the program's languages, and those the tool file gives.
    std::vector<WindowTextEntry> catalogue;  // those a tool file may give
    for (const WindowTextEntry& entry : windowTextCatalogue())
        if (entry.key) catalogue.push_back(entry);
    for (const std::string& tag : all) {
        const bool program = std::any_of(catalogueLanguages().begin(), catalogueLanguages().end(),
                                         [&](const std::string& own) { return languageFit(own, tag) > 0; });
        if (program) continue;
        const auto given = std::find_if(languages.window.begin(), languages.window.end(),
                                        [&](const WindowTextsOf& w) { return sameTag(w.language, tag); });
        std::vector<std::string> missing;
        for (const WindowTextEntry& entry : catalogue) {
            const bool has = given != languages.window.end() &&
                             std::any_of(given->texts.begin(), given->texts.end(), [&](const auto& t) { return t.first == entry.key; });
            if (!has) missing.push_back(entry.key);
        }
        if (missing.empty()) continue;
        // At its [texts] table, else at the first text in that language.
        std::size_t line = given != languages.window.end() ? static_cast<std::size_t>(given->line) : 0;
        for (const TranslatedText& text : languages.texts)
            for (const Translation& entry : text.entries)
                if (line == 0 && sameTag(entry.language, tag)) line = static_cast<std::size_t>(text.line);
        notes.push_back({languages.file, line,
                         "the window's own texts in " + tag + " lack " + fewOf(missing) + " (of " + std::to_string(catalogue.size()) +
                             "; the program has them in English and German): add them under [texts." + tag + "], or a player of " +
                             tag + " reads them in " + (all.front() == tag || !languageFit("de", all.front()) ? "English" : "German")});
    }
}

}  // namespace changer
