#include "files.h"
#include "files_common.h"

namespace changer {

namespace {
std::chrono::milliseconds g_lockRetryBudget{2000};
int g_failCountdown = 0;
DryRun* g_dryRun = nullptr;

}  // namespace

DryRun::DryRun() { g_dryRun = this; }
DryRun::~DryRun() { g_dryRun = nullptr; }
DryRun* DryRun::active() { return g_dryRun; }

void DryRun::record(std::string file, std::string hostPath, std::string content) {
    for (Change& change : changes_) {
        if (change.hostPath == hostPath) {
            change.content = std::move(content);
            return;
        }
    }
    changes_.push_back({std::move(file), std::move(hostPath), std::move(content)});
}

const DryRun::Change* DryRun::find(const std::string& hostPath) const {
    for (const Change& change : changes_)
        if (change.hostPath == hostPath) return &change;
    return nullptr;
}

std::unique_ptr<ByteSource> openForReading(const std::string& hostPath, IoFailure& why) {
    if (g_dryRun) {
        // The dry run outlives every install step that reads its content.
        if (const DryRun::Change* change = g_dryRun->find(hostPath)) return std::make_unique<StringSource>(change->content);
    }
    return FileSource::open(hostPath, why);
}

void setLockRetryBudget(std::chrono::milliseconds budget) { g_lockRetryBudget = budget; }
void failFileOperation(int n) { g_failCountdown = n; }

namespace detail {

std::chrono::milliseconds lockRetryBudget() { return g_lockRetryBudget; }

bool injectedFailure() { return g_failCountdown > 0 && --g_failCountdown == 0; }

}  // namespace detail
}  // namespace changer
