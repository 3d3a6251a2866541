// Fuzzes the reader of an unfinished install's record with any bytes: the record is read after a
// crash, from a folder anyone may have written. Nothing may crash, hang or read out of bounds;
// a record it reads whole (no line cut or lost) must be exactly what the writer writes for what
// it took, and must read back the same; one with lines lost must keep the token of every line.
// Inputs whose first byte is odd are lines the fuzzer signs itself (after a record's first line),
// so that the search gets past the checksums into the lines' fields.
#include "journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "\njournal_fuzzer: %s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
    __builtin_trap();
}

std::string signedLines(std::string_view lines) {
    changer::JournalWriter writer;
    changer::Journal header;
    header.token = "0123456789abcdef";
    std::string text = writer.start(header);
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        text += writer.signedLine(lines.substr(0, end));
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace changer;
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text = data[0] & 1 ? signedLines(rest) : std::string(rest);
    const JournalReading reading = readJournal(text);
    if (reading.outcome == JournalReading::Refused) {
        if (reading.why.empty()) fail("refused without a reason", text);
        return 0;
    }
    if (reading.outcome == JournalReading::Born || reading.outcome == JournalReading::Earlier) return 0;
    if (reading.journal.token.size() != kTokenLength) fail("it read a record without its token", text);
    const std::string written = journalText(reading.journal);
    const std::size_t heading = written.find("record\t");
    const bool whole = reading.lost.empty() && reading.journal.platformKnown;
    // The heading may differ in a byte (it is for people); every line after it is the writer's.
    if (whole && text.compare(heading, written.size() - heading, written, heading) != 0)
        fail("it took what the writer would not write", text);
    if (whole && !reading.torn && written.size() != text.size()) fail("it left bytes out without calling the last line cut", text);
    if (!whole) return 0;
    const JournalReading again = readJournal(written);
    if (again.outcome != JournalReading::Read || again.torn || journalText(again.journal) != written)
        fail("what the writer writes for it reads as something else", written);
    return 0;
}
