/*
 * Grades language tags against each other and picks the entry of a multilingual text that suits a
 * player. Comparisons go through one normalised spelling; languageFit turns a pair of tags into a
 * grade, and bestEntry uses that grade for one preferred language at a time. Locale names are cut
 * down and validated with the same tag check that tool files pass.
 */
#include "languages.h"

#include <algorithm>
#include <cctype>

namespace changer {

namespace {

// std::tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
// hence the cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The tag in one spelling: lowercase, '-' between its subtags.
std::string spelled(std::string_view tag) {
    std::string out;
    for (char c : tag) out += c == '_' ? '-' : lower(c);
    return out;
}

// Without a separator the search gives npos, which min turns into the whole tag.
std::string_view primary(std::string_view tag) { return tag.substr(0, std::min(tag.find_first_of("-_"), tag.size())); }

}  // namespace

const TranslatedText* ToolLanguages::find(const TextPlace& place) const {
    for (const TranslatedText& text : texts)
        if (text.place == place) return &text;
    return nullptr;
}

std::vector<std::string> ToolLanguages::tags() const {
    std::vector<std::string> tags;
    const auto add = [&](const std::string& tag) {
        if (tag.empty()) return;
        // The first spelling met is kept: after "de-AT", a later "de-at" adds nothing.
        if (std::none_of(tags.begin(), tags.end(), [&](const std::string& t) { return sameTag(t, tag); })) tags.push_back(tag);
    };
    for (const TranslatedText& text : texts)
        for (const Translation& entry : text.entries) add(entry.language);
    for (const WindowTextsOf& language : window) add(language.language);
    return tags;
}

bool isLanguageTag(std::string_view tag) {
    std::size_t start = 0;
    // Running while start equals the size lets an empty last part be seen and rejected: "de-" has
    // size 3, and its second part starts at 3.
    for (bool first = true; start <= tag.size(); first = false) {
        const std::size_t end = std::min(tag.find('-', start), tag.size());
        const std::string_view part = tag.substr(start, end - start);
        const bool letters = std::all_of(part.begin(), part.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        const bool alnum = std::all_of(part.begin(), part.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (first ? !(letters && part.size() >= 2 && part.size() <= 3) : !(alnum && !part.empty() && part.size() <= 8))
            return false;
        start = end + 1;
    }
    return true;
}

bool sameTag(std::string_view a, std::string_view b) { return spelled(a) == spelled(b); }

int languageFit(std::string_view tag, std::string_view wanted) {
    const std::string t = spelled(tag), w = spelled(wanted);
    if (t.empty() || w.empty()) return 0;
    if (t == w) return 3;
    // The '-' test makes the match end at a subtag: "de" is no start of "deu", but it is of
    // "de-AT".
    if (w.size() > t.size() && w.compare(0, t.size(), t) == 0 && w[t.size()] == '-') return 2;
    return primary(t) == primary(w) ? 1 : 0;
}

std::size_t bestEntry(const std::vector<std::string>& tags, const std::vector<std::string>& preferred) {
    // The order of preference outranks the fit: for a player of "de-AT" then "en", the tags "en"
    // and "de-DE" give index 1, though "en" would fit exactly.
    for (const std::string& wanted : preferred) {
        std::size_t best = 0;
        int fit = 0;
        // A strictly better grade is needed to replace the choice, so the earliest of equal
        // entries wins.
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (const int f = languageFit(tags[i], wanted); f > fit) best = i, fit = f;
        if (fit > 0) return best;
    }
    return 0;
}

std::string localeLanguage(std::string_view locale) {
    const std::string_view name = locale.substr(0, std::min(locale.find_first_of(".@"), locale.size()));
    if (name.empty() || name == "C" || name == "POSIX") return "";
    std::string tag(name);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return isLanguageTag(tag) ? tag : "";
}

}  // namespace changer
