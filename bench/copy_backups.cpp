// Linked into a second build of changer for scripts/bench: the same program, with every backup
// a copy, as on a file system without hard links (FAT, exFAT).
#include "files.h"

namespace {
struct CopyBackups {
    CopyBackups() { changer::allowHardLinks(false); }
} copyBackups;
}  // namespace
