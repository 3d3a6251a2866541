// The record an unfinished change keeps in the add-on's folder: which files it replaces, what
// each new file and each old one holds (its size and hash: a proof no remount, copy or other
// device can change), and how far it got. Its lines are only ever appended, each with the
// change's token and a checksum of its own, so that a line cut or changed is told from one
// written, and every other line still counts; every line before `moving` is written once more
// just before it, so that what a damaged line said is known from its twin.
#pragma once

#include "contentproof.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace changer {

// A record holds a few short lines per file a change replaces; anything larger is not one, and
// is refused before it is read further.
constexpr std::size_t kJournalLimit = 1u << 20;
// More files than any change makes: an entry number beyond it is not one this program wrote.
constexpr std::size_t kJournalFiles = 4096;

// Hex digits of the random token in the record and in the name of every file its change makes.
constexpr std::size_t kTokenLength = 16;

struct JournalEvent {
    enum Kind {
        File,    // `entry` replaces `target` (a host path; `file` as the tables write it)
        New,     // the new file of `entry` is whole and holds `proof`
        Old,     // the old file of `entry` has its second name, and holds `proof`
        Kept,    // the old file of `entry` has its second name, or gets it at its move
        Take,    // `entry`'s new file is the old file of `from`: a second name, or (`byMove`) moved in
        Gone,    // the change removes `entry`'s target: its old file moves to its second name
        Moving,  // every file above is on disk; the moves begin. `entry`: how many files
        Done,    // every move is on disk
    } kind = File;
    std::size_t entry = 0;
    std::string file, target;
    ContentProof proof;
    std::size_t from = 0;
    bool byMove = false;
};

struct Journal {
    std::string token;
    bool windows = false;  // written by the Windows build: it names its files another way
    bool platformKnown = true;  // false where the line that says it is damaged
    std::vector<JournalEvent> events;
};

// The lines of a record, in the order they are written.
class JournalWriter {
public:
    // The heading, for people who find the file, and the line that names the record.
    std::string start(const Journal& header);
    // Empty when the event cannot be written (a name holding a control character).
    std::string line(const JournalEvent& event);
    // Any payload after the token, signed as the next line: for tests and the fuzzer, which
    // make records this program does not write.
    std::string signedLine(std::string_view payload);

private:
    std::string token_;
    std::size_t lines_ = 0;
};

// The whole record as the writer writes it.
std::string journalText(const Journal& journal);

struct JournalReading {
    enum Outcome {
        Read,      // `journal` holds every line that is whole (see `lost`)
        Born,      // no more than the start of a record: its change had planned nothing yet (`journal.token`:
                   // as much of its token as was written)
        Earlier,   // a record of the previous release, which proved files by their numbers
        Refused,   // not a record this program writes: `line` (0: the whole) and `why`
    } outcome = Refused;
    Journal journal;
    // The last line was cut or does not match its checksum, as a line being written when its
    // process died: it does not count.
    bool torn = false;
    // Lines (numbered in the file) that do not match their checksum, with whole lines after
    // them: damaged, so that what they said is not known.
    std::vector<std::size_t> lost;
    std::size_t line = 0;
    std::string why;
};

// The one reader of records: checks every line's checksum, form and numbers, one function per
// kind of line.
JournalReading readJournal(std::string_view bytes);

// The name of a file a change makes beside `target` (a host path): hidden, with the change's token.
// `windows`: as the Windows build names it.
std::string changeFileName(const std::string& target, std::string_view token, bool old, bool windows);

// The target (a host path) that `path`, named by changeFileName, was made beside.
std::string changeFileTarget(const std::string& path);

// Whether `name` (no folder) is named as a change names the files it makes, with `token` (any
// token when empty), by either platform.
bool isChangeFileName(std::string_view name, std::string_view token);

}  // namespace changer
