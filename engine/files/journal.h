// The record an unfinished change keeps in the add-on's folder: which files it replaces, which
// files it made (by identity) and how far it got. Its lines are only ever appended; each ends in
// a checksum over every byte before it, so that a line cut or changed is told from one written.
#pragma once

#include "files.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// A record holds a few short lines per file a change replaces; anything larger is not one, and
// is refused before it is read further.
constexpr std::size_t kJournalLimit = 1u << 20;

// Hex digits of the random token in the record and in the name of every file its change makes.
constexpr std::size_t kTokenLength = 16;

struct JournalEvent {
    enum Kind { File, Made, Take, Moving, Done } kind = File;
    std::string file, target;  // File: the table path, and the host path its move replaces
    std::size_t entry = 0;     // Made, Take: which File line, from 0
    // Take: the File line whose old file `entry` takes as its new file at its move (no hard
    // links): from that target when it moves later, else from that old file's second name.
    std::size_t from = 0;
    bool old = false;          // Made: the old file's second name (else the new file)
    FileIdentity id;           // Made
};

struct Journal {
    std::string token;
    FileIdentity record;   // the record's own identity when it was made
    bool windows = false;  // written by the Windows build: another way of naming volumes
    std::vector<JournalEvent> events;
};

// The lines of a record, in the order they are written.
class JournalWriter {
public:
    // The heading, for people who find the file, and the line that names the record.
    std::string start(const Journal& header);
    // The heading alone, from which every line's checksum starts.
    std::string heading();
    // Empty when the event cannot be written (a name holding a control character).
    std::string line(const JournalEvent& event);
    // Any payload with its checksum: for tests that make records this program does not write.
    std::string signedLine(std::string_view payload);

private:
    std::uint64_t sum_ = 0;
};

// The whole record as the writer writes it.
std::string journalText(const Journal& journal);

struct JournalReading {
    enum Outcome {
        Read,     // `journal` holds every line written in full
        Born,     // no more than the start of a record: its change had planned nothing yet
        Refused,  // not a record this program writes, or damaged: `line` (0: the whole) and `why`
    } outcome = Refused;
    Journal journal;
    // The last line was cut or does not match its checksum, as a line being written when its
    // process died: it does not count.
    bool torn = false;
    std::size_t line = 0;
    std::string why;
};

// The one reader of records: checks every line's checksum, form and numbers.
JournalReading readJournal(std::string_view bytes);

// The name of a file a change makes beside `target` (a host path): hidden, with the change's token.
// `windows`: as the Windows build names it.
std::string changeFileName(const std::string& target, std::string_view token, bool old, bool windows);

// Whether `name` (no folder) is named as a change names the files it makes, with `token` (any
// token when empty), by either platform.
bool isChangeFileName(std::string_view name, std::string_view token);

}  // namespace changer
