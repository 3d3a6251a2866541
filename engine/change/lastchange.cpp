#include "lastchange.h"

#include "files.h"
#include "transaction.h"

#include <algorithm>

namespace changer {

namespace {

constexpr char kLastChangeHeading[] =
    "changer: the settings files the last install or restore replaced; their backups hold them as they were\n"
    "before it, and 'changer restore' puts back these files and no others. Do not edit it.\n";
constexpr char kReplaced[] = "replaced\t";
constexpr char kMade[] = "made\t";
// Far above what any tool's files take: a bigger file is not ours.
constexpr std::size_t kMostBytes = 64 * 1024;

}  // namespace

LastChange readLastChange(const std::vector<std::string>& known, LastChangeFiles& files, InstallReport& report) {
    files = {};
    const auto refuse = [&](std::size_t line, const std::string& what) {
        report.problems.push_back({Fault::NotReadable, kLastChangeFile, line,
                                   "cannot be followed (" + what +
                                       "): which files the last change replaced is not known; nothing was put back"});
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
    while (at < text.size()) {
        ++line;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return refuse(line, "its last line has no end");
        const std::string entry = text.substr(at, end - at);
        at = end + 1;
        const bool made = entry.compare(0, sizeof kMade - 1, kMade) == 0;
        if (!made && entry.compare(0, sizeof kReplaced - 1, kReplaced) != 0)
            return refuse(line, "a line this program does not write");
        const std::string file = entry.substr(made ? sizeof kMade - 1 : sizeof kReplaced - 1);
        if (std::find(known.begin(), known.end(), file) == known.end())
            return refuse(line, "it names " + file + ", which no tool here replaces");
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

bool writeLastChange(FileTransaction& transaction, const LastChangeFiles& files, InstallReport& report) {
    std::string text = kLastChangeHeading;
    for (const std::string& file : files.replaced) text += kReplaced + file + "\n";
    for (const std::string& file : files.made) text += kMade + file + "\n";
    ReplacementFile* sink = transaction.write(kLastChangeFile);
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
