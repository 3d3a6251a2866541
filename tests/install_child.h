// The program the concurrency tests start as a second install: small, so that starting hundreds
// of them costs little even in a sanitized build, where re-running the whole test program took
// tens of milliseconds each.
#pragma once

namespace changer::testing_support {

// The install to make, read from this variable: "TOOL VALUE... [wait=MILLISECONDS] [kill-at=M]",
// TOOL being parts or rims; the wait for another install's lock is the engine's own unless
// given; with kill-at the child dies as a kill would, just before move M.
constexpr char kChildInstallVariable[] = "CHANGER_CHILD_INSTALL";

// What the child prints first, so that a child that never ran our code is told from a failed
// install.
constexpr char kChildStarted[] = "child install started";

// The program's file name, beside the test program.
#ifdef _WIN32
constexpr char kChildProgram[] = "install_child.exe";
#else
constexpr char kChildProgram[] = "install_child";
#endif

}  // namespace changer::testing_support
