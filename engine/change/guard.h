// The one place that decides which file a path of the tables names, and whether a command may
// read or write it. Paths are spelled many ways ("ini//x", "ini\.\x", on Windows "x." and
// short names), so files are compared by identity and by where their names finally lead, never
// as text. Nothing outside the add-on's folder is read or written, even through a link; no file
// a command writes may be another file of the add-on it knows by another name.
#pragma once

#include "files.h"
#include "folderroot.h"
#include "leads.h"
#include "report.h"
#include "tooltable.h"
#include "transaction.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// A table path spelled one way: "/" between names, no empty or "." names; with Windows' rules
// (on Windows, or for a tool file, which may be used there) no trailing dots or blanks on a name
// (the system drops them) and no case. For comparing names that are not there yet; a file that
// is there is compared by identity.
#ifdef _WIN32
constexpr bool kWindowsNames = true;
#else
constexpr bool kWindowsNames = false;
#endif
std::string pathKey(std::string_view tablePath, bool windowsNames = kWindowsNames);

// Whether the table path leads to a place inside the current folder, the add-on's: what the
// windows ask before they show a picture, which is only read but is read from the folder alone.
bool readsInsideFolder(const std::string& tablePath);
// Whether the table path may be read: not through a link out of the folder, nor one that leads
// round in a circle. Otherwise false, with the guard's reason.
bool mayRead(const std::string& tablePath, IoFailure& why);
// The file at the table path, opened for reading where mayRead lets it; else null, with why.
// `root`: whereItLeads("."), asked once by a caller that opens many.
// What was opened is looked at too, so a link swapped in after the look at the name is refused.
// `refused`, where given: whether it was the guard that refused it.
std::unique_ptr<FileSource> openInsideFolder(const std::string& tablePath, const std::string& root, IoFailure& why,
                                             bool* refused = nullptr);
// For tests: runs between openInsideFolder's look at the name and its open, where another program
// could swap a link in.
void setBeforeGuardedOpen(std::function<void(const std::string& tablePath)> hook);

// A file of the tables or of an install, as the guard sees it.
struct GuardedFile {
    std::string file;    // as the tables write it
    std::string host;    // on this host
    std::string leads;   // whereItLeads(host), as a key
    std::uint64_t number = 0;  // fileNumberOf(host), asked only of files to be compared
    bool numbered = false;     // something is there, and its number was asked
    bool outside = false;  // leads out of the add-on's folder
};

class Guard {
public:
    // Knows every file of `tools`: tables, targets, backups, originals, and the engine's own.
    explicit Guard(const std::vector<const Tool*>& tools);

    // `numbered`: with the file's number, for comparing it with others.
    GuardedFile resolve(const std::string& tablePath, bool numbered = false) const;

    // Files a command reads: each refused, reported, when it leads out of the folder.
    bool checkReads(const std::vector<std::string>& files, std::vector<Problem>& problems) const;
    // Files a command writes, in the order it writes them: each refused, reported, when it
    // leads out of the folder or is, by identity, another file the guard knows (or another of
    // `files`).
    bool checkWrites(const std::vector<std::string>& files, std::vector<Problem>& problems) const;
    // The files an install or a restore of the tools may replace, minus those that lead out of
    // the folder: what a record may name.
    std::vector<std::string> replaceable() const;

private:
    std::vector<std::string> known_;  // every file of the tools, resolved when asked: a recovery may change them
    std::vector<std::string> targets_;
    std::string root_;  // whereItLeads(".")
};

// Whether a command may read `reads` and replace `writes`: the guard's word on each, then, for
// each written file it lets through, whether the system would let the move happen. Asking the
// system opens the file and its folder, which is never done behind a link that leaves the add-on's
// folder. False, with every problem reported, otherwise.
bool checkWritable(const Guard& guard, const std::vector<std::string>& reads, const std::vector<std::string>& writes,
                   std::vector<Problem>& problems);

// What every command does before it reads the add-on: takes the folder's lock, puts back what
// an interrupted install left (a dry run only says it would), then has the guard look at the
// files it will read and write. Holds the lock while it lives.
class FolderSession {
public:
    // `tools`: every tool whose files share the folder.
    explicit FolderSession(const std::vector<const Tool*>& tools) : guard_(tools) {}
    FolderSession(const FolderSession&) = delete;
    FolderSession& operator=(const FolderSession&) = delete;

    // False, reported, when the folder is another's, or stays unfinished. `always`: take the
    // lock even when no install was interrupted (a command that writes); else only then.
    bool open(bool dryRun, std::chrono::milliseconds wait, InstallReport& report, bool always = true);
    // checkWritable with the session's guard.
    bool checkFiles(const std::vector<std::string>& reads, const std::vector<std::string>& writes,
                    std::vector<Problem>& problems) const;
    const Guard& guard() const { return guard_; }
    // lookupFailures() as the session began: no decision since may rest on a failed look.
    std::uint64_t lookupsFrom() const { return lookupsFrom_; }
    // False, reported, when a look at a name failed since the session began.
    bool lookedAtEverything(InstallReport& report) const;

private:
    // The folder opened once: the guard's looks and every operation of the command beneath it.
    FolderRoot root_;
    // Between two changes a name is looked at once: nothing of ours changed it meanwhile, and
    // every change looks afresh at the names it changes.
    OneLookPerName looks_;
    std::uint64_t lookupsFrom_ = lookupFailures();  // before the guard looks at anything
    Guard guard_;
    FolderLock lock_;
};

}  // namespace changer
