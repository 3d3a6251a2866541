#include "lastchange.h"

#include "files.h"
#include "transaction.h"

#include <algorithm>

namespace changer {

namespace {

// The heading of the first version of the record, kept as it was: an older changer reads the
// lists that follow it, and refuses the record at the first line it does not know (and with it a
// restore), which is what it should do with a file whose content it cannot check.
constexpr char kLastChangeHeading[] =
    "changer: the settings files the last install or restore replaced; their backups hold them as they were\n"
    "before it, and 'changer restore' puts back these files and no others. Do not edit it.\n";
constexpr char kReplaced[] = "replaced\t";
constexpr char kMade[] = "made\t";
constexpr char kWrote[] = "wrote\t";  // FILE, size, hash
constexpr char kChose[] = "chose\t";  // TOOL, GROUP, OPTION
// Far above what any tool's files take: a bigger file is not ours.
constexpr std::size_t kMostBytes = 64 * 1024;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The fields of a line after its word, split at tabs.
std::vector<std::string> fields(const std::string& rest) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (std::size_t tab; (tab = rest.find('\t', at)) != std::string::npos; at = tab + 1) parts.push_back(rest.substr(at, tab - at));
    parts.push_back(rest.substr(at));
    return parts;
}

// A name the record can hold: one field of one line.
bool recordable(const std::string& name) { return !name.empty() && name.find_first_of("\t\r\n") == std::string::npos; }

}  // namespace

const ContentProof* LastChangeFiles::proofOf(const std::string& file) const {
    for (const WrittenFile& written : wrote)
        if (written.file == file) return &written.proof;
    return nullptr;
}

void LastChangeFiles::setProof(const std::string& file, const ContentProof& proof) {
    for (WrittenFile& written : wrote)
        if (written.file == file) {
            written.proof = proof;
            return;
        }
    wrote.push_back({file, proof});
}

void LastChangeFiles::dropProof(const std::string& file) {
    wrote.erase(std::remove_if(wrote.begin(), wrote.end(), [&](const WrittenFile& w) { return w.file == file; }), wrote.end());
}

const std::string* LastChangeFiles::choiceOf(const std::string& tool, const std::string& group) const {
    for (const LastChoice& choice : chose)
        if (choice.tool == tool && choice.group == group) return &choice.option;
    return nullptr;
}

LastChange readLastChange(const std::vector<std::string>& known, LastChangeFiles& files, InstallReport& report) {
    files = {};
    const auto refuse = [&](std::size_t line, const std::string& what) {
        report.problems.push_back({Fault::NotReadable, kLastChangeFile, line,
                                   "cannot be followed (" + what +
                                       "): which files the last change replaced, and what it wrote, is not known"});
        files = {};
        return LastChange::Refused;
    };
    if (!somethingAt(kLastChangeFile)) return LastChange::Absent;
    IoFailure why;
    if (isLink(kLastChangeFile)) return refuse(0, "it is a link");
    auto source = FileSource::open(kLastChangeFile, why);
    if (!source) return refuse(0, faultText(why.fault, why.detail));
    std::string text;
    char buffer[4096];
    for (std::ptrdiff_t n; (n = source->read(buffer, sizeof buffer)) != 0;) {
        if (n < 0) return refuse(0, "it cannot be read");
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMostBytes) return refuse(0, "it is larger than this program writes it");
    }
    const std::string heading = kLastChangeHeading;
    const std::size_t headingLines = static_cast<std::size_t>(std::count(heading.begin(), heading.end(), '\n'));
    if (text.compare(0, heading.size(), heading) != 0) return refuse(1, "it does not start as this program writes it");
    std::size_t line = headingLines, at = heading.size();
    const auto isKnown = [&](const std::string& file) { return std::find(known.begin(), known.end(), file) != known.end(); };
    while (at < text.size()) {
        ++line;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return refuse(line, "its last line has no end");
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        if (startsWith(entry, kWrote)) {
            const std::vector<std::string> parts = fields(entry.substr(sizeof kWrote - 1));
            ContentProof proof;
            if (parts.size() != 3 || !parseProof(parts[1] + "\t" + parts[2], proof))
                return refuse(line, "a line this program does not write");
            if (!isKnown(parts[0])) return refuse(line, "it names " + parts[0] + ", which no tool here replaces");
            if (files.proofOf(parts[0])) return refuse(line, "it names " + parts[0] + " twice");
            files.wrote.push_back({parts[0], proof});
            continue;
        }
        if (startsWith(entry, kChose)) {
            const std::vector<std::string> parts = fields(entry.substr(sizeof kChose - 1));
            if (parts.size() != 3 || !std::all_of(parts.begin(), parts.end(), recordable))
                return refuse(line, "a line this program does not write");
            // A tool this run does not know (another tool file's) is kept as it is.
            if (!files.choiceOf(parts[0], parts[1])) files.chose.push_back({parts[0], parts[1], parts[2]});
            continue;
        }
        const bool made = startsWith(entry, kMade);
        if (!made && !startsWith(entry, kReplaced)) return refuse(line, "a line this program does not write");
        const std::string file = entry.substr(made ? sizeof kMade - 1 : sizeof kReplaced - 1);
        if (!isKnown(file)) return refuse(line, "it names " + file + ", which no tool here replaces");
        const auto named = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), file) != list.end();
        };
        if (!named(files.replaced) && !named(files.made)) (made ? files.made : files.replaced).push_back(file);
    }
    return LastChange::Read;
}

bool lastChangeWritable(std::vector<Problem>& problems) {
    IoFailure why;
    if (isLink(kLastChangeFile)) {
        problems.push_back({Fault::NotWritable, kLastChangeFile, 0,
                                   faultText(Fault::NotWritable, "it is a link; this program keeps a file of its own here")});
        return false;
    }
    if (checkReplaceable(kLastChangeFile, why)) return true;
    problems.push_back({why.fault, kLastChangeFile, 0, faultText(why.fault, why.detail)});
    return false;
}

std::string lastChangeText(const LastChangeFiles& files) {
    std::string text = kLastChangeHeading;
    for (const std::string& file : files.replaced) text += kReplaced + file + "\n";
    for (const std::string& file : files.made) text += kMade + file + "\n";
    for (const WrittenFile& written : files.wrote) text += kWrote + written.file + "\t" + proofText(written.proof) + "\n";
    // A name no line can hold is left out: that group's choice is then not known.
    for (const LastChoice& choice : files.chose)
        if (recordable(choice.tool) && recordable(choice.group) && recordable(choice.option))
            text += kChose + choice.tool + "\t" + choice.group + "\t" + choice.option + "\n";
    return text;
}

bool writeLastChange(FileTransaction& transaction, const LastChangeFiles& files, InstallReport& report) {
    const std::string text = lastChangeText(files);
    TransactionFile* sink = transaction.write(kLastChangeFile);
    if (!sink) return false;
    IoFailure why;
    if (sink->write(text.data(), text.size()) && sink->finish(why)) return true;
    if (why.detail.empty()) why = sink->failure();
    report.problems.push_back({why.fault, kLastChangeFile, 0, faultText(why.fault, why.detail)});
    return false;
}

void forgetLastChange(InstallReport& report) {
    report.written.erase(std::remove(report.written.begin(), report.written.end(), kLastChangeFile), report.written.end());
}

}  // namespace changer
