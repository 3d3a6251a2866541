#include "files.h"
#include "files_common.h"

namespace changer {

namespace {
std::chrono::milliseconds g_lockRetryBudget{2000};
int g_failCountdown = 0;
}  // namespace

void setLockRetryBudget(std::chrono::milliseconds budget) { g_lockRetryBudget = budget; }
void failFileOperation(int n) { g_failCountdown = n; }

namespace detail {

std::chrono::milliseconds lockRetryBudget() { return g_lockRetryBudget; }

bool injectedFailure() { return g_failCountdown > 0 && --g_failCountdown == 0; }

namespace {
constexpr char kMiddle[] = ".changer-", kEnd[] = ".tmp";
}  // namespace

std::string temporaryName(const char* lead, const std::string& name, unsigned long process, unsigned serial) {
    return lead + name + kMiddle + std::to_string(process) + "-" + std::to_string(serial) + kEnd;
}

bool isTemporaryName(const char* lead, const std::string& name, const std::string& candidate) {
    const std::string head = lead + name + kMiddle;
    const std::size_t tail = sizeof kEnd - 1;
    if (candidate.size() <= head.size() + tail || candidate.compare(0, head.size(), head) != 0 ||
        candidate.compare(candidate.size() - tail, tail, kEnd) != 0)
        return false;
    // What lies between is "<process>-<serial>": digits, one hyphen, digits.
    const std::string numbers = candidate.substr(head.size(), candidate.size() - tail - head.size());
    const auto hyphen = numbers.find('-');
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    return hyphen != std::string::npos && digits(numbers.substr(0, hyphen)) && digits(numbers.substr(hyphen + 1));
}

}  // namespace detail
}  // namespace changer
