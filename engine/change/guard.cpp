#include "guard.h"

#include "hostpath.h"
#include "install.h"
#include "tablefiles.h"

#include <algorithm>
#include <functional>

namespace changer {

std::string pathKey(std::string_view tablePath, bool windowsNames) {
    std::string key;
    std::size_t start = 0;
    while (start <= tablePath.size()) {
        std::size_t end = tablePath.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = tablePath.size();
        std::string name(tablePath.substr(start, end - start));
        if (windowsNames) {
            // Windows drops them from every name, and matches names without regard to case.
            while (!name.empty() && name != "." && name != ".." && (name.back() == '.' || name.back() == ' ')) name.pop_back();
            for (char& c : name)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        if (!name.empty() && name != ".") key += (key.empty() ? "" : "/") + name;
        start = end + 1;
    }
    return key;
}

Guard::Guard(const std::vector<const Tool*>& tools) : root_(whereItLeads(".")) {
    for (const TableFile& file : tableFiles(tools))
        if (std::find(known_.begin(), known_.end(), file.path) == known_.end()) known_.push_back(file.path);
    targets_ = installTargets(tools);
    known_.insert(known_.end(), targets_.begin(), targets_.end());
    known_.insert(known_.end(), std::begin(kBookkeepingFiles), std::end(kBookkeepingFiles));
}

namespace {

// A loop of links (nothing it leads to) opens nothing: not counted as leaving.
bool leadsOut(const std::string& leads, const std::string& root) { return !leads.empty() && !leadsInside(leads, root); }

// One file by two names: they lead to one place, or (hard links) they are one file. The numbers
// tell most files apart without asking each one's whole identity, which is slow on some hosts.
bool same(const GuardedFile& a, const GuardedFile& b) {
    if (sameLeads(a.leads, b.leads)) return true;
    if (!a.numbered || !b.numbered || a.number != b.number) return false;
    FileIdentity first, second;
    return identityOf(a.host, first) && identityOf(b.host, second) && first == second;
}

// Its words: a file read and one written are refused in the words of what was to be done.
Problem refusal(const GuardedFile& file, bool written, const std::string& why) {
    const Fault fault = written ? Fault::NotWritable : Fault::NotReadable;
    return {fault, file.file, 0, faultText(fault, why)};
}

// Why `file` may be neither read nor written (a link out of the folder, or one that leads
// nowhere); empty when it may.
std::string leavingWhy(const GuardedFile& file) {
    if (file.leads.empty()) return "its links lead round in a circle";
    if (file.outside) return leadsOutside(file.leads);
    return {};
}

// A link out of the folder, or one that leads nowhere; false when there is none.
bool leavesFolder(const GuardedFile& file, bool written, std::vector<Problem>& problems) {
    const std::string why = leavingWhy(file);
    if (why.empty()) return false;
    problems.push_back(refusal(file, written, why));
    return true;
}

// Where the file leads, and whether out of `root`; its number too where it is to be compared
// with other files (a read alone needs none, and asking opens the file once more).
GuardedFile resolveIn(const std::string& tablePath, const std::string& root, bool numbered = false) {
    GuardedFile resolved;
    resolved.file = tablePath;
    resolved.host = hostPath(tablePath);
    if (numbered) resolved.leads = whereItLeads(resolved.host, resolved.number, resolved.numbered);
    else resolved.leads = whereItLeads(resolved.host);
    resolved.outside = leadsOut(resolved.leads, root);
    return resolved;
}

bool mayReadIn(const std::string& tablePath, const std::string& root, IoFailure& why) {
    const std::string refused = leavingWhy(resolveIn(tablePath, root));
    if (refused.empty()) return true;
    why = {Fault::NotReadable, refused};
    return false;
}

}  // namespace

bool readsInsideFolder(const std::string& tablePath) { return !resolveIn(tablePath, whereItLeads(".")).outside; }

bool mayRead(const std::string& tablePath, IoFailure& why) { return mayReadIn(tablePath, whereItLeads("."), why); }

namespace {
std::function<void(const std::string&)> g_beforeGuardedOpen;
}  // namespace

void setBeforeGuardedOpen(std::function<void(const std::string& tablePath)> hook) { g_beforeGuardedOpen = std::move(hook); }

std::unique_ptr<FileSource> openInsideFolder(const std::string& tablePath, const std::string& root, IoFailure& why,
                                             bool* refused) {
    const auto refuse = [&] {
        if (refused) *refused = true;
        return nullptr;
    };
    if (refused) *refused = false;
    // The guard's look at the name is the open's too; a link swapped in after it is found by the open.
    const OneLookPerName looks;
    // Opening follows links: none that leaves the folder is opened at all (a pipe, a device).
    // Windows tells where a name leads only by opening it, so there the open is the look, and
    // the guard's words for a name it refuses come before the open's.
    if (!kWindowsNames && !mayReadIn(tablePath, root, why)) return refuse();
    const auto refusedByName = [&] { return kWindowsNames && !mayReadIn(tablePath, root, why); };
    if (g_beforeGuardedOpen) g_beforeGuardedOpen(tablePath);
    std::unique_ptr<FileSource> source = FileSource::open(hostPath(tablePath), why);
    if (!source) {
        if (refusedByName()) return refuse();
        return nullptr;
    }
    // What was opened decides, not where the name led a moment before: a link swapped in since
    // is refused as one that was there.
    const std::string leads = source->leadsTo();
    if (leads.empty()) return refusedByName() ? refuse() : std::move(source);  // the name's word alone
    if (leadsInside(leads, root)) return source;
    why = {Fault::NotReadable, leadsOutside(leads)};
    return refuse();
}

GuardedFile Guard::resolve(const std::string& tablePath, bool numbered) const { return resolveIn(tablePath, root_, numbered); }

bool Guard::checkReads(const std::vector<std::string>& files, std::vector<Problem>& problems) const {
    const OneLookPerName looks;
    const std::size_t before = problems.size();
    for (const std::string& file : files) leavesFolder(resolve(file), false, problems);
    return problems.size() == before;
}

bool Guard::checkWrites(const std::vector<std::string>& files, std::vector<Problem>& problems) const {
    if (files.empty()) return true;  // nothing to compare the known files with
    // Each file looked at once: its spelling, where it leads, its number and its identity all
    // come from that one look, so that one comparison cannot rest on two different moments.
    const OneLookPerName looks;
    const std::size_t before = problems.size();
    std::vector<GuardedFile> written;
    for (const std::string& file : files) written.push_back(resolve(file, true));
    // The written files themselves too: a command may write one no tool names.
    std::vector<GuardedFile> known;
    for (const std::string& file : known_) known.push_back(resolve(file, true));
    std::vector<const GuardedFile*> others;
    for (const GuardedFile& file : known) others.push_back(&file);
    for (const GuardedFile& file : written) others.push_back(&file);
    for (std::size_t i = 0; i < written.size(); ++i) {
        const GuardedFile& file = written[i];
        if (leavesFolder(file, true, problems)) continue;
        for (const GuardedFile* other : others) {
            if (other->file == file.file) continue;
            // Two files this command writes are said once, at the later one.
            const auto later = std::find(files.begin() + static_cast<std::ptrdiff_t>(i) + 1, files.end(), other->file);
            if (later != files.end()) continue;
            if (!same(file, *other)) continue;
            const bool linked = isLink(file.host) || isLink(other->host);
            problems.push_back(refusal(file, true, "it is the same file as " + other->file + (linked ? ", through a link" : "")));
            break;
        }
    }
    return problems.size() == before;
}

std::vector<std::string> Guard::replaceable() const {
    const OneLookPerName looks;
    std::vector<std::string> files;
    for (const std::string& target : targets_)
        if (!resolve(target).outside) files.push_back(target);
    return files;
}

bool FolderSession::open(bool dryRun, std::chrono::milliseconds wait, InstallReport& report, bool always) {
    if (!always && !somethingAt(kUnfinishedRecord)) return true;
    IoFailure why;
    if (!lock_.acquire(wait, why)) {
        report.problems.push_back({why.fault, why.fault == Fault::Busy ? "" : ".", 0, faultText(why.fault, why.detail)});
        return false;
    }
    return recoverUnfinished(guard_.replaceable(), dryRun, report);
}

bool FolderSession::lookedAtEverything(InstallReport& report) const {
    std::string where;
    IoFailure why;
    if (!lookupFailedSince(lookupsFrom_, where, why)) return true;
    report.problems.push_back({why.fault, where, 0, faultText(why.fault, why.detail)});
    return false;
}

bool FolderSession::checkFiles(const std::vector<std::string>& reads, const std::vector<std::string>& writes,
                               std::vector<Problem>& problems) const {
    return checkWritable(guard_, reads, writes, problems);
}

bool checkWritable(const Guard& guard, const std::vector<std::string>& reads, const std::vector<std::string>& writes,
                   std::vector<Problem>& problems) {
    // One step: the reads, the writes and what the system would let happen, from one look at each.
    const OneLookPerName looks;
    std::vector<Problem> refused;
    guard.checkReads(reads, refused);
    guard.checkWrites(writes, refused);
    const std::size_t before = problems.size();
    for (const std::string& file : writes) {
        const bool guarded = std::any_of(refused.begin(), refused.end(), [&](const Problem& p) { return p.file == file; });
        IoFailure why;
        if (!guarded && !checkReplaceable(hostPath(file), why))
            problems.push_back({why.fault, file, 0, faultText(why.fault, why.detail)});
    }
    problems.insert(problems.end(), refused.begin(), refused.end());
    return problems.size() == before;
}

}  // namespace changer
