// A tool written as a tool file (`changer describe`): the keys in a fixed order, geometry only
// where the tool has any, so that the same tool always gives the same bytes.
#include "toolfile.h"

#include "languages.h"

#include <cstdio>
#include <string>

namespace changer {

namespace {

// A std::string must not be built from a null pointer, so a null text becomes the empty one here,
// and the two are written alike unless a caller tests for null first.
std::string orEmpty(const char* text) { return text ? text : ""; }

// Takes an unsigned byte: bytes from 0x80 up, which make up UTF-8 letters such as "ü", are not
// control characters and pass through unescaped.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A basic string: escapes for the quote, the backslash and every control character.
std::string basic(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Where plain char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test
        // for less than 0x20 and be escaped; the cast prevents that.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (isControl(c)) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04X", c);
                    out += escape;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// Paths keep their backslashes readable as a literal string, which holds no quote and no
// control character but the tab.
std::string path(const char* text) {
    const std::string value = orEmpty(text);
    for (const char ch : value) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // A literal string has no escapes, so one quote or forbidden control character moves the
        // whole value to the basic form: gfx\new.bin is written as 'gfx\new.bin', but with a quote
        // in it the backslash is doubled.
        if (c == '\'' || (isControl(c) && c != '\t')) return basic(value);
    }
    return "'" + value + "'";
}

std::string text(const char* value) { return basic(orEmpty(value)); }

// A key as it stands before '=': bare when TOML allows, quoted otherwise.
std::string key(const std::string& name) {
    // A bare key cannot be empty, so an empty name starts as not bare and is written as "". A dot
    // needs the quotes too, since a bare a.b would mean key b inside table a.
    bool bare = !name.empty();
    for (const char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        bare = bare && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    }
    return bare ? name : basic(name);
}

// A text the players read: the table of its languages where the tool file gave one, in its order.
std::string shown(const Tool& tool, TextPlace place, const char* value) {
    const TranslatedText* given = tool.languages ? tool.languages->find(place) : nullptr;
    // Without a translation the value stays a plain string; otherwise it becomes an inline table
    // on one line, such as { en = "Colour", de = "Farbe" }.
    if (!given || !given->translated()) return text(value);
    std::string table;
    for (const Translation& entry : given->entries)
        table += (table.empty() ? "{ " : ", ") + key(entry.language) + " = " + basic(entry.text);
    return table + " }";
}

// The title in the tool's default language, which the window class was made from.
std::string defaultTitle(const Tool& tool) {
    const TranslatedText* title = tool.languages ? tool.languages->find({TextPlace::Title}) : nullptr;
    // The first entry counts as the default language's, so a title that is found must have at
    // least one entry.
    return title ? title->entries.front().text : orEmpty(tool.window.title);
}

// All four numbers zero stands for "no rectangle given"; a box at 0, 0 with a width of 100 still
// counts as present.
bool present(const Rect& r) { return r.x != 0 || r.y != 0 || r.width != 0 || r.height != 0; }

std::string rect(const Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + "]";
}

void writeWindow(std::string& out, const Tool& tool) {
    const WindowSpec& window = tool.window;
    // A class equal to the default title is left out as derived. If there is no rectangle either,
    // the whole [window] table is dropped rather than written empty.
    const bool ownClass = orEmpty(window.className) != defaultTitle(tool);
    if (!ownClass && !present(window.frame) && !present(window.button)) return;
    out += "\n[window]\n";
    if (ownClass) out += "class = " + text(window.className) + "\n";
    if (present(window.frame)) out += "frame = " + rect(window.frame) + "\n";
    if (present(window.button)) out += "button = " + rect(window.button) + "\n";
}

void writeGroup(std::string& out, const Tool& tool, std::size_t g) {
    const Group& group = tool.groups[g];
    out += "\n[[group]]\n";
    out += "key = " + text(group.key) + "\n";
    // The place finds the translations by index, so g and o must be positions in tool.groups and
    // in that group's options.
    out += "label = " + shown(tool, {TextPlace::GroupLabel, g}, group.label) + "\n";
    out += "placeholder = " + path(group.placeholder) + "\n";
    if (present(group.box)) out += "box = " + rect(group.box) + "\n";
    if (group.panel.x != 0 || group.panel.y != 0)
        out += "panel = [" + std::to_string(group.panel.x) + ", " + std::to_string(group.panel.y) + "]\n";
    // TOML attaches each [[group.option]] to the latest [[group]], so a group's options have to be
    // written before the next group starts.
    for (std::size_t o = 0; o < group.options.size(); ++o) {
        const Option& option = group.options[o];
        out += "\n[[group.option]]\n";
        out += "key = " + basic(optionKey(option)) + "\n";
        out += "label = " + shown(tool, {TextPlace::OptionLabel, g, o}, option.label) + "\n";
        if (option.description)
            out += "description = " + shown(tool, {TextPlace::OptionDescription, g, o}, option.description) + "\n";
        // The snippet is dereferenced, so it must not be null; an empty one means there is no line
        // to write. The description above is the reverse: null leaves it out, empty is written.
        if (*option.snippet) out += "snippet = " + path(option.snippet) + "\n";
        out += "picture = " + path(option.preview) + "\n";
        if (option.controlId != 0) out += "control = " + std::to_string(option.controlId) + "\n";
        if (present(option.radio)) out += "radio = " + rect(option.radio) + "\n";
    }
}

void writeWhole(std::string& out, const Tool& tool, const WholeFile& whole) {
    out += "\n[whole]\n";
    out += "file = " + path(whole.file) + "\n";
    out += "backup = " + path(whole.backup) + "\n";
    for (const Variant& variant : whole.variants) {
        out += "\n[[whole.variant]]\n";
        out += "file = " + path(variant.file) + "\n";
        // Every choosing group named, so that reading it back finds the same choosers.
        std::string when;
        // c is the position both in choosers and in the variant's values, so a chooser whose group
        // does not exist is skipped without shifting the later ones.
        for (std::size_t c = 0; c < whole.choosers.size() && c < kMaxChoosers; ++c) {
            if (whole.choosers[c] >= tool.groups.size()) continue;
            const Group& group = tool.groups[whole.choosers[c]];
            std::string options;
            // Option i is bit i + 1: the value 6 has bits 1 and 2 set and lists the options 0 and
            // 1. Bit 0 names no option and is not written. The bound keeps the shift below 32.
            for (std::size_t i = 0; i < group.options.size(); ++i)
                if (i + 1 < 32 && (variant.values[c] >> (i + 1) & 1u))
                    options += (options.empty() ? "" : ", ") + basic(optionKey(group.options[i]));
            when += (when.empty() ? "" : ", ") + key(orEmpty(group.key)) + " = [" + options + "]";
        }
        out += "when = { " + when + " }\n";
    }
}

}  // namespace

// Builds the whole text in memory and returns it. The keys from name to success must come before
// the first table header, because TOML counts every key after a header as part of that table.
std::string describeTool(const Tool& tool) {
    std::string out;
    out += "# A tool for changer: its window, its groups of options, and the blocks of the settings\n";
    out += "# file that each install replaces (see docs/tool-file.md). Paths are inside the add-on.\n";
    out += "name = " + text(tool.name) + "\n";
    if (tool.version) out += "version = " + text(tool.version) + "\n";
    out += "title = " + shown(tool, {TextPlace::Title}, tool.window.title) + "\n";
    out += "button = " + shown(tool, {TextPlace::Button}, tool.window.buttonLabel) + "\n";
    out += "warning = " + shown(tool, {TextPlace::Warning}, tool.window.warning) + "\n";
    out += "success = " + shown(tool, {TextPlace::Success}, tool.window.success) + "\n";
    writeWindow(out, tool);
    out += "\n[settings]\n";
    out += "file = " + path(tool.spliced.file) + "\n";
    out += "backup = " + path(tool.spliced.backup) + "\n";
    for (std::size_t g = 0; g < tool.groups.size(); ++g) writeGroup(out, tool, g);
    for (const BlockSpec& block : tool.spliced.blocks) {
        out += "\n[[block]]\n";
        out += "marker = " + text(block.marker) + "\n";
        out += "lines = " + std::to_string(block.length) + "\n";
        // The block names its group by key, not by index; an index beyond the groups gives an
        // empty string.
        out += "group = " + (block.group < tool.groups.size() ? text(tool.groups[block.group].key) : basic("")) + "\n";
    }
    if (tool.wholeFile) writeWhole(out, tool, *tool.wholeFile);
    if (tool.languages)
        for (const WindowTextsOf& language : tool.languages->window) {
            out += "\n[texts." + key(language.language) + "]\n";
            for (const auto& [name, value] : language.texts) out += key(name) + " = " + basic(value) + "\n";
        }
    return out;
}

}  // namespace changer
