// What the reader and the writer of tool files share: keys, error text and the comparison.
#include "toolfile.h"

#include "letters.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace changer {

// Builds the one-line form of a fault; a line of 0 or less leaves the position out.
std::string ToolFileError::text() const {
    // A file that could not be read at all has no position.
    if (line <= 0) return file + ": " + message;
    return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// Hyphens go before the case is folded, so "cab-lights" and "CabLights" end up as the same name.
// The reader compares these keys to refuse groups or options that would collide.
std::string commandLineKey(const std::string& key) {
    std::string name;
    std::copy_if(key.begin(), key.end(), std::back_inserter(name), [](char c) { return c != '-'; });
    return foldedCase(name);
}

namespace {

// Constructing a std::string from a null pointer is undefined, so optional texts pass through here
// before they are compared or printed.
std::string textOf(const char* text) { return text ? text : ""; }

std::string rectText(const Rect& r) {
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + "]";
}

bool sameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Collects the first difference; every later comparison is skipped once one is found.
struct Differences {
    // Empty means that no difference was found, so whatever is stored here must be a non-empty
    // message.
    std::string first;

    bool found() const { return !first.empty(); }
    void text(const std::string& where, const char* a, const char* b) {
        // Null and empty both mean "no text" to the window and the install.
        if (!found() && textOf(a) != textOf(b)) first = where + ": '" + textOf(a) + "' vs '" + textOf(b) + "'";
    }
    // Counts and indexes are widened to long long by the callers, so one method serves both signed
    // coordinates and sizes.
    void number(const std::string& where, long long a, long long b) {
        if (!found() && a != b) first = where + ": " + std::to_string(a) + " vs " + std::to_string(b);
    }
    void rect(const std::string& where, const Rect& a, const Rect& b) {
        if (!found() && !sameRect(a, b)) first = where + ": " + rectText(a) + " vs " + rectText(b);
    }
};

// Compares two groups field by field, with `where` as the start of each message. Options are
// matched by position, so the same options in another order count as a difference.
void compareGroup(Differences& d, const std::string& where, const Group& a, const Group& b) {
    d.text(where + " key", a.key, b.key);
    d.text(where + " label", a.label, b.label);
    d.rect(where + " box", a.box, b.box);
    d.number(where + " panel x", a.panel.x, b.panel.x);
    d.number(where + " panel y", a.panel.y, b.panel.y);
    d.text(where + " placeholder", a.placeholder, b.placeholder);
    d.number(where + " options", static_cast<long long>(a.options.size()), static_cast<long long>(b.options.size()));
    // The counts were compared just above. If they differ, found() is already true and the loop
    // never starts, which keeps b.options[i] within range: with 3 options against 2, the message
    // is about the counts and no option is read.
    for (std::size_t i = 0; i < a.options.size() && !d.found(); ++i) {
        const Option& x = a.options[i];
        const Option& y = b.options[i];
        const std::string at = where + " option " + std::to_string(i + 1);
        // Compares the keys that optionKey gives rather than the raw fields. Its temporaries live
        // until the call ends, and text() copies what it keeps.
        d.text(at + " key", optionKey(x).c_str(), optionKey(y).c_str());
        d.text(at + " label", x.label, y.label);
        d.text(at + " description", x.description, y.description);
        d.number(at + " control", x.controlId, y.controlId);
        d.rect(at + " radio", x.radio, y.radio);
        d.text(at + " picture", x.preview, y.preview);
        d.text(at + " snippet", x.snippet, y.snippet);
    }
}

// Takes references, so the caller must have made sure that both tools have a whole file.
void compareWhole(Differences& d, const WholeFile& a, const WholeFile& b) {
    d.text("whole file", a.file, b.file);
    d.text("whole file backup", a.backup, b.backup);
    d.number("choosing groups", static_cast<long long>(a.choosers.size()), static_cast<long long>(b.choosers.size()));
    // Choosers are indexes into the tool's groups, compared in order; the guard again relies on
    // the count comparison before it.
    for (std::size_t c = 0; c < a.choosers.size() && !d.found(); ++c)
        d.number("choosing group " + std::to_string(c + 1), static_cast<long long>(a.choosers[c]),
                 static_cast<long long>(b.choosers[c]));
    d.number("variants", static_cast<long long>(a.variants.size()), static_cast<long long>(b.variants.size()));
    for (std::size_t v = 0; v < a.variants.size() && !d.found(); ++v) {
        const std::string at = "variant " + std::to_string(v + 1);
        d.text(at + " file", a.variants[v].file, b.variants[v].file);
        // Only the choosing groups' sets mean anything.
        for (std::size_t c = 0; c < a.choosers.size() && c < kMaxChoosers; ++c)
            d.number(at + " options of choosing group " + std::to_string(c + 1), a.variants[v].values[c],
                     b.variants[v].values[c]);
    }
}

// Joins the entries in their order, as in "en=Cab Lights, de=Kabinenlicht", so a changed default
// or a reordered table shows up as a difference. An entry without a tag starts with "=".
std::string entriesText(const std::vector<Translation>& entries) {
    std::string text;
    for (const Translation& entry : entries) text += (text.empty() ? "" : ", ") + entry.language + "=" + entry.text;
    return text;
}

// Every language of every text, in the order written; a tool without tables is as one whose
// texts are plain strings.
void compareLanguages(Differences& d, const Tool& a, const Tool& b) {
    // Stands in for a missing language table. It must outlive x and y, which may refer to it for
    // the rest of the function.
    const ToolLanguages none;
    const ToolLanguages& x = a.languages ? *a.languages : none;
    const ToolLanguages& y = b.languages ? *b.languages : none;
    // Keeps pointers to the translated texts only. Plain strings are left out, so a tool read from
    // a file without translations can equal one whose languages pointer is null. File names and
    // positions are not compared either.
    const auto tables = [](const ToolLanguages& l) {
        std::vector<const TranslatedText*> t;
        for (const TranslatedText& text : l.texts)
            if (text.translated()) t.push_back(&text);
        return t;
    };
    const auto tx = tables(x), ty = tables(y);
    d.number("texts in several languages", static_cast<long long>(tx.size()), static_cast<long long>(ty.size()));
    for (std::size_t i = 0; i < tx.size() && !d.found(); ++i) {
        const std::string at = "text in several languages " + std::to_string(i + 1);
        // A place has no text form to hand to text(), so the message is set directly. The loop
        // condition ensures that nothing was found before, and the text() call that follows then
        // does nothing.
        if (!(tx[i]->place == ty[i]->place)) d.first = at + ": of another place";
        d.text(at, entriesText(tx[i]->entries).c_str(), entriesText(ty[i]->entries).c_str());
    }
    d.number("languages of the window's texts", static_cast<long long>(x.window.size()), static_cast<long long>(y.window.size()));
    for (std::size_t i = 0; i < x.window.size() && !d.found(); ++i) {
        const std::string at = "window's texts " + std::to_string(i + 1);
        d.text(at + " language", x.window[i].language.c_str(), y.window[i].language.c_str());
        std::vector<Translation> tx2, ty2;
        // The key and text pairs are recast as translations so that entriesText can print them;
        // their order counts here too.
        for (const auto& [k, v] : x.window[i].texts) tx2.push_back({k, v});
        for (const auto& [k, v] : y.window[i].texts) ty2.push_back({k, v});
        d.text(at, entriesText(tx2).c_str(), entriesText(ty2).c_str());
    }
}

}  // namespace

// Runs through the fields in a fixed order and reports the first mismatch. Later comparisons have
// no effect once one is found, but loops and pointer accesses still need their own found() checks.
bool sameTool(const Tool& a, const Tool& b, std::string& difference) {
    Differences d;
    d.text("name", a.name, b.name);
    d.text("version", a.version, b.version);
    d.text("window class", a.window.className, b.window.className);
    // This is the title already chosen for a player, so one file read for two different languages
    // can differ here.
    d.text("title", a.window.title, b.window.title);
    d.rect("window frame", a.window.frame, b.window.frame);
    d.text("button label", a.window.buttonLabel, b.window.buttonLabel);
    d.rect("button", a.window.button, b.window.button);
    d.text("warning", a.window.warning, b.window.warning);
    d.text("success", a.window.success, b.window.success);
    d.number("groups", static_cast<long long>(a.groups.size()), static_cast<long long>(b.groups.size()));
    // Groups are numbered from 1 in messages, with the key of the first tool's group in brackets.
    for (std::size_t g = 0; g < a.groups.size() && !d.found(); ++g)
        compareGroup(d, "group " + std::to_string(g + 1) + " (" + textOf(a.groups[g].key) + ")", a.groups[g], b.groups[g]);
    d.text("settings file", a.spliced.file, b.spliced.file);
    d.text("settings backup", a.spliced.backup, b.spliced.backup);
    d.number("blocks", static_cast<long long>(a.spliced.blocks.size()), static_cast<long long>(b.spliced.blocks.size()));
    // Blocks are compared by position because their order is the order in which markers are
    // checked.
    for (std::size_t i = 0; i < a.spliced.blocks.size() && !d.found(); ++i) {
        const BlockSpec& x = a.spliced.blocks[i];
        const BlockSpec& y = b.spliced.blocks[i];
        const std::string at = "block " + std::to_string(i + 1);
        d.text(at + " marker", x.marker, y.marker);
        d.number(at + " lines", static_cast<long long>(x.length), static_cast<long long>(y.length));
        d.number(at + " group", static_cast<long long>(x.group), static_cast<long long>(y.group));
    }
    // Presence is settled before either pointer is followed. If just one is null, the message set
    // here blocks the next step; if both are null, its second condition skips it.
    if (!d.found() && (a.wholeFile == nullptr) != (b.wholeFile == nullptr))
        d.first = std::string("whole file: ") + (a.wholeFile ? "present" : "none") + " vs " + (b.wholeFile ? "present" : "none");
    if (!d.found() && a.wholeFile) compareWhole(d, *a.wholeFile, *b.wholeFile);
    if (!d.found()) compareLanguages(d, a, b);
    // Assigned on success as well, which clears any text the caller's string held before.
    difference = d.first;
    return !d.found();
}

}  // namespace changer
