// Which settings files were changed from outside since our last command wrote them (an add-on's
// update unzipped over the folder, an edit by hand): the one answer for the install (which keeps
// such a file as the new original), the restores (which put nothing older over one), status,
// check and the dry run.
#pragma once

#include "contentproof.h"
#include "lastchange.h"
#include "report.h"
#include "tooltable.h"

#include <string>
#include <vector>

namespace changer {

struct SettingsFile {
    std::string file, backup;
};

// Each settings file of `tools` once, with its backup: both tools splice the main one.
std::vector<SettingsFile> settingsFilesOf(const std::vector<const Tool*>& tools);
std::vector<std::string> settingsFileNames(const std::vector<const Tool*>& tools);

// One settings file now, against what the last change says our last command left in it.
struct SettingsNow {
    bool there = false;
    ContentProof proof;  // when there
    // There, and other bytes than our last command left: a file no command of ours wrote (no
    // proof in the record) is never taken for changed.
    bool changedOutside = false;
};

// `file` (a table path) now; false, reported, when it is there but cannot be read.
bool settingsNow(const std::string& file, const LastChangeFiles& last, SettingsNow& now, std::vector<Problem>& problems);

// For status and check, which change nothing: the settings files of `tools` changed from outside,
// in table order. A record that cannot be followed, or a file that cannot be read, is reported
// and tells of no change.
std::vector<std::string> changedFromOutside(const std::vector<const Tool*>& tools, std::vector<Problem>& problems);

// The choices the last install of `tool` made, as the record holds them, one per group ("" where
// none is known), and the record's state.
LastChange lastChoices(const Tool& tool, const std::vector<const Tool*>& tools, std::vector<std::string>& options,
                       std::vector<Problem>& problems);

}  // namespace changer
