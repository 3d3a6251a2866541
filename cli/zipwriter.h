// A zip archive written entry by entry, as every unzip reads it: each entry deflated (zlib) in
// one pass over its bytes, with the same bytes out for the same entries in: no time stamps (each
// entry dated 1980-01-01, the format's first day), no system's attributes, names as given.
#pragma once

#include "lines.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace changer {

class ZipWriter {
public:
    explicit ZipWriter(std::FILE* out) : out_(out) {}
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds an entry called `name` ("ini/wing/on.txt") holding what `source` reads; false, with
    // `error`, when it cannot be read or written, or is too large for a zip without extensions.
    bool add(const std::string& name, ByteSource& source, std::string& error);
    // The central directory, after the last entry; false, with `error`, when it cannot be written.
    bool finish(std::string& error);

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0, packed = 0, size = 0, offset = 0;
    };
    bool put(const std::string& bytes, std::string& error);

    std::FILE* out_;
    std::uint64_t written_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace changer
