#include "journal.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace changer {

namespace {

constexpr char kRecordHeading[] =
    "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
    "status or check finishes it from this record: every file as before it, or every one as installed. Do not edit it.\n";
// The previous release's heading: its records prove files by their numbers, which this one
// does not trust.
constexpr char kEarlierHeading[] =
    "changer: an install is changing files in this folder. If no install is running, the next install, restore,\n"
    "status or check puts back the files it changed, as this record says. Do not edit it.\n";
constexpr std::size_t kHeadingLines = 2;
constexpr char kMiddle[] = ".changer-";
constexpr std::size_t kSumLength = 16;

// FNV-1a, 64 bits, over the line's bytes: any one byte changed changes the sum (each step is a
// bijection of the state). Of the line alone, so that a line end damaged costs only the lines it
// joins; the order of lines is checked by what they say. It guards against damage, not against a
// forger, who could as well write a whole record.
std::uint64_t lineSum(std::string_view payload) {
    std::uint64_t sum = 14695981039346656037ull;
    for (const char c : payload) sum = (sum ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return (sum ^ '\t') * 1099511628211ull;
}

std::string hex(std::uint64_t value, std::size_t digits) {
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0; value >>= 4) text[i] = "0123456789abcdef"[value & 15];
    return text;
}

bool isHex(std::string_view text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Only the form the writer writes: digits, no sign, no leading zero, below `limit`.
bool number(std::string_view text, std::uint64_t limit, std::size_t& value) {
    std::uint64_t read = 0;
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    if (error != std::errc() || end != text.data() + text.size() || read >= limit) return false;
    value = static_cast<std::size_t>(read);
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

// A name the record can hold: no control character (a tab or a line end would break the line, a
// NUL would name another file to the system).
bool writable(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// How many bytes of `bytes` differ from `heading`, over the shorter of the two.
std::size_t differences(std::string_view bytes, std::string_view heading) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(bytes.size(), heading.size()); ++i) count += bytes[i] != heading[i];
    return count;
}

// How many bytes of `line` break the form of a record's first line ("record", the token, the
// platform, the sum); a cut line is judged as far as it goes.
std::size_t recordLineFaults(std::string_view line) {
    const std::string form = "record\t" + std::string(kTokenLength, 'h') + "\t";
    std::size_t faults = 0, at = 0;
    for (; at < std::min(line.size(), form.size()); ++at)
        faults += form[at] == 'h' ? !isHex(line.substr(at, 1), 1) : line[at] != form[at];
    const std::string_view rest = line.substr(at);
    const std::string_view platform = rest.substr(0, rest.find('\t'));
    const bool named = std::string_view("posix").substr(0, platform.size()) == platform ||
                       std::string_view("windows").substr(0, platform.size()) == platform;
    faults += !named;
    if (platform.size() < rest.size()) faults += !isHex(rest.substr(platform.size() + 1), rest.size() - platform.size() - 1) ||
                                                   rest.size() - platform.size() - 1 > kSumLength;
    return faults;
}

// What the lines read so far allow next.
struct Order {
    enum Stage { Planning, Moving, Done } stage = Planning;
    bool lostSoFar = false;  // a damaged line came before: it may have named an entry
    std::vector<unsigned char> seen = std::vector<unsigned char>(kJournalFiles);  // per entry, the bits below
    std::vector<std::size_t> takesFrom = std::vector<std::size_t>(kJournalFiles, SIZE_MAX);
    std::size_t files = 0;
};
enum : unsigned char { kFile = 1, kNew = 2, kOld = 4, kTakes = 8, kTaken = 16, kKept = 32, kGone = 64 };

using Fields = std::vector<std::string_view>;

bool named(const Order& order, std::size_t entry) { return (order.seen[entry] & kFile) || order.lostSoFar; }

bool readFile(const Fields& f, Order& order, JournalEvent& event) {
    if (f.size() != 3 || order.stage != Order::Planning || !number(f[0], kJournalFiles, event.entry) ||
        (order.seen[event.entry] & kFile) || !writable(f[1]) || !writable(f[2]))
        return false;
    event.file = std::string(f[1]);
    event.target = std::string(f[2]);
    order.seen[event.entry] |= kFile;
    ++order.files;
    return true;
}

// A line that says one thing of one entry, once: `kept`, `gone`.
bool readMark(const Fields& f, Order& order, JournalEvent& event, unsigned char bit) {
    if (f.size() != 1 || order.stage != Order::Planning || !number(f[0], kJournalFiles, event.entry) ||
        !named(order, event.entry) || (order.seen[event.entry] & bit))
        return false;
    order.seen[event.entry] |= bit;
    return true;
}

bool readProof(const Fields& f, Order& order, JournalEvent& event) {
    const unsigned char bit = event.kind == JournalEvent::New ? kNew : kOld;
    if (f.size() != 3 || order.stage != Order::Planning || !number(f[0], kJournalFiles, event.entry) ||
        !named(order, event.entry) || (order.seen[event.entry] & bit) ||
        !parseProof(std::string(f[1]) + "\t" + std::string(f[2]), event.proof))
        return false;
    order.seen[event.entry] |= bit;
    return true;
}

// Before the taking file's `new` line, which proves the taken file; each old file is taken once,
// by another file; and no further than one step, or two files that swap their old files: the
// moves are undone newest first, which undoes no longer chain.
bool readTake(const Fields& f, Order& order, JournalEvent& event) {
    std::size_t& entry = event.entry;
    std::size_t& from = event.from;
    if (f.size() != 3 || (f[2] != "link" && f[2] != "move") || order.stage != Order::Planning ||
        !number(f[0], kJournalFiles, entry) || !number(f[1], kJournalFiles, from) || entry == from || !named(order, entry) || !named(order, from) ||
        (order.seen[entry] & (kNew | kTakes)) || (order.seen[from] & kTaken))
        return false;
    const bool swap = order.takesFrom[from] == entry;
    if (!swap && ((order.seen[from] & kTakes) || (order.seen[entry] & kTaken))) return false;
    event.byMove = f[2] == "move";
    order.takesFrom[entry] = from;
    order.seen[entry] |= kTakes;
    order.seen[from] |= kTaken;
    return true;
}

bool readMoving(const Fields& f, Order& order, JournalEvent& event) {
    if (f.size() != 1 || order.stage != Order::Planning || !number(f[0], kJournalFiles + 1, event.entry)) return false;
    // As many files as the record names, or, where lines were lost, at least those it names.
    std::size_t highest = 0;
    for (std::size_t i = 0; i < kJournalFiles; ++i)
        if (order.seen[i]) highest = i + 1;
    if (order.lostSoFar ? event.entry < highest : event.entry != order.files || highest != order.files) return false;
    order.stage = Order::Moving;
    return true;
}

bool readDone(const Fields& f, Order& order) {
    if (!f.empty() || order.stage != Order::Moving) return false;
    order.stage = Order::Done;
    return true;
}

// One signed line of a record after its first: its kind, then what that kind holds.
bool readLine(std::string_view kind, const Fields& rest, Order& order, JournalEvent& event) {
    if (order.stage == Order::Done) return false;
    if (kind == "file") return event.kind = JournalEvent::File, readFile(rest, order, event);
    if (kind == "new") return event.kind = JournalEvent::New, readProof(rest, order, event);
    if (kind == "old") return event.kind = JournalEvent::Old, readProof(rest, order, event);
    if (kind == "kept") return event.kind = JournalEvent::Kept, readMark(rest, order, event, kKept);
    if (kind == "take") return event.kind = JournalEvent::Take, readTake(rest, order, event);
    if (kind == "gone") return event.kind = JournalEvent::Gone, readMark(rest, order, event, kGone);
    if (kind == "moving") return event.kind = JournalEvent::Moving, readMoving(rest, order, event);
    if (kind == "done") return event.kind = JournalEvent::Done, readDone(rest, order);
    return false;
}

bool readRecordLine(const Fields& rest, Journal& journal) {
    if (rest.size() != 1 || (rest[0] != "posix" && rest[0] != "windows")) return false;
    journal.windows = rest[0] == "windows";
    return true;
}

}  // namespace

std::string JournalWriter::start(const Journal& header) {
    token_ = header.token;
    lines_ = 0;
    return kRecordHeading + signedLine(std::string("record\t") + (header.windows ? "windows" : "posix"));
}

std::string JournalWriter::line(const JournalEvent& event) {
    const auto entry = std::to_string(event.entry);
    switch (event.kind) {
    case JournalEvent::File:
        if (!writable(event.file) || !writable(event.target)) return "";
        return signedLine("file\t" + entry + "\t" + event.file + "\t" + event.target);
    case JournalEvent::New: return signedLine("new\t" + entry + "\t" + proofText(event.proof));
    case JournalEvent::Old: return signedLine("old\t" + entry + "\t" + proofText(event.proof));
    case JournalEvent::Kept: return signedLine("kept\t" + entry);
    case JournalEvent::Take:
        return signedLine("take\t" + entry + "\t" + std::to_string(event.from) + (event.byMove ? "\tmove" : "\tlink"));
    case JournalEvent::Gone: return signedLine("gone\t" + entry);
    case JournalEvent::Moving: return signedLine("moving\t" + entry);
    case JournalEvent::Done: return signedLine("done");
    }
    return "";
}

std::string JournalWriter::signedLine(std::string_view payload) {
    // The token goes second in every line, so that any one whole line tells whose record it is.
    const auto kindEnd = payload.find('\t');
    std::string text = std::string(payload.substr(0, kindEnd)) + "\t" + token_;
    if (kindEnd != std::string_view::npos) text += std::string(payload.substr(kindEnd));
    const std::uint64_t sum = lineSum(text);
    return text + "\t" + hex(sum, kSumLength) + "\n";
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
        reading.journal = {};
        return reading;
    };
    if (bytes.size() > kJournalLimit)
        return refuse(0, "it is larger than a record can be (" + std::to_string(bytes.size()) + " bytes; a record holds at most " +
                             std::to_string(kJournalLimit) + ")");
    // The heading is for people: one byte of it changed is damage, more is another file.
    const std::string_view heading = kRecordHeading, earlier = kEarlierHeading;
    const std::size_t faults = differences(bytes, heading);
    if (faults > 1) {
        if (differences(bytes, earlier) <= 1) {
            reading.outcome = bytes.size() > earlier.size() ? JournalReading::Earlier : JournalReading::Born;
            return reading;
        }
        const std::size_t common = std::min(bytes.size(), heading.size());
        const std::size_t at = std::mismatch(bytes.begin(), bytes.begin() + common, heading.begin()).first - bytes.begin();
        return refuse(1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + at, '\n')),
                      "a line this program does not write");
    }
    reading.outcome = JournalReading::Born;
    if (bytes.size() <= heading.size()) return reading;

    Order order;
    Journal& journal = reading.journal;
    std::vector<std::string_view> planned;  // the lines before `moving`, as read
    std::vector<std::size_t> plannedAt;      // ... and their events
    bool haveToken = false, haveRecordLine = false;
    std::size_t number = 0;
    for (std::size_t at = heading.size(); at < bytes.size();) {
        ++number;
        const std::size_t lineNumber = kHeadingLines + number;
        const std::size_t end = bytes.find('\n', at);
        const std::string_view line = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? bytes.size() : end + 1;
        const bool last = at >= bytes.size();
        const std::size_t tab = line.rfind('\t');
        const std::string_view payload = line.substr(0, tab == std::string_view::npos ? 0 : tab);
        const std::string_view sumText = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        std::uint64_t written = 0;
        const bool whole = end != std::string_view::npos && isHex(sumText, kSumLength) &&
                           std::from_chars(sumText.data(), sumText.data() + sumText.size(), written, 16).ec == std::errc() &&
                           lineSum(payload) == written;
        if (!whole) {
            if (number == 1 && last) {
                // Killed as the record was made (or that line damaged): nothing was planned yet.
                if (recordLineFaults(line) <= (end == std::string_view::npos ? 0u : 1u)) {
                    const std::string_view token = line.substr(std::min<std::size_t>(line.size(), 7), kTokenLength);
                    journal.token = std::string(token.substr(0, token.find_first_not_of("0123456789abcdef")));
                    return reading;
                }
                return refuse(lineNumber, "a line this program does not write");
            }
            if (last) {
                reading.torn = true;  // the line its process was writing when it died
                break;
            }
            reading.lost.push_back(lineNumber);
            order.lostSoFar = true;
            continue;
        }
        const Fields f = fields(payload);
        const auto wrong = [&] { return refuse(lineNumber, "a line this program does not write"); };
        if (f.size() < 2 || !isHex(f[1], kTokenLength) || (haveToken && f[1] != journal.token)) return wrong();
        journal.token = std::string(f[1]);
        haveToken = true;
        const Fields rest(f.begin() + 2, f.end());
        if (f[0] == "record") {
            if (number != 1 || !readRecordLine(rest, journal)) return wrong();
            haveRecordLine = true;
            continue;
        }
        // Every line before `moving` is written twice, the second time just before it, so that a
        // line damaged is still known from its twin: the same line again says nothing new.
        const auto twin = std::find(planned.begin(), planned.end(), payload);
        if (twin != planned.end() && order.stage == Order::Planning) {
            journal.events.push_back(journal.events[plannedAt[twin - planned.begin()]]);
            continue;
        }
        JournalEvent event;
        if (!readLine(f[0], rest, order, event)) return wrong();
        if (order.stage == Order::Planning) planned.push_back(payload), plannedAt.push_back(journal.events.size());
        journal.events.push_back(std::move(event));
    }
    if (!haveToken) {
        // Nothing whole but damage: a record planned nothing only while it has no more than a line.
        if (reading.lost.empty() && number <= 1) return reading;
        return refuse(0, "no line of it is as this program writes it");
    }
    // Whose platform named the files: said by the first line, else by the files' names later.
    journal.platformKnown = haveRecordLine;
    reading.outcome = JournalReading::Read;
    return reading;
}

std::string changeFileName(const std::string& target, std::string_view token, bool old, bool windows) {
    const auto separator = target.find_last_of("/\\");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    return target.substr(0, name) + (windows ? '~' : '.') + target.substr(name) + kMiddle + std::string(token) +
           (old ? ".old" : ".new");
}

std::string changeFileTarget(const std::string& path) {
    constexpr std::size_t kEnd = sizeof kMiddle - 1 + kTokenLength + 4;
    const auto separator = path.find_last_of("/\\");
    const std::size_t name = separator == std::string::npos ? 0 : separator + 1;
    if (path.size() < name + 1 + kEnd) return "";
    return path.substr(0, name) + path.substr(name + 1, path.size() - name - 1 - kEnd);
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
