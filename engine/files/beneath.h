// How the POSIX half of files.h reaches a name beneath the add-on's folder (folderroot.h): the
// folder holding it opened beneath the root (openat2, else a walk of one name at a time), and
// the name itself, for the *at() call that acts on it. Not for callers.
#pragma once

#include "files.h"

#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace changer::detail {

// A name in a folder that is open, which stays open while the place lives.
class Place {
public:
    int dir() const { return dir_; }
    // The last name ("." for the folder itself).
    const char* name() const { return name_.c_str(); }
    // Below the root, every link on the way followed: "ini/x.txt"; "" for the root itself.
    const std::string& path() const { return path_; }
    // Whether something is at the name (not following a link there), with what the look said.
    bool there() const { return there_; }
    const struct stat& status() const { return status_; }
    // Linux's immutable and append-only marks (chattr +i, +a) as the look saw them, as
    // STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND; -1 where the file system does not tell them so.
    int marks() const { return marks_; }

private:
    friend bool placeOf(const std::string&, bool, Fault, Place&, IoFailure&, bool);
    friend bool stillBeneath(const Place&, IoFailure&);
    friend bool inRootItself(const Place&);
    std::shared_ptr<const void> keeps_;  // what keeps `dir_` open while the place is used
    int dir_ = -1;
    std::string name_, path_;
    bool there_ = false;
    struct stat status_ {};
    int marks_ = -1;
};

// One look at `name` in the open folder `dir`, not following a link there: 0, else -1 with
// errno; `marks` as Place::marks().
int lookAt(int dir, const char* name, struct stat& status, int& marks);

// What a folder (held open as `dir`) lets a command do, as checkReplaceable asks it: the error
// of its access check (0: it may make and move names there) and the mark that stops a move
// (null: none). Kept under a OneLookPerName, as its looks are.
struct FolderCheck {
    int accessError = 0;
    const char* mark = nullptr;
};
bool folderCheckKept(int dir, FolderCheck& check);
void keepFolderCheck(int dir, const FolderCheck& check);

// Finds `hostPath` (relative to the root, or absolute inside it) beneath the root; `follow`: a
// link at the last name is followed too, while it stays inside. False, with why, when it leads
// out of the root (`outside` the fault, the words naming where it leads), round in a circle,
// through something that is no folder, or when a look fails; a missing folder on the way is
// Fault::NotFound. A missing last name is a place all the same, with there() false.
// `look`: false leaves the last name unlooked at (there() false), for an operation whose own
// call says what is there (a move, a new name), with `follow` false.
bool placeOf(const std::string& hostPath, bool follow, Fault outside, Place& place, IoFailure& why, bool look = true);

// Whether the folder `place` is in is still beneath the root, as the system names it now: a
// folder held open for the command and moved out of the add-on since is refused before a name
// in it is changed (Fault::NotWritable, naming where it is). True where that cannot be told.
bool stillBeneath(const Place& place, IoFailure& why);

// Forgets what looks under a OneLookPerName found: a name is about to change.
void forgetLooks();
// Whether this thread's looks are kept (a OneLookPerName lives beneath a FolderRoot).
bool looksKept();

// Where the last placeOf that left the root led (absolute, every link followed); empty when the
// last one stayed inside.
const std::string& lastLeftTo();

// The host spelling of a table path, as hostPath() found it before in this FolderRoot's life:
// the folder's names do not change their case beneath a command. False where none is kept.
bool spellingKept(const std::string& tablePath, std::string& host);
void keepSpelling(const std::string& tablePath, const std::string& host);
// The names a folder (below the root, as asked) held when hostPath() listed it in this
// FolderRoot's life, for the spellings of names not there as written. False where none are kept.
bool namesKept(const std::string& folder, std::vector<std::string>& names);
void keepNames(const std::string& folder, const std::vector<std::string>& names);

// Whether `place` is a name in the add-on's folder itself (the root), which is the add-on's
// folder wherever it is: nothing there needs to be asked where it is.
bool inRootItself(const Place& place);

// Where an open file or folder is, by /proc; empty when that cannot be told.
std::string openedAt(int fd);

// Whether the absolute `path` names the root or a name below it, as written.
bool insideRoot(const std::string& path);

// Where the root is, as the system names it.
std::string rootName();

// A look failed with `error` (not "nothing there"): counted for lookupFailures(), as its words.
IoFailure failedLook(const std::string& hostPath, int error);

}  // namespace changer::detail
