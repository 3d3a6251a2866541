// Every file a tool's tables name, with what names it: the one walk that `changer check`, the
// demo generator and the tests' add-ons share, so a new kind of file is added in one place.
#pragma once

#include "tooltable.h"

#include <vector>

namespace changer {

struct TableFile {
    enum Kind { Placeholder, Snippet, Preview, Variant } kind;
    const char* path;  // as the tables write it
    const Tool* tool;
    std::size_t group = 0;                      // Placeholder, Snippet, Preview: index in the tool's groups
    const Option* option = nullptr;             // Snippet, Preview
    int value = 0;                              // Snippet, Preview: the option's value, from 1
    const changer::Variant* variant = nullptr;  // Variant
};

// Each tool in turn: each group's placeholder, then each option's snippet and preview; then the
// variants of the file it replaces whole. A file named twice comes twice.
std::vector<TableFile> tableFiles(const Tool& tool);
std::vector<TableFile> tableFiles(const std::vector<const Tool*>& tools);

}  // namespace changer
