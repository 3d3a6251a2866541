// Linked into a second build of changer for scripts/bench: the same program as on a file system
// without hard links (FAT, exFAT), on any file system, so that ext4 can be timed both ways.
#include "files.h"

namespace {
struct NoHardLinks {
    NoHardLinks() { changer::allowHardLinks(false); }
} noHardLinks;
}  // namespace
