/*
 * Puts together the text of the players' guide from the tool's table and the program's name,
 * without touching a file. playersGuide first prepares the phrases that depend on the tool, then
 * joins the sections in reading order, and turns the line ends into CR LF in one last pass.
 */
#include "pack_guide.h"

#include "arguments.h"
#include "ownfiles.h"

namespace changer {

namespace {

std::string underlined(const std::string& title, char mark) { return title + "\n" + std::string(title.size(), mark) + "\n"; }

// Joins the labels as a sentence does: two give "A and B", three give "A, B and C". The last group
// takes " and ", the first takes nothing.
std::string groupList(const Tool& tool) {
    std::string list;
    for (std::size_t g = 0; g < tool.groups.size(); ++g)
        list += std::string(g == 0 ? "" : g + 1 == tool.groups.size() ? " and " : ", ") + tool.groups[g].label;
    return list;
}

// Expects bare \n: text that already had CR LF would come out as CR CR LF. So it is called once,
// on the finished guide.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

}  // namespace

std::string playersGuide(const Tool& tool, const std::string& program) {
    const std::string exe = program + ".exe", toml = program + ".toml", settings = tool.spliced.file;
    // written and backups grow together when the tool also replaces a whole file, so the guide
    // names a backup for each file it says is written.
    std::string written = settings;
    std::string backups = std::string(tool.spliced.backup) + " (" + settings + " as it was before)";
    if (tool.wholeFile) {
        written += " and " + std::string(tool.wholeFile->file);
        backups += " and " + std::string(tool.wholeFile->backup);
    }
    std::string example = "changer --tool " + toml + " " + tool.name;
    // Index 0 is each group's first option, so the example names a choice for every group and can
    // be typed as it stands.
    for (std::size_t g = 0; g < tool.groups.size(); ++g) example += " " + namedChoice(tool.groups[g], 0);

    std::string text = underlined(tool.window.title, '=') + "\n";
    text += exe + " chooses " + groupList(tool) + " for this add-on.\n\n";
    text += underlined("Where to put the files", '-');
    text += "Unzip everything into the add-on's folder, keeping the folders as they are in\n"
            "the zip. Keep " + toml + " beside " + exe + ": the window reads it. Start\n" + exe +
            " in that folder (double-click it there); it needs no installer.\n\n";
    text += underlined("Choosing", '-');
    text += "Choose an option in every group; the picture shows your choice. Then press\n\"" +
            std::string(tool.window.buttonLabel) + "\". \"" + tool.window.success +
            "\" means every file was written; if something is in the\n"
            "way, nothing is changed at all and a message names each file and why.\n\n";
    text += underlined("What it writes", '-');
    text += written + ", and keeps " + backups + ". The first install also keeps " + originalOf(settings) +
            ", the file as the add-on shipped it.\n\n";
    text += underlined("Undoing", '-');
    text += "\"Undo the last install\" puts back the files from before the last install;\n"
            "\"Back to as shipped\" puts back the files as the add-on shipped them.\n\n";
    text += underlined("Linux and Wine", '-');
    text += "Start it with Wine in the add-on's folder (wine " + exe +
            "), or use changer from the\nchanger tools release, in the same folder:\n\n    " + example +
            "\n    changer --tool " + toml + " list        (every group and its options)\n"
            "    changer --tool " + toml + " restore [--original]\n";
    // The pieces above are all written with \n alone, the tool's own words among them, and
    // converted here together.
    return crlf(text);
}

}  // namespace changer
