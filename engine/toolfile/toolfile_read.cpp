// Reads a tool file. The file comes from strangers, so nothing is taken on trust: every key is
// known, every value has its type and bounds, every path stays inside the add-on, and the
// tables agree with each other before any install could run them. The first fault stops it.
#include "toolfile.h"

#include "languages.h"
#include "windowtexts.h"

#include "files.h"
#include "guard.h"
#include "hostpath.h"
#include "letters.h"
#include "ownfiles.h"
#include "report.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cctype>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

namespace changer {

namespace {

// The first fault found; thrown to leave the reading at once.
struct Refusal {
    toml::source_position at;
    std::string message;
};

[[noreturn]] void refuse(const toml::source_region& where, std::string message) {
    throw Refusal{where.begin, std::move(message)};
}

// Everything the tool points into, owned by the pointer readToolText returns.
struct Storage {
    std::deque<std::string> strings;
    std::deque<std::vector<Option>> options;
    std::vector<Group> groups;
    std::vector<BlockSpec> blocks;
    std::vector<std::size_t> choosers;
    std::vector<Variant> variants;
    WholeFile whole{nullptr, nullptr, {nullptr, 0}, {nullptr, 0}};
    Tool tool{nullptr, {}, {nullptr, 0}, {nullptr, nullptr, {nullptr, 0}}, nullptr};
    ToolLanguages languages;

    const char* keep(std::string text) {
        strings.push_back(std::move(text));
        return strings.back().c_str();
    }
};

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "; did you mean 'x'?" for the known name nearest to a typo, when one is near enough.
std::string suggestion(std::string_view word, const std::vector<std::string>& known) {
    if (word.size() > 64) return "";  // no typo of a short name; and keeps the work small
    const std::string* best = nullptr;
    std::size_t bestDistance = 0;
    for (const std::string& name : known) {
        const std::size_t d = editDistance(word, name);
        if (!best || d < bestDistance) best = &name, bestDistance = d;
    }
    const std::size_t allowed = std::max<std::size_t>(1, std::min<std::size_t>(2, word.size() / 3));
    if (!best || bestDistance > allowed) return "";
    return "; did you mean '" + *best + "'?";
}

const char* typeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::table: return "a table";
        case toml::node_type::array: return "an array";
        case toml::node_type::string: return "a string";
        case toml::node_type::integer: return "an integer";
        case toml::node_type::floating_point: return "a number with a fraction";
        case toml::node_type::boolean: return "true or false";
        default: return "a date or time";
    }
}

bool hasControl(const std::string& text, bool tabAllowed) {
    return std::any_of(text.begin(), text.end(), [&](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return (c < 0x20 && !(tabAllowed && c == '\t')) || c == 0x7F;
    });
}

// Why one name of a path would not name, on Windows, the file it reads as elsewhere; empty
// when it does. A tool file may be used on either system, so every name must mean one thing.
std::string nameFault(std::string_view name) {
    if (name == "..") return "leaves the add-on folder ('..')";
    return windowsNameFault(name);
}

// Why `path` is no file inside the add-on folder; empty when it is one.
std::string pathFault(const std::string& path) {
    if (path.empty()) return "is empty";
    if (hasControl(path, false)) return "holds a control character";
    if (path[0] == '\\' || path[0] == '/') return "is absolute; paths are inside the add-on folder";
    if (path.find(':') != std::string::npos) return "names a drive or stream (':'); paths are inside the add-on folder";
    if (path.back() == '\\' || path.back() == '/') return "names a folder, not a file";
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        if (const std::string fault = nameFault(std::string_view(path).substr(start, end - start)); !fault.empty())
            return fault;
        start = end + 1;
    }
    return "";
}

// The same file on Windows, where a tool file may be used: case, the kind of slash, empty and
// "." names and trailing dots and blanks do not matter.
std::string sameFileKey(const std::string& path) { return pathKey(path, true); }

// Why `key` cannot name a tool, group or option on the command line; empty when it can.
std::string keyFault(const std::string& key) {
    if (key.empty()) return "is empty";
    for (const char32_t c : characters(key)) {
        const bool ascii = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ascii && (c < 0x80 || !isLetter(c) || lowercase(c) != c))
            return "may hold only lowercase letters (of any language), digits and '-'";
    }
    if (key.front() == '-' || key.back() == '-') return "may not start or end with '-'";
    if (key.find_first_not_of("0123456789-") == std::string::npos) return "would read as a number";
    return "";
}

// A table whose keys are all known; what it reads comes checked.
class Fields {
public:
    Fields(const toml::table& table, std::string name, std::initializer_list<const char*> known)
        : table_(table), name_(std::move(name)) {
        std::vector<std::string> names(known.begin(), known.end());
        for (auto&& [key, node] : table) {
            (void)node;
            if (std::find(names.begin(), names.end(), key.str()) == names.end())
                refuse(key.source(), "unknown key '" + std::string(key.str()) + "' in " + name_ + suggestion(key.str(), names));
        }
    }

    const toml::table& table() const { return table_; }
    const toml::node* find(const char* key) const { return table_.get(key); }

    const toml::node& need(const char* key) const {
        const toml::node* node = find(key);
        if (!node) refuse(table_.source(), name_ + " has no '" + key + "'");
        return *node;
    }

    // A string of at most kMaxToolText bytes; a required one may not be empty.
    std::string text(const char* key, bool required) const {
        const toml::node* node = required ? &need(key) : find(key);
        if (!node) return "";
        return textOf(*node, key);
    }

    static std::string textOf(const toml::node& node, const std::string& key) {
        const auto* value = node.as_string();
        if (!value) refuse(node.source(), wrongType(key.c_str(), "a string", node));
        const std::string& text = value->get();
        if (text.empty()) refuse(node.source(), "'" + key + "' is empty");
        if (text.size() > kMaxToolText)
            refuse(node.source(), "'" + key + "' is longer than " + std::to_string(kMaxToolText) + " bytes");
        return text;
    }

    // A text the window shows on one line (`lineBreaks`: or on several).
    static std::string labelOf(const toml::node& node, const std::string& key, bool lineBreaks = false) {
        std::string text = textOf(node, key);
        const bool broken = std::any_of(text.begin(), text.end(), [&](char c) {
            const unsigned char u = static_cast<unsigned char>(c);
            return (u < 0x20 && u != '\t' && !(lineBreaks && u == '\n')) || u == 0x7F;
        });
        if (broken) refuse(node.source(), "'" + key + "' holds a control character");
        return text;
    }

    // A text the window shows on one line.
    std::string label(const char* key, bool required) const {
        std::string text = this->text(key, required);
        if (hasControl(text, true)) refuse(need(key).source(), "'" + std::string(key) + "' holds a control character");
        return text;
    }

    std::string path(const char* key) const {
        std::string path = text(key, true);
        const std::string fault = pathFault(path);
        if (!fault.empty()) refuse(need(key).source(), "'" + std::string(key) + "' path '" + path + "' " + fault);
        return path;
    }

    std::string key(const char* key) const {
        std::string name = text(key, true);
        const std::string fault = keyFault(name);
        if (!fault.empty()) refuse(need(key).source(), "'" + std::string(key) + "' '" + name + "' " + fault);
        return name;
    }

    long long integer(const char* key, long long low, long long high) const { return integerOf(need(key), key, low, high); }

    // `count` integers; bounds per position (a rectangle's width and height are not negative).
    std::vector<int> integers(const char* key, std::initializer_list<std::pair<long long, long long>> bounds) const {
        const toml::node& node = need(key);
        const auto* array = node.as_array();
        if (!array) refuse(node.source(), wrongType(key, "an array of integers", node));
        if (array->size() != bounds.size())
            refuse(node.source(), "'" + std::string(key) + "' must hold " + std::to_string(bounds.size()) + " integers");
        std::vector<int> values;
        auto bound = bounds.begin();
        for (const toml::node& item : *array) {
            values.push_back(static_cast<int>(integerOf(item, key, bound->first, bound->second)));
            ++bound;
        }
        return values;
    }

    Rect rect(const char* key) const {
        if (!find(key)) return {0, 0, 0, 0};
        const std::vector<int> v = integers(key, {{-kCoordinate, kCoordinate}, {-kCoordinate, kCoordinate}, {0, kCoordinate}, {0, kCoordinate}});
        return {v[0], v[1], v[2], v[3]};
    }

    const toml::table* optionalTable(const char* key) const {
        const toml::node* node = find(key);
        if (!node) return nullptr;
        if (!node->as_table()) refuse(node->source(), wrongType(key, "a table", *node));
        return node->as_table();
    }

    // [[key]] tables, 1 to `most` of them.
    const toml::array& tables(const char* key, std::size_t most) const {
        const toml::node& node = need(key);
        const auto* array = node.as_array();
        if (!array || !array->is_array_of_tables())
            refuse(node.source(), "'" + std::string(key) + "' must be tables: [[" + key + "]]");
        if (array->empty()) refuse(node.source(), name_ + " has no '" + key + "'");
        if (array->size() > most)
            refuse((*array)[most].source(), "more than " + std::to_string(most) + " '" + key + "' tables");
        return *array;
    }

    static constexpr long long kCoordinate = 32767;

    static std::string wrongType(const char* key, const char* wanted, const toml::node& node) {
        return "'" + std::string(key) + "' must be " + wanted + ", not " + typeName(node.type());
    }

private:
    static long long integerOf(const toml::node& node, const char* key, long long low, long long high) {
        const auto* value = node.as_integer();
        if (!value) refuse(node.source(), wrongType(key, "an integer", node));
        const long long number = value->get();
        if (number < low || number > high)
            refuse(node.source(), "'" + std::string(key) + "' must be " + std::to_string(low) + " to " + std::to_string(high));
        return number;
    }

    const toml::table& table_;
    std::string name_;
};

const char* const kCommands[] = {"list", "check", "status", "restore", "reinstall", "describe", "init", "pack", "help"};

// toml++ keeps a table's keys sorted; the order they are written in is their positions'.
std::vector<std::pair<const toml::key*, const toml::node*>> asWritten(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [key, node] : table) entries.push_back({&key, &node});
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position x = a.first->source().begin, y = b.first->source().begin;
        return x.line != y.line ? x.line < y.line : x.column < y.column;
    });
    return entries;
}

// A language tag as a key of a text's table or of [texts]: one each.
void checkTag(const toml::key& tag, const std::string& where, const std::vector<std::string>& before) {
    const std::string name(tag.str());
    if (!isLanguageTag(name))
        refuse(tag.source(), "'" + name + "' in " + where + " is no language tag (such as en, de-AT or zh-Hans)");
    for (const std::string& other : before)
        if (sameTag(other, name)) refuse(tag.source(), where + " gives the language '" + name + "' twice");
}

class Reader {
public:
    Reader(Storage& storage, const std::vector<std::string>& languages) : s_(storage), preferred_(languages) {}

    void read(const toml::table& root) {
        const Fields top(root, "the tool", {"name", "version", "title", "button", "warning", "success", "window", "settings", "group", "block", "whole", "texts"});
        s_.tool.languages = &s_.languages;
        readHeader(top);
        if (const toml::table* texts = top.optionalTable("texts")) readWindowTexts(*texts);
        const Fields settings(tableOf(top, "settings"), "[settings]", {"file", "backup"});
        s_.tool.spliced.file = s_.keep(settings.path("file"));
        s_.tool.spliced.backup = s_.keep(settings.path("backup"));
        checkDistinct(settings, "backup", s_.tool.spliced.backup, {{s_.tool.spliced.file, "the settings file"}});

        for (const toml::node& group : top.tables("group", kMaxToolGroups)) readGroup(*group.as_table());
        for (std::size_t g = 0; g < s_.groups.size(); ++g) s_.groups[g].options = Span<Option>(s_.options[g].data(), s_.options[g].size());
        s_.tool.groups = Span<Group>(s_.groups.data(), s_.groups.size());

        for (const toml::node& block : top.tables("block", kMaxToolBlocks)) readBlock(*block.as_table());
        s_.tool.spliced.blocks = Span<BlockSpec>(s_.blocks.data(), s_.blocks.size());
        checkSnippets();

        if (const toml::table* whole = top.optionalTable("whole")) readWhole(*whole);
        checkEveryGroupCounts(top);

        checkNotRead(settings, "file", s_.tool.spliced.file, true);
        checkNotRead(settings, "backup", s_.tool.spliced.backup, false);
        if (const toml::table* whole = top.optionalTable("whole")) {
            const Fields fields(*whole, "[whole]", {"file", "backup", "variant"});
            checkNotRead(fields, "file", s_.whole.file, true);
            checkNotRead(fields, "backup", s_.whole.backup, false);
        }
    }

private:
    // A text the players read: a string, or a table of language tags whose first entry is the
    // default (`label = { en = "Cab Lights", de = "Kabinenlicht" }`); the player's language's
    // entry, kept with all the others. Null where an optional one is left out.
    const char* shown(const Fields& fields, const char* key, bool required, TextPlace place) {
        const toml::node* node = required ? &fields.need(key) : fields.find(key);
        if (!node) return nullptr;
        TranslatedText text{place, static_cast<int>(node->source().begin.line), static_cast<int>(node->source().begin.column), {}};
        if (const toml::table* table = node->as_table()) {
            std::vector<std::string> tags;
            for (const auto& [tag, value] : asWritten(*table)) {
                checkTag(*tag, "'" + std::string(key) + "'", tags);
                tags.emplace_back(tag->str());
                text.entries.push_back({tags.back(), Fields::labelOf(*value, std::string(key) + "." + tags.back())});
            }
            if (tags.empty()) refuse(node->source(), "'" + std::string(key) + "' gives no language");
        } else if (node->is_string()) {
            text.entries.push_back({"", Fields::labelOf(*node, key)});
        } else {
            refuse(node->source(), "'" + std::string(key) + "' must be a string or a table of languages, not " + typeName(node->type()));
        }
        std::vector<std::string> tags;
        for (const Translation& entry : text.entries) tags.push_back(entry.language);
        const char* chosen = s_.keep(text.entries[bestEntry(tags, preferred_)].text);
        s_.languages.texts.push_back(std::move(text));
        return chosen;
    }

    // [texts.LANG]: the window's own texts in the players' languages, by the catalogue's keys,
    // each with the catalogue's "{name}"s.
    void readWindowTexts(const toml::table& texts) {
        std::vector<std::string> keys, tags;
        std::vector<const WindowTextEntry*> keyed;  // by keys' order
        for (const WindowTextEntry& entry : windowTextCatalogue())
            if (entry.key) keys.push_back(entry.key), keyed.push_back(&entry);
        for (const auto& [tag, node] : asWritten(texts)) {
            checkTag(*tag, "[texts]", tags);
            tags.emplace_back(tag->str());
            const toml::table* table = node->as_table();
            if (!table) refuse(node->source(), "[texts." + tags.back() + "] must be a table of the window's texts, not " + typeName(node->type()));
            WindowTextsOf language{tags.back(), static_cast<int>(node->source().begin.line), static_cast<int>(node->source().begin.column), {}};
            for (const auto& [key, value] : asWritten(*table)) {
                const std::string name(key->str());
                const auto entry = std::find(keys.begin(), keys.end(), name);
                if (entry == keys.end())
                    refuse(key->source(), "unknown key '" + name + "' in [texts." + tags.back() + "]" + suggestion(name, keys));
                const std::string text = Fields::labelOf(*value, name, true);
                const std::vector<std::string> wanted = placeholdersOf(keyed[entry - keys.begin()]->english);
                if (placeholdersOf(text) != wanted) {
                    std::string names;
                    for (const std::string& n : wanted) names += (names.empty() ? "" : ", ") + n;
                    refuse(value->source(), "'" + name + "' in [texts." + tags.back() + "] must hold " +
                                                (names.empty() ? std::string("no {name}") : names + " and no other {name}") +
                                                ", as the window's own text does");
                }
                language.texts.push_back({name, text});
            }
            s_.languages.window.push_back(std::move(language));
        }
    }

    const toml::table& tableOf(const Fields& fields, const char* key) {
        const toml::table* table = fields.optionalTable(key);
        if (!table) fields.need(key);
        return *table;
    }

    void readHeader(const Fields& top) {
        const std::string name = top.key("name");
        if (std::find(std::begin(kCommands), std::end(kCommands), name) != std::end(kCommands))
            refuse(top.need("name").source(), "'name' '" + name + "' is a command of changer");
        s_.tool.name = s_.keep(name);
        if (top.find("version")) s_.tool.version = s_.keep(top.label("version", true));
        WindowSpec& window = s_.tool.window;
        window.title = shown(top, "title", true, {TextPlace::Title});
        window.buttonLabel = shown(top, "button", true, {TextPlace::Button});
        window.warning = shown(top, "warning", true, {TextPlace::Warning});
        window.success = shown(top, "success", true, {TextPlace::Success});
        // The class names the window to programs, in one language: the default title's.
        window.className = s_.keep(s_.languages.texts.front().entries.front().text);
        if (const toml::table* table = top.optionalTable("window")) {
            const Fields fields(*table, "[window]", {"class", "frame", "button"});
            if (fields.find("class")) window.className = s_.keep(fields.label("class", true));
            window.frame = fields.rect("frame");
            window.button = fields.rect("button");
        }
    }

    void readGroup(const toml::table& table) {
        const Fields fields(table, "[[group]]", {"key", "label", "placeholder", "box", "panel", "option"});
        Group group{nullptr, nullptr, {0, 0, 0, 0}, {0, 0}, nullptr, {nullptr, 0}};
        const std::string key = fields.key("key");
        for (const Group& other : s_.groups)
            if (commandLineKey(other.key) == commandLineKey(key))
                refuse(fields.need("key").source(), "two groups have the key '" + key + "'" +
                                                      (key == other.key ? "" : " (as '" + std::string(other.key) + "' on the command line)"));
        group.key = s_.keep(key);
        group.label = shown(fields, "label", true, {TextPlace::GroupLabel, s_.groups.size()});
        group.placeholder = s_.keep(fields.path("placeholder"));
        group.box = fields.rect("box");
        if (fields.find("panel")) {
            const std::vector<int> p = fields.integers("panel", {{-Fields::kCoordinate, Fields::kCoordinate}, {-Fields::kCoordinate, Fields::kCoordinate}});
            group.panel = {p[0], p[1]};
        }
        std::vector<Option> options;
        optionTables_.emplace_back();
        for (const toml::node& option : fields.tables("option", kMaxGroupOptions)) {
            options.push_back(readOption(*option.as_table(), options, {TextPlace::OptionLabel, s_.groups.size(), options.size()}));
            optionTables_.back().push_back(option.as_table());
        }
        s_.options.push_back(std::move(options));
        s_.groups.push_back(group);
    }

    Option readOption(const toml::table& table, const std::vector<Option>& before, TextPlace place) {
        const Fields fields(table, "[[group.option]]", {"key", "label", "description", "snippet", "picture", "control", "radio"});
        Option option{};
        option.label = shown(fields, "label", true, place);
        const bool given = fields.find("key") != nullptr;
        if (given) option.key = s_.keep(fields.key("key"));
        // From the default label, whichever the player reads: a translation never changes a key.
        else if (s_.languages.texts.back().translated()) option.key = s_.keep(labelKey(s_.languages.texts.back().entries.front().text.c_str()));
        place.kind = TextPlace::OptionDescription;
        option.description = shown(fields, "description", false, place);
        const std::string key = optionKey(option);
        if (!given && !keyFault(key).empty())
            refuse(table.source(), "option '" + std::string(option.label) + "' needs a 'key': its label gives none that the command line takes");
        const toml::source_region& at = given ? fields.need("key").source() : table.source();
        for (const Option& other : before)
            if (commandLineKey(optionKey(other)) == commandLineKey(key))
                refuse(at, "two options of the group have the key '" + key + "'");
        // Needed only where the group fills a block, which the blocks, read later, tell.
        option.snippet = s_.keep(fields.find("snippet") ? fields.path("snippet") : std::string());
        option.preview = s_.keep(fields.path("picture"));
        if (fields.find("control")) {
            // 1 is the install button's; each radio button needs an id of its own.
            option.controlId = static_cast<int>(fields.integer("control", kInstallButtonId + 1, 65535));
            for (const std::vector<Option>& group : s_.options)
                for (const Option& other : group)
                    if (other.controlId == option.controlId) refuse(fields.need("control").source(), "two options have the control " + std::to_string(option.controlId));
            for (const Option& other : before)
                if (other.controlId == option.controlId) refuse(fields.need("control").source(), "two options have the control " + std::to_string(option.controlId));
        }
        option.radio = fields.rect("radio");
        return option;
    }

    std::vector<std::string> groupKeys() const {
        std::vector<std::string> keys;
        for (const Group& group : s_.groups) keys.push_back(group.key);
        return keys;
    }

    // The index of the group `node` names, which must be a string.
    std::size_t groupNamed(const std::string& key, const toml::source_region& at) const {
        for (std::size_t g = 0; g < s_.groups.size(); ++g)
            if (key == s_.groups[g].key) return g;
        refuse(at, "no group has the key '" + key + "'" + suggestion(key, groupKeys()));
    }

    void readBlock(const toml::table& table) {
        const Fields fields(table, "[[block]]", {"marker", "lines", "group"});
        BlockSpec block{};
        const std::string marker = fields.text("marker", true);
        if (marker.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
            refuse(fields.need("marker").source(), "'marker' holds a line end; a marker is one line");
        block.marker = s_.keep(marker);
        block.length = static_cast<std::size_t>(fields.integer("lines", 1, kMaxBlockLines));
        block.group = groupNamed(fields.text("group", true), fields.need("group").source());
        s_.blocks.push_back(block);
    }

    // Each option of a group that fills a block brings the block's lines; a group that only
    // chooses a variant needs none.
    void checkSnippets() const {
        for (const BlockSpec& block : s_.blocks)
            for (std::size_t o = 0; o < s_.options[block.group].size(); ++o)
                if (*s_.options[block.group][o].snippet == '\0')
                    refuse(optionTables_[block.group][o]->source(),
                           "[[group.option]] has no 'snippet', which option '" + optionKey(s_.options[block.group][o]) +
                               "' needs: group '" + s_.groups[block.group].key + "' fills the block '" + block.marker + "'");
    }

    void checkDistinct(const Fields& fields, const char* key, const std::string& path,
                       std::initializer_list<std::pair<std::string, const char*>> others) const {
        for (const auto& [other, what] : others)
            if (sameFileKey(path) == sameFileKey(other)) refuse(fields.need(key).source(), "'" + std::string(key) + "' '" + path + "' is " + what);
    }

    // An install writes over its targets and the originals it keeps beside them: none may be a
    // file the tool reads, or one install would destroy a snippet, a picture or a variant.
    void checkNotRead(const Fields& fields, const char* key, const std::string& path, bool keepsOriginal) const {
        const std::string original = keepsOriginal ? originalOf(path) : path;
        const std::string written[] = {sameFileKey(path), sameFileKey(original)};
        // What a clash names is put into words only for a clash: a large tool reads thousands of files.
        const auto check = [&](const char* read, const auto& what) {
            const std::string readKey = sameFileKey(read);
            for (int w = 0; w < 2; ++w)
                if (written[w] == readKey)
                    refuse(fields.need(key).source(), "'" + std::string(key) + "' '" + path + "'" +
                                                          (w == 0 ? "" : " keeps its original as " + original) +
                                                          ", which is " + std::string(what()) + ": an install would write over it");
        };
        const auto text = [](const char* what) { return [what] { return what; }; };
        for (const Group& group : s_.groups) {
            check(group.placeholder, [&] { return "the placeholder of group '" + std::string(group.key) + "'"; });
            for (const Option& option : group.options) {
                const auto of = [&](const char* what) {
                    return [&option, &group, what] {
                        return std::string(what) + " of option '" + optionKey(option) + "' in group '" + group.key + "'";
                    };
                };
                if (*option.snippet) check(option.snippet, of("the snippet"));
                check(option.preview, of("the picture"));
            }
        }
        for (const Variant& variant : s_.variants) check(variant.file, text("a variant"));
        // The install's own files: the lock holds no data and may be deleted, and a record left
        // behind would stop every later install.
        check(kLockFile, text("the file installs lock the folder with"));
        check(kUnfinishedRecord, text("the record of an unfinished install"));
        check(kLastChangeFile, text("the record of what the last install replaced"));
        // The originals the first install keeps of the settings files: written over on every
        // install, the add-on's own bytes would be gone.
        for (const char* settings : {s_.tool.spliced.file, s_.whole.file})
            if (settings && sameFileKey(settings) != written[0])
                check(originalOf(settings).c_str(), [settings] { return "where the first install keeps " + std::string(settings) + " as shipped"; });
    }

    void readWhole(const toml::table& table) {
        const Fields fields(table, "[whole]", {"file", "backup", "variant"});
        const std::string settings = s_.tool.spliced.file, settingsBackup = s_.tool.spliced.backup;
        s_.whole.file = s_.keep(fields.path("file"));
        checkDistinct(fields, "file", s_.whole.file, {{settings, "the settings file"}, {settingsBackup, "the settings backup"}});
        s_.whole.backup = s_.keep(fields.path("backup"));
        checkDistinct(fields, "backup", s_.whole.backup,
                      {{settings, "the settings file"}, {settingsBackup, "the settings backup"}, {s_.whole.file, "the whole file itself"}});

        // Per variant, the options each group it names allows (bits by value); 0: not named.
        std::vector<std::array<unsigned, kMaxToolGroups>> named;
        std::vector<const toml::table*> tables;
        std::vector<bool> chooses(s_.groups.size(), false);
        std::size_t choosers = 0;
        for (const toml::node& node : fields.tables("variant", kMaxToolVariants)) {
            const Fields variant(*node.as_table(), "[[whole.variant]]", {"file", "when"});
            s_.variants.push_back(Variant{s_.keep(variant.path("file")), {}});
            named.push_back({});
            tables.push_back(&variant.table());
            const toml::table* when = variant.optionalTable("when");
            if (!when) continue;
            for (auto&& [key, list] : *when) {
                const std::size_t g = groupNamed(std::string(key.str()), key.source());
                if (!chooses[g] && ++choosers > kMaxChoosers)
                    refuse(key.source(), "more than " + std::to_string(kMaxChoosers) + " groups choose the variants");
                chooses[g] = true;
                named.back()[g] = optionBits(s_.groups[g], list);
            }
        }
        for (std::size_t g = 0; g < s_.groups.size(); ++g)
            if (chooses[g]) s_.choosers.push_back(g);
        for (std::size_t v = 0; v < s_.variants.size(); ++v)
            for (std::size_t c = 0; c < s_.choosers.size(); ++c) {
                const Group& group = s_.groups[s_.choosers[c]];
                const unsigned every = static_cast<unsigned>(((1ull << group.options.size()) - 1) << 1);
                const unsigned bits = named[v][s_.choosers[c]];
                s_.variants[v].values[c] = bits ? bits : every;
            }
        s_.whole.choosers = Span<std::size_t>(s_.choosers.data(), s_.choosers.size());
        s_.whole.variants = Span<Variant>(s_.variants.data(), s_.variants.size());
        checkCoverage(table, tables);
        s_.tool.wholeFile = &s_.whole;
    }

    unsigned optionBits(const Group& group, const toml::node& list) const {
        const auto* array = list.as_array();
        if (!array) refuse(list.source(), "'" + std::string(group.key) + "' in 'when' must be an array of option keys, not " + typeName(list.type()));
        if (array->empty()) refuse(list.source(), "'" + std::string(group.key) + "' in 'when' names no option");
        // Composed alike, so that an editor's way of writing "ü" does not matter.
        std::vector<std::string> keys;
        for (const Option& option : group.options) keys.push_back(utf8Of(characters(optionKey(option))));
        unsigned bits = 0;
        for (const toml::node& item : *array) {
            const auto* value = item.as_string();
            if (!value) refuse(item.source(), "option keys of '" + std::string(group.key) + "' are strings, not " + typeName(item.type()));
            const auto found = std::find(keys.begin(), keys.end(), utf8Of(characters(value->get())));
            if (found == keys.end())
                refuse(item.source(), "group '" + std::string(group.key) + "' has no option '" + value->get() + "'" + suggestion(value->get(), keys));
            bits |= 1u << (found - keys.begin() + 1);
        }
        return bits;
    }

    std::string choiceText(const std::vector<std::size_t>& values) const {
        std::string text;
        for (std::size_t c = 0; c < s_.choosers.size(); ++c) {
            const Group& group = s_.groups[s_.choosers[c]];
            text += (c ? " " : "") + std::string(group.key) + "=" + optionKey(group.options[values[c] - 1]);
        }
        return text.empty() ? "every choice" : text;
    }

    // Exactly one variant for every choice of the choosing groups. A variant is for a box of
    // choices (a set of options in each choosing group): no two boxes may share a choice, and
    // boxes that share none cover every choice exactly when their sizes add up to all of them.
    // The work grows with the square of the variants, not with the number of choices.
    void checkCoverage(const toml::table& whole, const std::vector<const toml::table*>& variants) const {
        std::vector<std::size_t> shared, common;
        bool anyShared = false;
        for (std::size_t i = 0; i < s_.variants.size(); ++i)
            for (std::size_t j = i + 1; j < s_.variants.size(); ++j)
                if (firstCommonChoice(i, j, common) && (!anyShared || common < shared)) shared = common, anyShared = true;
        if (anyShared) {
            std::vector<std::size_t> both;
            for (std::size_t v = 0; v < s_.variants.size() && both.size() < 2; ++v)
                if (isFor(v, shared)) both.push_back(v);
            refuse(variants[both[1]]->source(), "variants " + std::to_string(both[0] + 1) + " and " +
                                                    std::to_string(both[1] + 1) + " are both for " + choiceText(shared));
        }
        std::vector<std::size_t> every(s_.variants.size());
        for (std::size_t v = 0; v < every.size(); ++v) every[v] = v;
        std::vector<std::size_t> values(s_.choosers.size(), 1);
        if (findUncovered(0, every, values)) refuse(whole.source(), "no variant is for " + choiceText(values));
    }

    // The options of chooser `c` that variant `v` is for, as bits by value.
    unsigned optionsOf(std::size_t v, std::size_t c) const { return c < kMaxChoosers ? s_.variants[v].values[c] : 0; }

    std::size_t optionCount(std::size_t chooser) const { return s_.groups[s_.choosers[chooser]].options.size(); }

    bool isFor(std::size_t v, const std::vector<std::size_t>& values) const {
        for (std::size_t c = 0; c < values.size(); ++c)
            if (!(s_.variants[v].values[c] >> values[c] & 1u)) return false;
        return true;
    }

    // Into `values`, the first choice (in the order of the choosers' options) that variants i
    // and j are both for; false when their boxes do not meet.
    bool firstCommonChoice(std::size_t i, std::size_t j, std::vector<std::size_t>& values) const {
        values.clear();
        for (std::size_t c = 0; c < s_.choosers.size(); ++c) {
            const unsigned both = s_.variants[i].values[c] & s_.variants[j].values[c];
            if (both == 0) return false;
            std::size_t value = 1;
            while (!(both >> value & 1u)) ++value;
            values.push_back(value);
        }
        return true;
    }

    // With no two boxes meeting: the first choice from `values[0..from)` on that none of
    // `alive` (the variants for that prefix) is for, into `values`; false when there is none. A
    // prefix whose boxes add up to all its choices is passed over whole, so only the options
    // along the way to the first gap are visited.
    bool findUncovered(std::size_t from, const std::vector<std::size_t>& alive, std::vector<std::size_t>& values) const {
        if (alive.empty()) {
            std::fill(values.begin() + static_cast<std::ptrdiff_t>(from), values.end(), 1);
            return true;
        }
        const std::size_t count = values.size();
        std::uint64_t all = 1, covered = 0;
        for (std::size_t c = from; c < count; ++c) all *= optionCount(c);
        for (std::size_t v : alive) {
            std::uint64_t size = 1;
            for (std::size_t c = from; c < count; ++c) size *= std::bitset<32>(optionsOf(v, c)).count();
            covered += size;
        }
        if (covered == all || from == count) return false;
        for (std::size_t value = 1; value <= optionCount(from); ++value) {
            std::vector<std::size_t> next;
            for (std::size_t v : alive)
                if (optionsOf(v, from) >> value & 1u) next.push_back(v);
            values[from] = value;
            if (findUncovered(from + 1, next, values)) return true;
        }
        return false;
    }

    // A group that fills no block and chooses no variant would be a choice that does nothing:
    // most likely a block or a variant that names the wrong group.
    void checkEveryGroupCounts(const Fields& top) const {
        for (std::size_t g = 0; g < s_.groups.size(); ++g) {
            const bool fills = std::any_of(s_.blocks.begin(), s_.blocks.end(), [&](const BlockSpec& b) { return b.group == g; });
            const bool chooses = std::find(s_.choosers.begin(), s_.choosers.end(), g) != s_.choosers.end();
            if (!fills && !chooses)
                refuse((*top.find("group")->as_array())[g].source(),
                       "group '" + std::string(s_.groups[g].key) + "' fills no block and chooses no variant");
        }
    }

    Storage& s_;
    const std::vector<std::string>& preferred_;  // the player's languages, best first
    std::vector<std::vector<const toml::table*>> optionTables_;  // per group, where each option is written
};

// Keys nest a table per dot, and toml++ frees nested tables recursively: a file of a million
// dots would overflow the stack. No tool file needs more than a few dots on a line.
constexpr std::size_t kMaxDotsPerLine = 128;

bool tooDeep(std::string_view text, ToolFileError& error) {
    std::size_t line = 1, column = 1, dots = 0;
    for (const char c : text) {
        if (c == '\n') {
            ++line, column = 1, dots = 0;
            continue;
        }
        if (c == '.' && ++dots > kMaxDotsPerLine) {
            error.line = static_cast<int>(line);
            error.column = static_cast<int>(column);
            error.message = "more than " + std::to_string(kMaxDotsPerLine) + " dots on one line";
            return true;
        }
        ++column;
    }
    return false;
}

}  // namespace

std::shared_ptr<const Tool> readToolText(std::string_view text, const std::string& fileName, ToolFileError& error) {
    return readToolText(text, fileName, error, {});
}

std::shared_ptr<const Tool> readToolText(std::string_view text, const std::string& fileName, ToolFileError& error,
                                         const std::vector<std::string>& languages) {
    error = ToolFileError{fileName, 0, 0, ""};
    if (text.size() > kMaxToolFileBytes) {
        error.message = "is larger than " + std::to_string(kMaxToolFileBytes) + " bytes";
        return nullptr;
    }
    if (tooDeep(text, error)) return nullptr;
    toml::parse_result parsed = toml::parse(text, fileName);
    if (!parsed) {
        const toml::parse_error& fault = parsed.error();
        error.line = static_cast<int>(fault.source().begin.line);
        error.column = static_cast<int>(fault.source().begin.column);
        error.message = std::string(fault.description());
        return nullptr;
    }
    auto storage = std::make_shared<Storage>();
    storage->languages.file = fileName;
    try {
        Reader(*storage, languages).read(parsed.table());
    } catch (const Refusal& refusal) {
        // The document's own table has no position of its own; its faults are at its start.
        error.line = std::max(1, static_cast<int>(refusal.at.line));
        error.column = std::max(1, static_cast<int>(refusal.at.column));
        error.message = refusal.message;
        return nullptr;
    }
    return std::shared_ptr<const Tool>(storage, &storage->tool);
}

std::shared_ptr<const Tool> readToolFile(const std::string& path, ToolFileError& error, const std::vector<std::string>& languages) {
    error = ToolFileError{path, 0, 0, ""};
    // Regular files only, as everything else is read: a pipe or a device named here would wait
    // or never end; and the path is UTF-8 on every host.
    IoFailure why;
    auto source = FileSource::open(path, why);
    if (!source) {
        error.message = faultText(why.fault, why.detail);
        return nullptr;
    }
    // One byte more than allowed tells a file too large without reading all of it.
    std::string text;
    char buffer[65536];
    std::ptrdiff_t n = 0;
    while (text.size() <= kMaxToolFileBytes && (n = source->read(buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) {
        error.message = "cannot be read: " + source->errorText();
        return nullptr;
    }
    return readToolText(text, path, error, languages);
}

}  // namespace changer
