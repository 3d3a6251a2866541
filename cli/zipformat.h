// The records of a zip archive (PKWARE's APPNOTE), as the writer and the reader lay them out:
// deflated entries whose sizes follow their data, dated 1980-01-01, names in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zipformat {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kStored = 0;

std::string localHeader(const std::string& name);
std::string dataDescriptor(std::uint32_t crc, std::uint32_t packed, std::uint32_t size);
std::string centralHeader(const std::string& name, std::uint32_t crc, std::uint32_t packed, std::uint32_t size,
                          std::uint32_t offset);
std::string endRecord(std::size_t entries, std::uint64_t directorySize, std::uint64_t directoryOffset);

// Little-endian fields read back at `at`; 0 beyond the end.
std::uint32_t field(std::string_view bytes, std::size_t at, int width);

}  // namespace zipformat
