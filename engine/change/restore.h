// Putting settings files back: as they were before the last install (from the backups), or as
// the first install kept them (the originals). A restore is an install of old bytes: one
// transaction, whose own backups hold what it replaced, so that it can be undone in turn.
#pragma once

#include "install.h"

namespace changer {

enum class RestoreFrom { Backups, Originals };

// Every settings file of `tools` that has a backup (or an original) gets its bytes back; its
// backup then holds what the file held. Refuses, saying why, when there is nothing to restore
// from. `options`: dryRun and lockWait.
InstallReport restore(const std::vector<const Tool*>& tools, RestoreFrom from, const InstallOptions& options = {});

// Whether a restore has anything to put back here, read from the folder alone (no lock, nothing
// written): false exactly where restore() would refuse with "there is nothing to restore". What
// a window greys its restore buttons by; an install that did not finish makes it uncertain.
bool restorable(const std::vector<const Tool*>& tools, RestoreFrom from);

}  // namespace changer
