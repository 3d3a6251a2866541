// Exchanges two names of one folder in one step (renameat2 with RENAME_EXCHANGE), as fast as it
// can, until it is ended: an attacker racing the installs beside it, as the kernel's own
// rename-attack test does. `exchange_names [--rest MICROSECONDS] A B`: with a rest, it waits that
// long each time the names are back in place, so that a command beside it gets far before it
// meets an exchange; `--once A B`: a single exchange. Ended by SIGTERM, it prints how many
// exchanges it made.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile std::sig_atomic_t g_stop = 0;

bool exchange(const char* a, const char* b) {
    if (syscall(SYS_renameat2, AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0) return true;
    std::perror("renameat2");
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool once = argc == 4 && std::strcmp(argv[1], "--once") == 0;
    const bool rests = argc == 5 && std::strcmp(argv[1], "--rest") == 0;
    if (argc != 3 && !once && !rests) {
        std::fprintf(stderr, "usage: exchange_names [--once | --rest MICROSECONDS] A B\n");
        return 2;
    }
    const useconds_t rest = rests ? static_cast<useconds_t>(std::strtoul(argv[2], nullptr, 10)) : 0;
    const char* a = argv[argc - 2];
    const char* b = argv[argc - 1];
    if (once) return exchange(a, b) ? 0 : 1;
    struct sigaction stop {};
    stop.sa_handler = [](int) { g_stop = 1; };
    sigaction(SIGTERM, &stop, nullptr);
    unsigned long long made = 0;
    while (!g_stop) {
        if (!exchange(a, b)) return 1;
        if (++made % 2 == 0 && rest > 0) usleep(rest);
    }
    std::printf("%llu\n", made);
    return 0;
}
