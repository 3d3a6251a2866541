// A small add-on made for each test in a folder of its own, which is the working directory
// while the test runs (the tools work in the current folder).
#pragma once

#include "run_in.h"
#include "tooltable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace changer::testing_support {

class AddonFolder {
public:
    AddonFolder();  // creates a fresh folder and makes it the working directory
    ~AddonFolder();
    AddonFolder(const AddonFolder&) = delete;
    AddonFolder& operator=(const AddonFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Table paths ("ini\wing\on\on.txt") inside the folder.
    void write(const std::string& tablePath, const std::string& bytes);
    std::optional<std::string> read(const std::string& tablePath) const;
    void remove(const std::string& tablePath);
    void makeReadOnly(const std::string& tablePath);
    // Every file below the folder with its bytes, to compare before and after.
    std::vector<std::pair<std::string, std::string>> snapshot() const;

    // Settings files, snippets and variants for every built-in tool (or for `tools`), with LF
    // line ends. Every block of a settings file holds "original" lines; every snippet's block
    // names its option.
    void writeAddon();
    void writeAddon(const std::vector<const Tool*>& tools);
    // bitmapFile() for every placeholder and preview a built-in tool's (or `tools`') window shows.
    void writePictures();
    void writePictures(const std::vector<const Tool*>& tools);

private:
    std::filesystem::path path_, previous_;
};

// A file's bytes through the standard library, in one read (a byte at a time is many times
// slower in the unoptimised sanitizer build); empty when it cannot be read.
std::string fileBytes(const std::filesystem::path& file);

// The bytes of a file by its host path, read the way the engine reads (shared for deletion, as
// a dry run's files need); nullopt when it cannot be read.
std::optional<std::string> readHostFile(const std::string& hostPath);

#ifndef _WIN32
// Runs `body` in a forked child (for limits or filters that must not touch the test process)
// and gives back what it returned.
std::string inChild(const std::function<std::string()>& body);
#endif

// The host path of a table path below the current folder.
std::filesystem::path hostFile(const std::string& tablePath);

// The lines of a block as the fixture's settings file and snippets hold them.
std::vector<std::string> fixtureBlock(const BlockSpec& block, const char* option);

std::string crlf(const std::vector<std::string>& lines);

// What Notepad writes for "Unicode": a byte-order mark, then two bytes a character.
std::string utf16Le(const std::string& ascii);

// A small picture: a header of `headerSize` bytes (12 is BITMAPCOREHEADER), a zeroed palette
// below 16 bits a pixel, the colour masks with BI_BITFIELDS (3), then zeroed rows padded to 4
// bytes. Rows are stored top-down when `height` is negative.
struct BitmapShape {
    int width = 4;
    int height = 3;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t headerSize = 40;
};
std::string bitmapFile(const BitmapShape& shape = {});

}  // namespace changer::testing_support
