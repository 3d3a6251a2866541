// How soon changerwindow shows its window and is ready for the keyboard, for the largest tool a
// tool file can describe and for the demo truck, against an empty Win32 window program: all
// started in turns, the medians and their ratios printed.
#pragma once

namespace window_test {

extern const char* const kEmptyWindowExe;
// The demo truck's tool file (demo/truck/truck.toml), built in.
extern const char* const kTruckToolFile;

// Exit code 0 when every figure is within its target.
int startTimesRun(int rounds);

}  // namespace window_test
