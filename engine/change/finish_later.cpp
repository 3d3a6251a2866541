#include "finish_later.h"

#include <cstdio>

namespace changer {

void keepCleanUp(bool later, InstallReport& report, std::unique_ptr<FolderSession>& session,
                 std::unique_ptr<FileTransaction>& change) {
    if (!later || !change || !report.ok()) return;
    auto pending = std::make_shared<PendingCleanUp>();
    pending->session = std::move(session);
    pending->change = std::move(change);
    report.finishing = std::move(pending);
}

void finishAfterReport(InstallReport& report) {
    // What was said reaches the player before the clean-up starts.
    std::fflush(nullptr);
    report.finishing.reset();
}

}  // namespace changer
