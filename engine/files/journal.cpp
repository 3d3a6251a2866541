#include "journal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace changer {

namespace {

constexpr char kRecordHeading[] =
    "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
    "status or check puts back the files it changed, as this record says. Do not edit it.\n";
constexpr char kMiddle[] = ".changer-";
constexpr std::size_t kSumLength = 16;
// The longest start of a record line a process can have left when it died: its fixed fields.
constexpr std::size_t kLongestRecordLine = 7 + kTokenLength + 1 + 20 + 1 + 20 + 1 + 7 + 1 + kSumLength;

// FNV-1a, 64 bits: any one byte changed changes the sum (each step is a bijection of the state),
// which is all a record needs; it guards against damage, not against a forger, who could as
// well write a whole record.
constexpr std::uint64_t kSumStart = 14695981039346656037ull;
std::uint64_t summed(std::uint64_t sum, std::string_view bytes) {
    for (const char c : bytes) sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return sum;
}

std::string hex(std::uint64_t value, std::size_t digits) {
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 15];
    return text;
}

bool isHex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Only the form the writer writes: digits, no sign, no leading zero, within 64 bits.
bool number(std::string_view text, std::uint64_t& value) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool identity(std::string_view volume, std::string_view index, FileIdentity& id) {
    id = {};
    if (!number(volume, id.volume) || !number(index, id.index)) return false;
    id.known = true;
    return true;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> result;
    for (;;) {
        const auto tab = line.find('\t');
        result.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return result;
        line.remove_prefix(tab + 1);
    }
}

std::string identityText(const FileIdentity& id) { return std::to_string(id.volume) + "\t" + std::to_string(id.index); }

// A name the record can hold: no control character (a tab or a line end would break the line, a
// NUL would name another file to the system).
bool writable(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Whether `line`, not ended, can be the start of a record's first line.
bool startsRecordLine(std::string_view line) {
    constexpr std::string_view kStart = "record\t";
    if (line.size() <= kStart.size()) return kStart.substr(0, line.size()) == line;
    return line.substr(0, kStart.size()) == kStart && line.size() <= kLongestRecordLine &&
           line.find_first_not_of("0123456789abcdefinopswx\t", kStart.size()) == std::string_view::npos;
}

}  // namespace

std::string JournalWriter::heading() {
    sum_ = summed(kSumStart, kRecordHeading);
    return kRecordHeading;
}

std::string JournalWriter::start(const Journal& header) {
    std::string text = heading();  // first: it starts the checksum
    return text + signedLine("record\t" + header.token + "\t" + identityText(header.record) + "\t" +
                             (header.windows ? "windows" : "posix"));
}

std::string JournalWriter::line(const JournalEvent& event) {
    switch (event.kind) {
    case JournalEvent::File:
        if (!writable(event.file) || !writable(event.target)) return "";
        return signedLine("file\t" + event.file + "\t" + event.target);
    case JournalEvent::Made:
        return signedLine("made\t" + std::to_string(event.entry) + (event.old ? "\told\t" : "\tnew\t") + identityText(event.id));
    case JournalEvent::Take: return signedLine("take\t" + std::to_string(event.entry) + "\t" + std::to_string(event.from));
    case JournalEvent::Moving: return signedLine("moving");
    case JournalEvent::Done: return signedLine("done");
    }
    return "";
}

std::string JournalWriter::signedLine(std::string_view payload) {
    std::string text(payload);
    text += '\t';
    sum_ = summed(sum_, text);
    const std::string sum = hex(sum_, kSumLength) + "\n";
    sum_ = summed(sum_, sum);
    return text + sum;
}

std::string journalText(const Journal& journal) {
    JournalWriter writer;
    std::string text = writer.start(journal);
    for (const JournalEvent& event : journal.events) text += writer.line(event);
    return text;
}

JournalReading readJournal(std::string_view bytes) {
    JournalReading reading;
    const auto refuse = [&](std::size_t line, std::string why) {
        reading.outcome = JournalReading::Refused;
        reading.line = line;
        reading.why = std::move(why);
        return reading;
    };
    if (bytes.size() > kJournalLimit)
        return refuse(0, "it is larger than a record can be (" + std::to_string(bytes.size()) + " bytes; a record holds at most " +
                             std::to_string(kJournalLimit) + ")");
    const std::string_view heading = kRecordHeading;
    const std::size_t common = std::min(bytes.size(), heading.size());
    if (bytes.substr(0, common) != heading.substr(0, common)) {
        const std::size_t at = std::mismatch(bytes.begin(), bytes.begin() + common, heading.begin()).first - bytes.begin();
        return refuse(1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + at, '\n')),
                      "a line this program does not write");
    }
    reading.outcome = JournalReading::Born;
    if (bytes.size() <= heading.size()) return reading;

    std::uint64_t sum = summed(kSumStart, heading);
    std::size_t lineNumber = 2, files = 0;
    bool haveRecord = false, moving = false, done = false;
    std::vector<unsigned char> made;  // per file: 1 the new file, 2 the old one, 4 takes, 8 taken
    std::vector<std::size_t> takesFrom;  // per file: the file whose old file it takes
    Journal& journal = reading.journal;
    for (std::size_t at = heading.size(); at < bytes.size();) {
        ++lineNumber;
        const std::size_t end = bytes.find('\n', at);
        const std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const std::size_t tab = line.rfind('\t');
        const std::string_view sumText = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        std::uint64_t written = 0;
        const bool whole = end != std::string_view::npos && isHex(sumText, kSumLength) &&
                           std::from_chars(sumText.data(), sumText.data() + sumText.size(), written, 16).ec == std::errc() &&
                           summed(sum, line.substr(0, tab + 1)) == written;
        if (!whole) {
            // Only the last line can be one its process did not finish.
            if (end != std::string_view::npos && end + 1 < bytes.size())
                return refuse(lineNumber, "it is damaged: the line does not match its checksum");
            if (!haveRecord) {
                if (end == std::string_view::npos && startsRecordLine(line)) return reading;  // Born
                return refuse(lineNumber, "a line this program does not write");
            }
            reading.torn = true;
            break;
        }
        sum = summed(sum, bytes.substr(at, end + 1 - at));
        at = end + 1;
        const std::vector<std::string_view> f = fields(line.substr(0, tab));
        const auto wrong = [&] { return refuse(lineNumber, "a line this program does not write"); };
        if (!haveRecord) {
            if (f.size() != 5 || f[0] != "record" || !isHex(f[1], kTokenLength) || !identity(f[2], f[3], journal.record) ||
                (f[4] != "posix" && f[4] != "windows"))
                return wrong();
            journal.token = std::string(f[1]);
            journal.windows = f[4] == "windows";
            haveRecord = true;
            continue;
        }
        JournalEvent event;
        if (done) return wrong();
        if (f[0] == "file" && f.size() == 3 && !moving && writable(f[1]) && writable(f[2])) {
            event.kind = JournalEvent::File;
            event.file = std::string(f[1]);
            event.target = std::string(f[2]);
            ++files;
            made.push_back(0);
            takesFrom.push_back(SIZE_MAX);  // none yet
        } else if (f[0] == "made" && f.size() == 5 && !moving && (f[2] == "new" || f[2] == "old")) {
            std::uint64_t entry = 0;
            event.kind = JournalEvent::Made;
            event.old = f[2] == "old";
            const unsigned char bit = event.old ? 2 : 1;
            if (!number(f[1], entry) || entry >= files || (made[entry] & bit) || !identity(f[3], f[4], event.id)) return wrong();
            made[entry] |= bit;
            event.entry = static_cast<std::size_t>(entry);
        } else if (f[0] == "take" && f.size() == 3 && !moving) {
            // Before the taking file's `made` line, which names the taken file; each old file
            // is taken once, by another file; and no further than one step, or two files that
            // swap their old files: the moves are undone newest first, which undoes no longer chain.
            std::uint64_t entry = 0, from = 0;
            event.kind = JournalEvent::Take;
            if (!number(f[1], entry) || !number(f[2], from) || entry >= files || from >= files || entry == from ||
                (made[entry] & (1 | 4)) || (made[from] & 8))
                return wrong();
            const bool swap = takesFrom[from] == entry;
            if (!swap && ((made[from] & 4) || (made[entry] & 8))) return wrong();
            takesFrom[entry] = from;
            made[entry] |= 4;
            made[from] |= 8;
            event.entry = static_cast<std::size_t>(entry);
            event.from = static_cast<std::size_t>(from);
        } else if (f[0] == "moving" && f.size() == 1 && !moving) {
            event.kind = JournalEvent::Moving;
            moving = true;
        } else if (f[0] == "done" && f.size() == 1 && moving) {
            event.kind = JournalEvent::Done;
            done = true;
        } else {
            return wrong();
        }
        journal.events.push_back(std::move(event));
    }
    if (!haveRecord) return reading;  // Born: the record line was cut or damaged as it was written
    reading.outcome = JournalReading::Read;
    return reading;
}

std::string changeFileName(const std::string& target, std::string_view token, bool old, bool windows) {
    const auto separator = target.find_last_of("/\\");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    return target.substr(0, name) + (windows ? '~' : '.') + target.substr(name) + kMiddle + std::string(token) +
           (old ? ".old" : ".new");
}

bool isChangeFileName(std::string_view name, std::string_view token) {
    constexpr std::size_t kEnd = 4, kMiddleLength = sizeof kMiddle - 1;
    if (name.size() < 2 + kMiddleLength + kTokenLength + kEnd || (name[0] != '.' && name[0] != '~')) return false;
    const std::string_view end = name.substr(name.size() - kEnd);
    const std::string_view found = name.substr(name.size() - kEnd - kTokenLength, kTokenLength);
    return (end == ".new" || end == ".old") && isHex(found, kTokenLength) && (token.empty() || found == token) &&
           name.substr(name.size() - kEnd - kTokenLength - kMiddleLength, kMiddleLength) == kMiddle;
}

}  // namespace changer
