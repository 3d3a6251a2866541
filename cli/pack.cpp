/*
 * Plans an add-on's release zip, then writes it. runPack has planPack fill a PackPlan, prints its
 * check, and goes on to writeZip only when the plan holds no problem; checkPacked follows if the
 * request asks for it. The Planner builds the plan in steps that share names_, folders_ and own_,
 * so a later step relies on what an earlier one put there. Add-on files are looked up from the
 * working folder, which must therefore be the add-on's, while the tool file, the window and OUT
 * are host paths. The zip grows under a second name and takes OUT's name only when it is complete.
 */
#include "pack.h"

#include "addon.h"
#include "files.h"
#include "hostpath.h"
#include "ownfiles.h"
#include "pack_guide.h"
#include "pack_names.h"
#include "tablefiles.h"
#include "zipwriter.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

namespace changer {

namespace fs = std::filesystem;

namespace {

// Compares the files themselves and not the spelling of their paths, so a link and its target
// count as the same. A path that does not exist matches nothing, which is the usual case for an
// OUT not yet written.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(fs::u8path(a), fs::u8path(b), error) && !error;
}

// Only the last extension goes: "my.tool.toml" gives "my.tool".
std::string programName(const std::string& toolFile) { return fs::u8path(toolFile).stem().u8string(); }

// Why Windows cannot hold a file named `name`.exe, the name players start; empty when it can.
std::string unfitProgramName(const std::string& name) {
    // The empty test must come first, since back() needs at least one character.
    if (name.empty() || name.back() == '.' || name.back() == ' ') return "an empty name, or one that ends in a dot or a blank";
    // The bytes are read as unsigned: with a signed char, the UTF-8 bytes from 0x80 up would be
    // negative and be taken for control characters.
    for (unsigned char c : name)
        if (c < 0x20 || std::string("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string::npos)
            return "the character '" + std::string(1, static_cast<char>(c)) + "'";
    // Windows reserves a device name whatever extension follows it, so only the part before the
    // first dot counts: "nul.v2" is tested as "nul". Without a dot, find gives npos and substr
    // takes the whole name.
    std::string device = fileKey(name.substr(0, name.find('.')));
    for (const char* reserved : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (device == reserved) return "the device name " + device;
    // Covers com1 to com9 and lpt1 to lpt9; "com0" fails the digit test and "com10" the length
    // test, so both are allowed.
    if (device.size() == 4 && (device.compare(0, 3, "com") == 0 || device.compare(0, 3, "lpt") == 0) && device[3] >= '1' &&
        device[3] <= '9')
        return "the device name " + device;
    return "";
}

// Good for one run, as run moves the plan out. It keeps references to the tool and the request,
// which must outlive it.
class Planner {
public:
    Planner(const Tool& tool, const PackRequest& request) : tool_(tool), request_(request) {}

    // The order matters: checkAddon's result is assigned over plan_.check, so it has to come
    // before the steps that append to it. addonFiles fills names_ and folders_, ownFiles fills
    // own_, and programFiles and unnamed read them.
    PackPlan run() {
        plan_.check = checkAddon(Addon{{&tool_}});
        addonFiles();
        ownFiles();
        programFiles();
        unnamed();
        // Sorting by name keeps the order of the tool's tables out of the zip's bytes.
        std::sort(plan_.entries.begin(), plan_.entries.end(),
                  [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });
        // plan_ is a member, so without the move it would be copied.
        return std::move(plan_);
    }

private:
    // A problem stops the pack in runPack; a note is printed and the pack goes on.
    void problem(const std::string& file, std::string message) { plan_.check.problems.push_back({file, 0, std::move(message)}); }
    void note(const std::string& file, std::string message) { plan_.check.notes.push_back({file, 0, std::move(message)}); }

    bool checkSaid(const std::string& file) const {
        return std::any_of(plan_.check.problems.begin(), plan_.check.problems.end(),
                           [&](const CheckProblem& p) { return fileKey(slashed(p.file)) == fileKey(slashed(file)); });
    }

    // Every file the tool names, once, as the folder spells it. A file replaced whole that is
    // not there is no loss: the first install makes it from a variant.
    void addonFiles() {
        // The flag tells whether the file may be absent. The spliced file comes first, so if a
        // table names it again in another spelling, the entry keeps spliced.file as its tablePath;
        // settingsEntry in cli/pack_check.cpp finds the entry by that.
        std::vector<std::pair<std::string, bool>> files{{tool_.spliced.file, false}};
        if (tool_.wholeFile) files.push_back({tool_.wholeFile->file, true});
        for (const TableFile& file : tableFiles(tool_)) files.push_back({file.path, false});
        std::set<std::string> missing;
        for (const auto& [path, optional] : files) {
            const FolderName name = lookUpName(path);
            if (name.found.empty()) {
                // The set makes a missing file that several tables name count once. An optional
                // file leaves before it is recorded there.
                if (optional || !missing.insert(fileKey(slashed(path))).second) continue;
                if (!name.similar.empty())
                    problem(path, "not in the folder, which has '" + name.similar +
                                      "': the names differ only by case or separators; name it so in the tool file, or rename the file");
                else if (!checkSaid(path))
                    problem(path, "not found");
                continue;
            }
            // Two spellings that lead to the same file in the folder give one entry, since a zip
            // should not hold a name twice.
            if (!names_.insert(fileKey(name.found)).second) continue;
            if (!name.exact)
                problem(path, "the folder spells it '" + name.found +
                                  "': name it so in the tool file (the zip keeps the folder's spelling, which a player's "
                                  "system may tell apart from the tool file's)");
            // The zip takes the folder's spelling, while tablePath keeps the tool's, for opening
            // the file as the installs do.
            plan_.entries.push_back({name.found, path, "", ""});
            // "data/ui/a.lua" records "data/ui". A file at the top records the empty string, which
            // unnamedFiles reads as the top folder alone, without those below it.
            const std::size_t slash = name.found.rfind('/');
            folders_.insert(slash == std::string::npos ? "" : name.found.substr(0, slash));
        }
    }

    // The backups and originals are the author's own installs: players' first install makes theirs.
    void ownFiles() {
        // Each pair is a file and one copy an install may have kept of it.
        std::vector<std::pair<std::string, std::string>> kept{{tool_.spliced.file, tool_.spliced.backup},
                                                              {tool_.spliced.file, originalOf(tool_.spliced.file)}};
        if (tool_.wholeFile) {
            kept.push_back({tool_.wholeFile->file, tool_.wholeFile->backup});
            kept.push_back({tool_.wholeFile->file, originalOf(tool_.wholeFile->file)});
        }
        for (const char* file : {kLockFile, kUnfinishedRecord, kLastChangeFile}) own_.insert(fileKey(file));
        std::set<std::string> said;
        for (const auto& [file, copy] : kept) {
            // The copy's name is recorded whether or not it exists; unnamed needs it only to stay
            // silent about such files.
            own_.insert(fileKey(slashed(copy)));
            IoFailure why;
            // said takes a file only once a copy of it is found, so a file with both a backup and
            // an original gets one note.
            if (!regularFileExists(hostPath(copy), why) || !said.insert(file).second) continue;
            note(file, "an install has run here (" + copy + " is here): the zip holds " + file +
                           " as it is now and leaves out the backups and originals; 'changer restore --original' first "
                           "packs it as before the first install");
        }
    }

    // The window under the tool file's name, the tool file beside it, and the guide.
    void programFiles() {
        const std::string program = programName(request_.toolFile);
        const std::string unfit = unfitProgramName(program);
        if (!unfit.empty())
            problem(request_.toolFile, "the window would be " + program + ".exe, which Windows cannot hold (" + unfit +
                                           "): rename the tool file");
        // Only an empty request falls back to the window beside this program; an empty result from
        // that is a problem and not a guess.
        const std::string window = request_.window.empty() ? windowBesideProgram() : request_.window;
        if (window.empty()) problem("changerwindow.exe", "this program cannot tell where it is: give the window with --window FILE");
        else windowProgram(window);
        // The empty fields decide where the bytes come from, in entrySource. If window is empty,
        // the .exe entry would pass for text, but the problem just recorded keeps writeZip from
        // running.
        const PackEntry extras[] = {{program + ".toml", "", request_.toolFile, ""},
                                    {program + ".exe", "", window, ""},
                                    {program + "-guide.txt", "", "", playersGuide(tool_, program)}};
        // These three differ in their endings, so they cannot clash with each other; only names_
        // has to be asked.
        for (const PackEntry& entry : extras) {
            if (names_.count(fileKey(entry.name)))
                problem(entry.name, "the add-on has a file of this name, which the zip would hold twice: rename the tool file");
            plan_.entries.push_back(entry);
        }
        // The final rename would put the zip in place of one of its own sources. The guide has no
        // file behind it and is skipped.
        for (const PackEntry& entry : plan_.entries) {
            const std::string file = entry.tablePath.empty() ? entry.hostFile : hostPath(entry.tablePath);
            if (!file.empty() && sameFile(file, request_.out))
                problem(request_.out, "is " + entry.name + ", which the zip is to hold: write the zip elsewhere");
        }
    }

    // A file shorter than two bytes fails the same test as one with other first bytes, because
    // read must give exactly 2.
    void windowProgram(const std::string& window) {
        IoFailure why;
        std::unique_ptr<FileSource> source = FileSource::open(window, why);
        if (!source) return problem(window, failureText(why) + ": give the window with --window FILE");
        char start[2] = {};
        if (source->read(start, 2) != 2 || start[0] != 'M' || start[1] != 'Z')
            problem(window, "is not a Windows program (it does not start with MZ)");
    }

    void unnamed() {
        std::set<std::string> named = names_;
        named.insert(own_.begin(), own_.end());
        for (const std::string& file : unnamedFiles(folders_, named)) {
            // The pack's own inputs and outputs may lie in the add-on's folder; a zip from an
            // earlier run, or the partial one, is not a stray add-on file. An empty window path
            // matches nothing here.
            if (sameFile(file, request_.toolFile) || sameFile(file, request_.window) || sameFile(file, request_.out) ||
                sameFile(file, request_.out + ".partial"))
                continue;
            note(file, "no tool names it: the zip leaves it out");
        }
    }

    const Tool& tool_;
    const PackRequest& request_;
    PackPlan plan_;
    std::set<std::string> names_;    // fileKey of every add-on file in the zip
    std::set<std::string> folders_;  // the folders they are in
    std::set<std::string> own_;      // the engine's files and the author's backups
};

// A new file: what a name left from an earlier pack leads to (a link, say) is never written.
std::FILE* createFile(const std::string& file) {
    std::error_code error;
    // The error is not looked at: if the name is still taken, the exclusive open below fails and
    // the caller reports it.
    fs::remove(fs::u8path(file), error);
#ifdef _WIN32
    // The x makes the open fail when the name exists, instead of emptying that file.
    return _wfopen(fs::u8path(file).c_str(), L"wxb");
#else
    // O_EXCL refuses an existing name, a link included, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    // When fdopen fails, the descriptor is still ours to close; when it succeeds, fclose closes
    // both.
    if (fd >= 0 && !stream) close(fd);
    return stream;
#endif
}

// Takes the first of tablePath, hostFile and text that applies. Null means the file could not be
// opened, and error then says why.
std::unique_ptr<ByteSource> entrySource(const PackEntry& entry, std::string& error) {
    if (entry.tablePath.empty() && entry.hostFile.empty()) return std::make_unique<StringSource>(entry.text);
    IoFailure why;
    std::unique_ptr<FileSource> source;
    if (!entry.tablePath.empty()) {
        OpenFile opened = openTableFile(entry.tablePath);
        source = std::move(opened.source);
        why = opened.why;
    } else
        source = FileSource::open(entry.hostFile, why);
    if (!source) error = failureText(why);
    return source;
}

// The zip under a name of its own beside OUT, which takes OUT's name once it is whole.
bool writeZip(const PackPlan& plan, const std::string& out, std::string& error) {
    const std::string partial = out + ".partial";
    std::FILE* file = createFile(partial);
    if (!file) {
        error = partial + ": cannot be created";
        return false;
    }
    bool written = true;
    {
        // The block ends the ZipWriter's life before the file it writes to is closed.
        ZipWriter zip(file);
        for (const PackEntry& entry : plan.entries) {
            std::unique_ptr<ByteSource> source = entrySource(entry, error);
            if (!source || !zip.add(entry.name, *source, error)) {
                error = entry.name + ": " + error;
                written = false;
                break;
            }
        }
        // An unfinished set of entries is never given its ending, and the first error is the one
        // kept.
        if (written && !zip.finish(error)) error = partial + ": " + error, written = false;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. It must run
    // even after a failure, to release the file.
    if (std::fclose(file) != 0 && written) error = partial + ": cannot be written", written = false;
    std::error_code failed;
    // Renaming after the close means OUT is either the whole zip or what it was before. An
    // existing OUT is replaced.
    if (written) fs::rename(fs::u8path(partial), fs::u8path(out), failed);
    if (written && failed) error = out + ": " + failed.message(), written = false;
    if (!written) fs::remove(fs::u8path(partial), failed);
    return written;
}

}  // namespace

PackPlan planPack(const Tool& tool, const PackRequest& request) { return Planner(tool, request).run(); }

// Defined in cli/pack_check.cpp, so a changed signature has to be changed in both places.
int checkPacked(const Tool& tool, const PackPlan& plan, const PackRequest& request, const ChangerCommand& changer,
                std::FILE* out, std::FILE* err);

int runPack(const Tool& tool, const PackRequest& request, const ChangerCommand& changer, std::FILE* out, std::FILE* err) {
    const PackPlan plan = planPack(tool, request);
    std::fputs(checkText(plan.check).c_str(), out);
    if (!plan.check.problems.empty()) {
        // Flushing out before writing to err keeps the lines in order when both go to the same
        // terminal or log.
        std::fflush(out);
        std::fprintf(err, "changer: nothing was packed\n");
        return 1;
    }
    std::string error;
    if (!writeZip(plan, request.out, error)) {
        std::fflush(out);
        std::fprintf(err, "changer: %s; nothing was packed\n", error.c_str());
        return 1;
    }
    std::fprintf(out, "packed %zu files into %s\n", plan.entries.size(), request.out.c_str());
    return request.check ? checkPacked(tool, plan, request, changer, out, err) : 0;
}

std::string windowBesideProgram() {
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        // When the buffer is too small, the call fills it and returns its full size, so only n
        // below the size means a whole path. Otherwise the buffer doubles, from 260 to 520 and on,
        // and the call is made again.
        const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) return "";
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.assign(name.size() * 2, L'\0');
    }
    return (fs::path(name).parent_path() / "changerwindow.exe").u8string();
#else
    std::error_code error;
    // On Linux this link leads to the running program's file; where it cannot be read, the result
    // is empty.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? "" : (self.parent_path() / "changerwindow.exe").string();
#endif
}

}  // namespace changer
