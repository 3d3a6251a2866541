// A complete change whose replaced files are still to be freed (freeing the last name of a big
// old backup takes a tenth of a second on ext4): the report holds it, so that a front end can
// say the outcome first. Everything the player asked for is in the files and on disk by then.
#pragma once

#include "guard.h"
#include "transaction.h"

#include <memory>

namespace changer {

struct PendingCleanUp {
    std::unique_ptr<FolderSession> session;  // its lock let go of last: no other command runs meanwhile
    std::unique_ptr<FileTransaction> change;
};

// Hands the change's clean-up to the report when `later`, else leaves it to `change`'s end.
void keepCleanUp(bool later, InstallReport& report, std::unique_ptr<FolderSession>& session,
                 std::unique_ptr<FileTransaction>& change);

// For a front end that has said the outcome: its words are flushed, then the clean-up is done,
// still under the folder's lock. A kill meanwhile leaves it to the next command.
void finishAfterReport(InstallReport& report);

}  // namespace changer
