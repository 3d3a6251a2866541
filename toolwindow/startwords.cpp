#include "startwords.h"

namespace changer::toolwindow {

namespace {

// A path's last name: what a player sees of a file in the folder.
std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kNothingChanged = "Nothing was changed.";

}  // namespace

std::string notHereAtStartText(const Tool& tool, const std::string& folder, const std::string& programFolder) {
    const std::string settings = tool.spliced.file;
    std::string text = "This tool works on the add-on in the folder it is started in, and " + settings + " is not in ";
    if (!programFolder.empty()) {
        return text + "the folder Windows started it in" + (folder.empty() ? "" : ", " + folder) +
               ": the tool's own folder, " + programFolder +
               ", has a name longer than Windows starts a program in (258 characters). " + kNothingChanged +
               "\n\nMove the add-on's folder to a shorter path (nearer the drive's top), then start the tool from there.";
    }
    if (folder.empty()) {
        return text + "the folder it was started in, whose name is too long for it to read (more than 259 characters). " +
               kNothingChanged + "\n\nMove the add-on's folder to a shorter path (nearer the drive's top), then start the tool from there.";
    }
    return text + folder + ", the folder it was started in. " + kNothingChanged +
           "\n\nStart it from the add-on's folder, the one that holds " + settings +
           " (a shortcut needs that folder as its \"Start in\").";
}

std::string toolFileFaultText(const ToolFileError& error) {
    const std::string file = nameOf(error.file);
    const std::string fault = error.line > 0 ? "has a fault at line " + std::to_string(error.line) + ", column " +
                                                   std::to_string(error.column) + ": " + error.message
                                             : error.message;
    return "This tool's file, " + file + ", " + fault + ". " + kNothingChanged +
           "\n\nTell the add-on's author, who finds it as:\n    " + error.text();
}

std::string toolFileMissingText(const std::string& program, const std::string& toolFile, LookedFor where) {
    const std::string file = nameOf(toolFile);
    if (where == LookedFor::Named) return "The tool's file " + toolFile + ", named by --tool, is not there. " + kNothingChanged;
    if (where == LookedFor::BesideItselfAlone) {
        return program + " shows the window of an add-on's tool file, and there is none beside it (" + file +
               "). An add-on's author ships it renamed after the tool, beside the tool's file with the same name "
               "(truckchanger.exe with truckchanger.toml); players start that one in the add-on's folder. It also "
               "starts as \"" + program + " --tool FILE\". " + kNothingChanged;
    }
    return "This tool's file, " + file + ", is not beside " + program + ", so the tool cannot show its window. " +
           kNothingChanged + "\n\nCopy the add-on's files again, or tell the add-on's author.";
}

}  // namespace changer::toolwindow
