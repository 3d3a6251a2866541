// What the last install or restore did: a small file the same transaction writes, so that it
// always agrees with the backups. It names the settings files the change replaced (a restore
// puts back these files and no others: a rims install leaves the secondary file and its older
// backup alone), what each settings file held when one of our commands last wrote it (its size
// and hash: a file that holds other bytes now was changed from outside, by an add-on's update or
// an edit), and the choices of each tool's last install, group by group.
#pragma once

#include "contentproof.h"
#include "ownfiles.h"
#include "report.h"

#include <string>
#include <vector>

namespace changer {

class FileTransaction;

enum class LastChange { Absent, Read, Refused };

// What a settings file held when our last command that wrote it was done.
struct WrittenFile {
    std::string file;  // as the tables write it
    ContentProof proof;
};

// One group's option in a tool's last install: the group's key, the option's (optionKey).
struct LastChoice {
    std::string tool, group, option;
};

struct LastChangeFiles {
    std::vector<std::string> replaced;  // their backups hold them as they were before it
    std::vector<std::string> made;      // there was no such file before it: no backup holds one
    // Every settings file as our last command that wrote it left it; a file no command of ours
    // wrote since the record was first kept has none (nor has any in a record of an older
    // version of this program, which wrote only the two lists above).
    std::vector<WrittenFile> wrote;
    std::vector<LastChoice> chose;  // each tool's last install (tools this run does not know too)

    const ContentProof* proofOf(const std::string& file) const;
    void setProof(const std::string& file, const ContentProof& proof);
    void dropProof(const std::string& file);
    // The option the last install of `tool` chose in `group`; null when none is known.
    const std::string* choiceOf(const std::string& tool, const std::string& group) const;
};

// The last change, each file one of `known`. Absent: no change here wrote one (a folder from
// before it was kept). Refused, with the file and line, when it is not a file this program
// writes or names a file no tool here replaces.
LastChange readLastChange(const std::vector<std::string>& known, LastChangeFiles& files, InstallReport& report);

// Whether the file can be written where it is: nothing there, or a plain file (never a link,
// which could lead out of the folder). False, reported, otherwise.
bool lastChangeWritable(std::vector<Problem>& problems);

// Makes `transaction` write `files` as the last change.
bool writeLastChange(FileTransaction& transaction, const LastChangeFiles& files, InstallReport& report);

// The record's text as writeLastChange writes it, to tell whether writing it would change it.
std::string lastChangeText(const LastChangeFiles& files);

// Takes the file out of the files a committed change reports as new: it is the change's own
// bookkeeping, not a file the player chose.
void forgetLastChange(InstallReport& report);

}  // namespace changer
