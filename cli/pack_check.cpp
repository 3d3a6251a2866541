// `pack --check`: the zip unpacked into a fresh folder and used there as a player would, with
// changer reading the tool file the zip holds: check, an install of every group's first option
// and one of its last, status after each, then the originals back, which must be the zip's bytes.
#include "pack.h"

#include "addon.h"
#include "host.h"
#include "status.h"
#include "toolfile.h"
#include "zipreader.h"

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace changer {

namespace fs = std::filesystem;

namespace {

// A folder no one else has: made here, so nothing of an earlier run is in it, and only its
// owner may write in it.
std::string freshFolder() {
    std::error_code error;
    const fs::path temp = fs::temp_directory_path(error);
    if (error) return "";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        const fs::path folder = temp / ("changer-pack-" + std::to_string(random()));
        // False also means that the name is already taken, so another number is tried; a folder
        // that was there before is never used.
        if (!fs::create_directory(folder, error)) continue;
        fs::permissions(folder, fs::perms::owner_all, error);
        return folder.u8string();
    }
    return "";
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the steps through the same command line a player would type, and stops at the first that
// fails. It holds references only, so the plan and the rest must outlive it.
class PackCheck {
public:
    PackCheck(const Tool& tool, const PackPlan& plan, const ChangerCommand& changer, std::FILE* out, std::FILE* err)
        : tool_(tool), plan_(plan), changer_(changer), out_(out), err_(err) {}

    // The folder it used, kept when a step failed; whether every step passed.
    bool run(const std::string& zip, const std::string& folder) {
        std::vector<std::string> names;
        std::string error;
        if (!unpackZip(zip, folder, names, error)) return fail(zip + ": " + error);
        // Compares against the plan, so an entry lost between planning and unpacking is named here
        // and not by a later, less clear failure.
        for (const PackEntry& entry : plan_.entries)
            if (std::find(names.begin(), names.end(), entry.name) == names.end())
                return fail(zip + ": " + entry.name + " is not in it");
        // The program's name is taken back from the zip's own entry: "foo.toml" gives "foo", and
        // toolFile_ becomes foo.toml in the unpacked folder. Every step reads toolFile_, so this
        // must come before the first.
        const std::string program = fs::u8path(plan_.entries.empty() ? "" : toolEntry()).stem().u8string();
        toolFile_ = (fs::u8path(folder) / fs::u8path(program + ".toml")).u8string();
        // Read before any command runs, as the installs change this file; the restore at the end
        // is measured against these bytes.
        const std::string settings = bytesOf(fs::u8path(folder) / fs::u8path(settingsEntry()));
        if (!step({"-C", folder, "check"})) return false;
        // The second install starts from the first one's result, so each group with more than one
        // option really has to change.
        if (!install(folder, false) || !install(folder, true)) return false;
        if (!step({"-C", folder, "restore", "--original"})) return false;
        if (bytesOf(fs::u8path(folder) / fs::u8path(settingsEntry())) != settings)
            return fail(settingsEntry() + ": 'restore --original' did not give back the zip's bytes");
        return true;
    }

private:
    bool fail(const std::string& why) {
        std::fflush(out_);
        std::fprintf(err_, "changer: pack --check: %s\n", why.c_str());
        return false;
    }

    // An add-on's own .toml has a tablePath and no hostFile, so it is not mistaken for the tool
    // file; the extension then tells the tool file from the window.
    std::string toolEntry() const {
        for (const PackEntry& entry : plan_.entries)
            if (!entry.hostFile.empty() && fs::u8path(entry.name).extension() == ".toml") return entry.name;
        return "";
    }

    std::string settingsEntry() const {
        for (const PackEntry& entry : plan_.entries)
            if (entry.tablePath == tool_.spliced.file) return entry.name;
        return tool_.spliced.file;
    }

    // changer --tool THE-ZIP'S-TOOL-FILE ARGS, said before it runs.
    bool step(std::vector<std::string> args) {
        // args is a copy, so putting --tool in front leaves the caller's list alone.
        args.insert(args.begin(), {"--tool", toolFile_});
        std::string line = "pack --check: changer";
        for (const std::string& arg : args) line += " " + arg;
        std::fprintf(out_, "%s\n", line.c_str());
        // Flushed so that this line stands before whatever the command prints itself.
        std::fflush(out_);
        const int status = changer_(args);
        // fail returns false, so a nonzero exit is both reported and handed on as the step's
        // result.
        return status == 0 || fail("that command exited " + std::to_string(status));
    }

    // Every group's first option (or last), then status must find each of them in the files.
    bool install(const std::string& folder, bool last) {
        std::vector<std::string> args{"-C", folder, "--quiet", tool_.name};
        std::vector<int> chosen;
        for (const Group& group : tool_.groups) {
            // Options count from 1 on the command line: a group of four gives 1 for the first
            // install and 4 for the last.
            chosen.push_back(last ? static_cast<int>(group.options.size()) : 1);
            args.push_back(std::to_string(chosen.back()));
        }
        if (!step(args)) return false;
        bool tooLong = false;
        // The status is read from the working folder, so this enters the unpacked one for a moment
        // and has to know the way back.
        const std::string back = currentFolderName(tooLong);
        std::string why;
        if (!enterFolder(folder, why)) return fail(folder + ": " + why);
        ToolFileError fault;
        // The status is asked of the tool file that was in the zip, not of tool_, so a fault in
        // the shipped copy shows. shipped must stay alive while addonStatus uses the pointer.
        const std::shared_ptr<const Tool> shipped = readToolFile(toolFile_, fault);
        const StatusReport status = shipped ? addonStatus(Addon{{shipped.get()}}) : StatusReport{};
        // Goes back before any of the results are judged, so no failure below leaves the run in
        // the unpacked folder.
        if (!back.empty()) enterFolder(back, why);
        if (!shipped) return fail(fault.text());
        for (std::size_t g = 0; g < tool_.groups.size(); ++g) {
            const auto row = std::find_if(status.rows.begin(), status.rows.end(),
                                          [&](const StatusRow& r) { return r.item == tool_.groups[g].key; });
            // A group may report several values; the install passes when the chosen number is
            // among them. A group without a row fails.
            if (row == status.rows.end() || std::find(row->values.begin(), row->values.end(), chosen[g]) == row->values.end())
                return fail(std::string("after the install, the ") + tool_.groups[g].key + " group does not hold option " +
                            std::to_string(chosen[g]));
        }
        return true;
    }

    const Tool& tool_;
    const PackPlan& plan_;
    const ChangerCommand& changer_;
    std::FILE* out_;
    std::FILE* err_;
    std::string toolFile_;
};

}  // namespace

int checkPacked(const Tool& tool, const PackPlan& plan, const PackRequest& request, const ChangerCommand& changer,
                std::FILE* out, std::FILE* err) {
    const std::string folder = freshFolder();
    if (folder.empty()) {
        std::fprintf(err, "changer: pack --check: no fresh folder could be made for the check\n");
        return 1;
    }
    bool tooLong = false;
    const std::string back = currentFolderName(tooLong);
    const bool passed = PackCheck(tool, plan, changer, out, err).run(request.out, folder);
    std::string why;
    // Has to come before remove_all: Windows does not remove a folder that is a process's current
    // one.
    if (!back.empty()) enterFolder(back, why);
    // On a failure the folder stays and its path is printed, so that its files can be looked at;
    // only a passed check removes it.
    if (!passed) {
        std::fprintf(err, "changer: pack --check: what it unpacked is in %s\n", folder.c_str());
        return 1;
    }
    std::error_code error;
    fs::remove_all(fs::u8path(folder), error);
    std::fprintf(out, "pack --check: %s unpacks, checks, installs and restores as a player's copy\n", request.out.c_str());
    return 0;
}

}  // namespace changer
