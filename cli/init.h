// `changer init`: a first tool file from the add-on in the current folder, for its author to
// edit. Only the folder's own files are read (no link is followed), and nothing is written.
#pragma once

#include <string>

namespace changer {

// The tool file, as `describe` writes one; empty, with why in `error`, when the folder shows no
// settings file whose blocks its snippets fill.
std::string initToolFile(std::string& error);

}  // namespace changer
