// A tool described in one TOML file, for any add-on: read and checked strictly, with the
// position of every fault, and written back (`changer describe`). The engine's install runs a
// tool read this way exactly as a built-in one.
#pragma once

#include "languages.h"
#include "optionkey.h"
#include "tooltable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// What is wrong in a tool file, where: "FILE:LINE:COLUMN: message".
struct ToolFileError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
    std::string text() const;
};

// The tool that `text` (the contents of `fileName`) describes; null, with the first fault in
// `error`, when the file is not a valid tool. The Tool points into storage the pointer owns.
// Nothing but `text` is read.
// Texts given in several languages take the entry that best fits `languages` (the player's, best
// first: playerLanguages()), else their first; every entry is kept in Tool::languages.
std::shared_ptr<const Tool> readToolText(std::string_view text, const std::string& fileName, ToolFileError& error);
std::shared_ptr<const Tool> readToolText(std::string_view text, const std::string& fileName, ToolFileError& error,
                                         const std::vector<std::string>& languages);

// The same for a file on disk; a file that cannot be read, or is larger than kMaxToolFileBytes,
// is an error at line 0.
std::shared_ptr<const Tool> readToolFile(const std::string& path, ToolFileError& error,
                                         const std::vector<std::string>& languages = {});

// What a tool file may hold at the most, so that no file can make the reader or an install
// take unbounded time or memory. Options carry their values as bits of an unsigned (anyOf).
constexpr std::size_t kMaxToolFileBytes = 1 << 20;
constexpr std::size_t kMaxToolGroups = 32;
constexpr std::size_t kMaxGroupOptions = 31;
constexpr std::size_t kMaxToolBlocks = 256;
constexpr std::size_t kMaxToolVariants = 256;
constexpr std::size_t kMaxToolText = 1024;  // bytes of any one string
constexpr long long kMaxBlockLines = 1000000;

// `tool` as a tool file that readToolText reads back into an equal tool.
std::string describeTool(const Tool& tool);

// A key as the command line takes it, which ignores hyphens and case in any language: two keys
// with the same one would be one name there.
std::string commandLineKey(const std::string& key);

// Whether two tools are the same in every text, number and table; when not, says the first
// difference (for tests and for checking a description against its tables).
bool sameTool(const Tool& a, const Tool& b, std::string& difference);

}  // namespace changer
