// How soon changerwindow shows its window for the largest tool a tool file can describe, against
// an empty Win32 window program: both started in turns, the medians and their ratio printed.
#pragma once

namespace window_test {

extern const char* const kEmptyWindowExe;

// Exit code 0 when the ratio is within the target.
int startTimesRun(int rounds);

}  // namespace window_test
