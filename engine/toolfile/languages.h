// The languages of a tool file's texts: any text the players read may be a table of language
// tags, the first entry the default. The reader keeps every entry, as written, for `describe` and
// `check`, and gives the tool's fields the entry that best fits the player's languages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// Which text of a tool it is.
struct TextPlace {
    enum Kind { Title, Button, Warning, Success, GroupLabel, OptionLabel, OptionDescription } kind;
    std::size_t group = 0, option = 0;  // from 0, where the kind has them
    bool operator==(const TextPlace& other) const {
        return kind == other.kind && group == other.group && option == other.option;
    }
};

struct Translation {
    std::string language;  // a tag as written ("de", "zh-Hans"); "" for a plain string
    std::string text;
};

// One text as the tool file gives it, and where.
struct TranslatedText {
    TextPlace place;
    int line = 0, column = 0;
    std::vector<Translation> entries;  // as written, the default first; one with no tag for a string
    bool translated() const { return !entries.empty() && !entries.front().language.empty(); }
};

// The window's own texts a tool file gives for one language (`[texts.LANG]`), by catalogue key.
struct WindowTextsOf {
    std::string language;
    int line = 0, column = 0;
    std::vector<std::pair<std::string, std::string>> texts;  // as written
};

// Every text of a tool read from a file, in all its languages.
struct ToolLanguages {
    std::string file;                     // the tool file, as named to the reader
    std::vector<TranslatedText> texts;    // every text the players read, in the tool's order
    std::vector<WindowTextsOf> window;    // as written
    const TranslatedText* find(const TextPlace& place) const;
    // Every language tag the tool's texts or window texts name, in order of first appearance.
    std::vector<std::string> tags() const;
};

// Whether `tag` is a language tag as a tool file may write it: a language of 2 or 3 letters,
// then subtags of 1 to 8 letters or digits after '-' ("de", "de-AT", "zh-Hans-CN").
bool isLanguageTag(std::string_view tag);

// Two tags for the same language and region: case and '_' for '-' do not matter.
bool sameTag(std::string_view a, std::string_view b);

// How well an entry of language `tag` serves a player of `wanted`: 3 the same tag, 2 the
// entry's tag is the start of the player's ("de" for "de-AT"), 1 the same language in another
// region ("de-DE" for "de-AT"), 0 another language.
int languageFit(std::string_view tag, std::string_view wanted);

// The index of the entry to show a player of `preferred` (best first): the first that fits the
// first language that any fits, best fit first; 0, the default, when none fits.
std::size_t bestEntry(const std::vector<std::string>& tags, const std::vector<std::string>& preferred);

// The player's languages, best first: on Windows the user interface's; elsewhere the first of
// LC_ALL, LC_MESSAGES and LANG that is set ("de_DE.UTF-8" is "de-DE"; "C" and "POSIX" are none).
std::vector<std::string> playerLanguages();

// A POSIX locale name as a language tag: "de_DE.UTF-8@euro" is "de-DE"; "" for C, POSIX or none.
std::string localeLanguage(std::string_view locale);

}  // namespace changer
