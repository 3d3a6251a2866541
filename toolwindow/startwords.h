// What the window says when it cannot start on the add-on: it is not in the folder the window
// starts in, or the tool's file is missing or has a fault. Pure, so that it is tested natively.
#pragma once

#include "toolfile.h"
#include "tooltable.h"
#include "windowtexts.h"

#include <string>

namespace changer::toolwindow {

// The box when the tool's settings file is not in the folder the window starts in, shown instead
// of the window, which then writes nothing; in the tool's `texts`, its own [texts.LANG] with them. `folder`: that folder ("" when its name is too long to
// be read); `programFolder`: the program's own folder when its name is too long for Windows to
// start a program in, which is why Windows started it elsewhere; else "".
std::string notHereAtStartText(const Tool& tool, const std::string& folder, const std::string& programFolder,
                               const WindowTexts& texts);

// The box when the tool's file does not read: the fault in the player's words, then as the
// add-on's author finds it (FILE:LINE:COLUMN: message), which stays as the reader wrote it. In
// the program's own `texts`, as no tool file has been read.
std::string toolFileFaultText(const ToolFileError& error, const WindowTexts& texts);

// Where the program looked for the tool's file: beside itself under an author's tool's name, as
// --tool named it, or beside itself as changerwindow, which no author made a tool of.
enum class LookedFor { BesideTheTool, Named, BesideItselfAlone };

// The box when there is no tool file where the program looks for it: `program` is the program's
// file name, `toolFile` the file it looked for; in the program's own `texts`.
std::string toolFileMissingText(const std::string& program, const std::string& toolFile, LookedFor where,
                                const WindowTexts& texts);

}  // namespace changer::toolwindow
