// The add-on's folder held open for a command: every file the file layer (files.h) reaches, it
// reaches beneath this one handle, never by a path the system resolves again from the top.
#pragma once

#include <thread>

namespace changer {

// While one lives, the thread's file operations resolve their (relative) paths beneath the
// folder that was the current one when it was made, and keep the folders on the way open for
// the next operation, so that a folder swapped for a link afterwards changes nothing that is
// reached. Without one, each operation resolves beneath the current folder afresh. Nested ones
// share the outermost.
class FolderRoot {
public:
    FolderRoot();
    ~FolderRoot();
    FolderRoot(const FolderRoot&) = delete;
    FolderRoot& operator=(const FolderRoot&) = delete;
};

// While one lives on a thread beneath a FolderRoot, each name is looked at once: what that look
// found (something there or not, a link or not, which file) answers every later question about
// the name, until the last one ends or the file layer changes a name. For a check that asks
// about many files more than once (the guard's), so that its comparisons rest on one look at
// each, made through the handles the operations use. Nested ones share the outermost.
class OneLookPerName {
public:
    OneLookPerName();
    ~OneLookPerName();
    OneLookPerName(const OneLookPerName&) = delete;
    OneLookPerName& operator=(const OneLookPerName&) = delete;

private:
    // The thread whose looks it keeps: a session may end on another thread than its own.
    std::thread::id owner_ = std::this_thread::get_id();
};

// For tests: false makes the resolution walk one name at a time, as where the system has no
// resolution beneath a folder (an old kernel, a filter that refuses the call).
void resolveBeneathBySystem(bool allowed);

}  // namespace changer
