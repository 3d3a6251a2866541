// The words of the install's refusals that `changer check` repeats before an install is tried,
// kept in one place so that an author reads the same sentence in both.
#pragma once

#include "lines.h"
#include "splice.h"
#include "tooltable.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace changer {

std::string quoted(std::string_view text);

// the Top Wing block "-------------Wing---------------"
std::string blockName(const Tool& tool, std::size_t row);

// has no line "<marker>" for the <group> block
std::string noMarkerLine(const Tool& tool, std::size_t row);

// has "<marker>" only inside the <other> block, so the <group> block cannot be replaced
std::string markerOnlyInside(const Tool& tool, const MarkerSighting& seen);

// the <row> block directly follows the <other> block, which comes later in the check order: ...
std::string markerPassedOver(const Tool& tool, const MarkerSighting& seen);

// has data after an end-of-file mark (byte 0x1A at offset N); the install would lose it
std::string dataAfterEndMark(std::uint64_t offset);

// Whether a file whose first bytes are `head` (two, or all of a shorter file) starts with a
// UTF-16 byte-order mark (FF FE or FE FF): read line by line, such a file would be garbled.
bool startsAsUtf16(std::string_view head);
// The same for the first bytes of `source`, which it reads.
bool startsAsUtf16(ByteSource& source);

// is UTF-16 text; save it as ANSI or UTF-8
std::string utf16Text();

}  // namespace changer
