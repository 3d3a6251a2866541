// An add-on changed from outside (its author's update unzipped over the folder, an edit by hand)
// while the player runs only changer: random sequences of installs, partial installs, restores,
// restores of the originals, reinstalls of the last choices, dry runs, updates of either settings
// file (lines changed, blocks added, removed and moved, whole new versions) and hand edits, each
// of changer's steps checked against a model of the folder. No version that came from outside is
// ever lost, no restore puts older bytes over a file changed from outside, and what changer and
// its status say is what the folder holds.
#include "fixture.h"
#include "ownfiles.h"
#include "parts.h"
#include "reinstall.h"
#include "report.h"
#include "rims.h"
#include "run_in.h"
#include "status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

namespace changer::outside_changes_test {
namespace {

using testing_support::AddonFolder;
using testing_support::runIn;
using Files = std::map<std::string, std::string>;  // the folder's own files -> bytes

const std::vector<const Tool*> kTools = {&kPartsChanger, &kTyreChanger};
const std::vector<std::string> kSettingsFiles = {kMainSettings, kSecondarySettings};

std::string backupOf(const std::string& file) { return file == kMainSettings ? kMainBackup : kSecondaryBackup; }

std::vector<std::string> filesOf(const Tool& tool) {
    std::vector<std::string> files{tool.spliced.file};
    if (tool.wholeFile) files.push_back(tool.wholeFile->file);
    return files;
}

// The settings files, backups and originals: what the model predicts. The snippets never change,
// and the lock and the record are the program's own.
Files folderFiles(const AddonFolder& folder) {
    Files files;
    for (auto& [name, bytes] : folder.snapshot())
        if (name.find_first_of("/\\") == std::string::npos && name != kLockFile && name != kLastChangeFile)
            files[name] = bytes;
    return files;
}

// What the folder must hold after each of changer's steps.
class Model {
public:
    explicit Model(Files files) : files_(std::move(files)) {}

    const Files& files() const { return files_; }

    // Holds other bytes than our last command left in it.
    bool changed(const std::string& file) const {
        const auto ours = ours_.find(file);
        return ours != ours_.end() && ours->second != files_.at(file);
    }
    std::vector<std::string> changedFiles() const {
        std::vector<std::string> list;
        for (const std::string& file : kSettingsFiles)
            if (changed(file)) list.push_back(file);
        return list;
    }

    void outside(const std::string& file, const std::string& bytes) { files_[file] = bytes; }

    // A completed install of `tool` that left `now` in its files.
    void install(const Tool& tool, const Files& now) {
        const std::vector<std::string> files = filesOf(tool);
        const bool nothing = std::all_of(files.begin(), files.end(), [&](const std::string& f) { return now.at(f) == files_.at(f); });
        for (const std::string& file : files)
            if (changed(file)) renew(file);
        if (!nothing) {
            for (const std::string& file : files) {
                if (!files_.count(originalOf(file)) && !files_.count(backupOf(file))) files_[originalOf(file)] = files_.at(file);
                files_[backupOf(file)] = files_.at(file);
                files_[file] = now.at(file);
            }
            last_ = {files.begin(), files.end()};
        }
        for (const std::string& file : files) ours_[file] = now.at(file);
    }

    // The files a restore puts back, `ok` its exit status 0; `refusedFor`: the files changed from
    // outside that a backup would go over, for which it changes nothing.
    struct Restored {
        std::set<std::string> back;
        bool ok = false;
        std::vector<std::string> refusedFor;
    };
    Restored restore() {
        Restored result;
        std::vector<std::string> candidates;
        for (const std::string& file : kSettingsFiles)
            if (last_.count(file) && files_.count(backupOf(file))) candidates.push_back(file);
        for (const std::string& file : candidates)
            if (changed(file)) result.refusedFor.push_back(file);
        if (!result.refusedFor.empty()) return result;
        bool inPlace = false;
        for (const std::string& file : candidates) {
            if (files_.at(file) == files_.at(backupOf(file))) {
                inPlace = true;
                continue;
            }
            std::swap(files_.at(file), files_.at(backupOf(file)));
            ours_[file] = files_.at(file);
            result.back.insert(file);
        }
        if (!result.back.empty()) last_ = result.back;
        result.ok = inPlace || !result.back.empty();
        return result;
    }

    Restored restoreOriginals() {
        Restored result;
        bool inPlace = false;
        for (const std::string& file : kSettingsFiles) {
            const auto original = files_.find(originalOf(file));
            if (original == files_.end()) continue;
            if (changed(file) || files_.at(file) == original->second) {
                inPlace = true;
                continue;
            }
            files_[backupOf(file)] = files_.at(file);
            files_[file] = original->second;
            ours_[file] = files_.at(file);
            result.back.insert(file);
        }
        if (!result.back.empty()) last_ = result.back;
        result.ok = inPlace || !result.back.empty();
        return result;
    }

private:
    // The changed file becomes the original; an original that holds other bytes moves to the
    // first free earlier name.
    void renew(const std::string& file) {
        const std::string original = originalOf(file);
        const auto kept = files_.find(original);
        if (kept != files_.end() && kept->second == files_.at(file)) return;
        if (kept != files_.end()) {
            unsigned n = 1;
            while (files_.count(earlierOriginalOf(file, n))) ++n;
            files_[earlierOriginalOf(file, n)] = kept->second;
        }
        files_[original] = files_.at(file);
    }

    Files files_;
    std::map<std::string, std::string> ours_;  // what our last command left in each settings file
    std::set<std::string> last_;               // the files the last change replaced
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at + 1));
    if (at < text.size()) lines.push_back(text.substr(at));
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// Where the block of `block` starts in `lines`; lines.size() when its marker is not there.
std::size_t markerAt(const std::vector<std::string>& lines, const BlockSpec& block) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == block.marker) return i;
    }
    return lines.size();
}

// The changes a player's folder gets from outside.
class Outside {
public:
    Outside(std::mt19937& random, std::string shippedMain, std::string shippedSecondary)
        : random_(random), shippedMain_(std::move(shippedMain)), shippedSecondary_(std::move(shippedSecondary)) {}

    // The author's next version of the main settings file: as shipped, with a line of its own,
    // now and then a block of its own and a block of ours moved.
    std::string newMain() {
        std::vector<std::string> lines = linesOf(shippedMain_);
        lines.insert(lines.begin() + 1, "Version=" + std::to_string(++version_) + "\n");
        if (pick(3) == 0) addBlock(lines);
        if (pick(4) == 0) moveBlock(lines);
        return joined(lines);
    }
    std::string newSecondary() { return shippedSecondary_ + "; version " + std::to_string(++version_) + "\n"; }

    // An update of one part of the file, or an edit by hand: a line changed, added or removed,
    // inside a block or outside, a block added, removed or moved.
    std::string edit(const std::string& bytes, bool main) {
        std::vector<std::string> lines = linesOf(bytes);
        const std::string mark = "Edited" + std::to_string(++version_) + "=1\r\n";
        switch (main ? pick(6) : pick(2)) {
        case 0: lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size() + 1)), mark); break;
        case 1:
            if (!lines.empty()) lines[pick(lines.size())] = mark;
            break;
        case 2: {  // inside a block, by hand
            const BlockSpec& block = anyBlock();
            const std::size_t at = markerAt(lines, block);
            if (at + block.length <= lines.size()) lines[at + 1 + pick(block.length - 1)] = mark;
            break;
        }
        case 3: addBlock(lines); break;
        case 4: moveBlock(lines); break;
        case 5: {  // a block the new version no longer has: every install of its tool refuses
            const BlockSpec& block = anyBlock();
            const std::size_t at = markerAt(lines, block);
            if (at + block.length <= lines.size())
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.begin() + static_cast<std::ptrdiff_t>(at + block.length));
            break;
        }
        }
        return joined(lines);
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    const BlockSpec& anyBlock() {
        const Tool& tool = *kTools[pick(kTools.size())];
        return tool.spliced.blocks[pick(tool.spliced.blocks.size())];
    }

    void addBlock(std::vector<std::string>& lines) {
        std::vector<std::string> block{"------------Extra" + std::to_string(++version_) + "------------\r\n"};
        for (int i = 0; i < 3; ++i) block.push_back("Extra=" + std::to_string(i) + "\r\n");
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pick(lines.size() + 1)), block.begin(), block.end());
    }

    // A block of ours cut and put before another one's marker.
    void moveBlock(std::vector<std::string>& lines) {
        const BlockSpec& block = anyBlock();
        const std::size_t at = markerAt(lines, block);
        if (at + block.length > lines.size()) return;
        const std::vector<std::string> cut(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                           lines.begin() + static_cast<std::ptrdiff_t>(at + block.length));
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.begin() + static_cast<std::ptrdiff_t>(at + block.length));
        const std::size_t to = std::min(markerAt(lines, anyBlock()), lines.size());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(to), cut.begin(), cut.end());
    }

    std::mt19937& random_;
    std::string shippedMain_, shippedSecondary_;
    int version_ = 0;
};

// The option each group of `tool` holds now, 0 for none or several; and the files status says
// changed from outside.
struct Seen {
    std::map<std::string, std::vector<int>> holds;  // tool -> one value per group
    std::vector<std::string> changed;
};

Seen seen() {
    const StatusReport status = addonStatus(Addon{kTools});
    Seen result;
    result.changed = status.changedOutside;
    for (const StatusRow& row : status.rows)
        if (row.item != "secondary file") result.holds[row.tool].push_back(row.values.size() == 1 ? row.values[0] : 0);
    return result;
}

// Every version that came from outside and was there when changer ran is still in some file.
void expectKept(const std::set<std::string>& versions, const Files& folder, const std::string& step) {
    std::set<std::string> present;
    for (const auto& [name, bytes] : folder) present.insert(bytes);
    int lost = 0;
    for (const std::string& version : versions) lost += present.count(version) ? 0 : 1;
    EXPECT_EQ(lost, 0) << step << ": versions that came from outside are in no file";
}

void expectFolder(const Model& model, const Files& folder, const std::string& step) {
    std::set<std::string> names;
    for (const Files* files : {&folder, &model.files()})
        for (const auto& [name, bytes] : *files) names.insert(name);
    for (const std::string& name : names) {
        const auto there = folder.find(name), expected = model.files().find(name);
        if (there == folder.end()) ADD_FAILURE() << step << ": " << name << " is missing";
        else if (expected == model.files().end()) ADD_FAILURE() << step << ": " << name << " should not be there";
        else if (there->second != expected->second) ADD_FAILURE() << step << ": " << name << " holds other bytes";
    }
}

std::set<std::string> saidPutBack(const std::string& out) {
    std::set<std::string> files;
    for (std::size_t at = 0; (at = out.find("changer: put back ", at)) != std::string::npos; ++at) {
        const std::size_t from = at + 18;
        files.insert(out.substr(from, out.find(" from ", from) - from));
    }
    return files;
}

struct Sequence {
    const char* name;
    unsigned seed;
    int steps;
};

class OutsideChanges : public testing::TestWithParam<Sequence> {};

TEST_P(OutsideChanges, NoVersionIsLostAndEveryReportIsTrue) {
    std::mt19937 random(GetParam().seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    AddonFolder folder;
    folder.writeAddon();
    Outside outside(random, *folder.read(kMainSettings), *folder.read(kSecondarySettings));
    Model model(folderFiles(folder));
    std::set<std::string> fromOutside = {*folder.read(kMainSettings), *folder.read(kSecondarySettings)};
    std::set<std::string> kept;  // those that were there when changer ran
    std::map<std::string, std::vector<int>> lastChoices;  // each tool's last completed install
    std::map<std::string, int> counts;

    for (int step = 0; step < GetParam().steps; ++step) {
        const int what = pick(20);
        std::string name = "step " + std::to_string(step) + ": ";
        if (what < 5) {  // from outside: no command of ours runs
            const bool main = pick(3) != 0;
            const std::string file = main ? kMainSettings : kSecondarySettings;
            const bool whole = pick(2) == 0;
            const std::string bytes = whole ? (main ? outside.newMain() : outside.newSecondary())
                                            : outside.edit(*folder.read(file), main);
            folder.write(file, bytes);
            model.outside(file, bytes);
            fromOutside.insert(bytes);
            // What the player replaced by hand or by unzipping is theirs to lose.
            const Files now = folderFiles(folder);
            std::set<std::string> still;
            for (const std::string& version : kept)
                if (std::any_of(now.begin(), now.end(), [&](const auto& f) { return f.second == version; })) still.insert(version);
            kept = still;
            ++counts["outside"];
            continue;
        }
        for (const std::string& file : kSettingsFiles)
            if (fromOutside.count(*folder.read(file))) kept.insert(*folder.read(file));
        const Files before = folderFiles(folder);
        const Seen was = seen();
        EXPECT_EQ(was.changed, model.changedFiles()) << name << "status before";

        if (what < 13) {  // an install: all groups by number, some by name, or the last choices again
            const Tool& tool = *kTools[static_cast<std::size_t>(pick(2))];
            std::vector<std::string> args{tool.name};
            std::vector<int> chosen = was.holds.at(tool.name);
            bool partial = false;
            const int how = pick(4);
            if (how == 3) {
                args = {"reinstall", tool.name};
                if (lastChoices.count(tool.name)) chosen = lastChoices.at(tool.name);
                name += "reinstall " + std::string(tool.name);
            } else {
                partial = how == 2;
                for (std::size_t g = 0; g < tool.groups.size(); ++g) {
                    const int value = 1 + pick(static_cast<int>(tool.groups[g].options.size()));
                    // A partial install names some groups, at least the first.
                    if (partial && g > 0 && pick(2) == 0) continue;
                    chosen[g] = value;
                    args.push_back(partial ? std::string(tool.groups[g].key) + "=" + std::to_string(value) : std::to_string(value));
                }
                name += (partial ? "partial install of " : "install of ") + std::string(tool.name);
            }
            const bool dryRun = how != 3 && pick(5) == 0;
            if (dryRun) args.push_back("--dry-run");
            const testing_support::RunResult run = runIn(args);
            if (dryRun) {
                EXPECT_EQ(folderFiles(folder), before) << name << " (dry run) wrote";
                // What it would do with a file changed from outside, said when it would install.
                for (const std::string& file : filesOf(tool)) {
                    if (run.status != 0) continue;
                    EXPECT_EQ(run.out.find("changer: " + file + " " + kChangedOutsideText) != std::string::npos, model.changed(file))
                        << name << " (dry run): " << run.out;
                }
                ++counts["dry run"];
            } else if (run.status == 0) {
                // Every chosen option is in the files, and status finds it there.
                const Seen now = seen();
                EXPECT_EQ(now.holds.at(tool.name), chosen) << name << ": " << run.out;
                // Said so (an original kept after a change from outside is all it may write then).
                const bool changedNothing = run.out.find("changer: nothing was written: ") != std::string::npos ||
                                            run.out.find("changer: no settings file or backup was written: ") != std::string::npos;
                const Files after = folderFiles(folder);
                const std::vector<std::string> written = filesOf(tool);
                EXPECT_EQ(changedNothing, std::all_of(written.begin(), written.end(), [&](const std::string& f) {
                              return after.at(f) == before.at(f);
                          })) << name << ": " << run.out;
                counts[changedNothing ? "install that changed nothing" : "install"]++;
                if (!model.changedFiles().empty()) counts["install after a change from outside"]++;
                model.install(tool, after);
                lastChoices[tool.name] = now.holds.at(tool.name);
            } else {
                // Refused: nothing changed, and it is one an install must refuse.
                EXPECT_EQ(folderFiles(folder), before) << name << ": " << run.err;
                EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << name << ": " << run.err;
                // A reinstall with no choices kept, a partial install whose other groups hold no
                // one option, or an add-on that check finds at fault.
                const bool unknown = args.front() == "reinstall" && !lastChoices.count(tool.name);
                EXPECT_TRUE(unknown || partial || runIn({"check"}).status == 1) << name << ": " << run.err;
                ++counts["refused install"];
            }
        } else {
            const bool originals = what >= 17;
            name += originals ? "restore --original" : "restore";
            const std::vector<std::string> changedBefore = model.changedFiles();
            const Model::Restored expected = originals ? model.restoreOriginals() : model.restore();
            const testing_support::RunResult run = runIn(originals ? std::vector<std::string>{"restore", "--original"}
                                                                   : std::vector<std::string>{"restore"});
            EXPECT_EQ(run.status == 0, expected.ok) << name << ": " << run.out << run.err;
            EXPECT_EQ(saidPutBack(run.out), expected.back) << name << ": " << run.out;
            // Never older bytes over a file changed from outside.
            const Files after = folderFiles(folder);
            for (const std::string& file : changedBefore)
                EXPECT_EQ(after.at(file), before.at(file)) << name << ": " << file << " changed from outside was replaced";
            for (const std::string& file : expected.refusedFor)
                EXPECT_NE(run.err.find(file + ": " + kChangedOutsideText), std::string::npos) << name << ": " << run.err;
            counts[std::string(originals ? "restore --original" : "restore") + (run.status == 0 ? "" : " refused") +
                   (changedBefore.empty() ? "" : " after a change from outside")]++;
        }
        const Files now = folderFiles(folder);
        expectFolder(model, now, name);
        expectKept(kept, now, name);
        EXPECT_EQ(seen().changed, model.changedFiles()) << name << ": status after";
        ASSERT_FALSE(HasFailure()) << name;
    }
    std::string said;
    for (const auto& [what, count] : counts) said += what + " " + std::to_string(count) + ", ";
    std::printf("%s\n", said.c_str());
    // Not a sequence that missed what it is for.
    for (const char* what : {"install after a change from outside", "restore refused after a change from outside",
                             "restore --original after a change from outside", "install", "outside"})
        EXPECT_GT(counts[what], 0) << what << "; " << said;
}

#ifdef _WIN32
constexpr int kSteps = 120;  // every file operation under Wine costs many times more
#else
constexpr int kSteps = 300;
#endif

INSTANTIATE_TEST_SUITE_P(Sequences, OutsideChanges,
                         testing::Values(Sequence{"Seed7", 7, kSteps}, Sequence{"Seed29", 29, kSteps},
                                         Sequence{"Seed2027", 2027, kSteps}, Sequence{"Seed90210", 90210, kSteps}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::outside_changes_test

namespace changer::outside_changes_test {
namespace {

// One path a player takes after an update, and what changer must do on it.
struct Case {
    const char* name;
    std::function<void(AddonFolder&)> run;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kParts = {"parts", "2", "1", "3", "1", "2", "2", "1", "2"};

// The author's next version: the file as shipped, with a line of its own.
std::string nextVersion(const std::string& shipped, int version) {
    return shipped + "Version=" + std::to_string(version) + "\n";
}

void install(const std::vector<std::string>& args) {
    const testing_support::RunResult run = runIn(args);
    ASSERT_EQ(run.status, 0) << run.err;
}

const Case kCases[] = {
    {"RestoreRefusesOverAnUpdateNamingItAndWhatToDo",
     [](AddonFolder& folder) {
         install(kParts);
         install({"parts", "1", "1", "1", "1", "1", "1", "1", "1"});
         folder.write(kMainSettings, nextVersion(*folder.read(originalOf(kMainSettings)), 2));
         const auto before = folder.snapshot();
         const testing_support::RunResult run = runIn({"restore"});
         EXPECT_EQ(run.status, 1);
         EXPECT_NE(run.err.find(std::string("changer: ") + kMainSettings + ": " + kChangedOutsideText + ": its backup " +
                                kMainBackup + " is older and is not put over it"),
                   std::string::npos)
             << run.err;
         EXPECT_NE(run.err.find("changer reinstall"), std::string::npos) << run.err;
         EXPECT_NE(run.err.find("nothing was changed"), std::string::npos) << run.err;
         EXPECT_EQ(folder.snapshot(), before);
     }},
    {"RestoreOfTheOriginalsLeavesAnUpdateAndTheNextInstallKeepsIt",
     [](AddonFolder& folder) {
         const std::string shipped = *folder.read(kMainSettings);
         install(kParts);
         const std::string update = nextVersion(shipped, 2);
         folder.write(kMainSettings, update);
         const testing_support::RunResult back = runIn({"restore", "--original"});
         EXPECT_EQ(back.status, 0) << back.err;
         EXPECT_NE(back.out.find(std::string(kMainSettings) + " stays as it is: " + kChangedOutsideText), std::string::npos)
             << back.out;
         EXPECT_EQ(folder.read(kMainSettings), update);
         install(kParts);
         EXPECT_EQ(folder.read(originalOf(kMainSettings)), update);
         EXPECT_EQ(folder.read(earlierOriginalOf(kMainSettings, 1)), shipped);
         EXPECT_EQ(folder.read(kMainBackup), update);
     }},
    {"EachVersionKeepsAnOriginalOfItsOwnInTheOrderTheyCame",
     [](AddonFolder& folder) {
         const std::string shipped = *folder.read(kMainSettings);
         install(kParts);
         for (int version = 2; version <= 3; ++version) {
             folder.write(kMainSettings, nextVersion(shipped, version));
             install(kParts);
         }
         EXPECT_EQ(folder.read(earlierOriginalOf(kMainSettings, 1)), shipped);
         EXPECT_EQ(folder.read(earlierOriginalOf(kMainSettings, 2)), nextVersion(shipped, 2));
         EXPECT_EQ(folder.read(originalOf(kMainSettings)), nextVersion(shipped, 3));
         EXPECT_EQ(folder.read(earlierOriginalOf(kMainSettings, 3)), std::nullopt);
     }},
    {"SecondRestoreOfTheOriginalsWritesNothingAndKeepsTheBackups",
     [](AddonFolder& folder) {
         install(kParts);
         install({"restore", "--original"});
         const auto before = folder.snapshot();
         const testing_support::RunResult again = runIn({"restore", "--original"});
         EXPECT_EQ(again.status, 0) << again.err;
         EXPECT_NE(again.out.find("changer: nothing was written: every settings file to put back holds what it would get"),
                   std::string::npos)
             << again.out;
         EXPECT_EQ(folder.snapshot(), before);
     }},
    {"StatusShowsTheLastChoicesBesideTheNewVersion",
     [](AddonFolder& folder) {
         install(kParts);
         folder.write(kMainSettings, nextVersion(*folder.read(originalOf(kMainSettings)), 2));
         const testing_support::RunResult status = runIn({"status"});
         EXPECT_EQ(status.status, 0) << status.err;
         EXPECT_EQ(status.out.substr(0, status.out.find('\n') + 1), changedOutsideLine(kMainSettings) + "\n");
         EXPECT_NE(status.out.find("parts  front-carplate   matches no option   (last installed: ON)\n"), std::string::npos)
             << status.out;
         EXPECT_NE(status.out.find("parts  secondary file   Lights OFF, Extra Lights ON\n"), std::string::npos) << status.out;
         const StatusReport report = addonStatus(Addon{kTools});
         EXPECT_EQ(report.changedOutside, std::vector<std::string>{kMainSettings});
         EXPECT_EQ(report.rows[0].lastInstalled, "on");
         EXPECT_TRUE(report.rows[0].changedOutside);
     }},
    {"ReinstallPutsTheLastChoicesIntoTheNewVersion",
     [](AddonFolder& folder) {
         install(kParts);
         install({"rims", "4", "3", "2"});
         const std::string update = nextVersion(*folder.read(originalOf(kMainSettings)), 2);
         folder.write(kMainSettings, update);
         const testing_support::RunResult preview = runIn({"reinstall", "--dry-run"});
         EXPECT_EQ(preview.status, 0) << preview.err;
         EXPECT_EQ(folder.read(kMainSettings), update);
         EXPECT_NE(preview.out.find("+Version=2\r"), std::string::npos) << "the diff keeps the update's line";
         const testing_support::RunResult run = runIn({"reinstall"});
         EXPECT_EQ(run.status, 0) << run.err;
         const StatusReport status = addonStatus(Addon{kTools});
         EXPECT_TRUE(status.changedOutside.empty());
         std::vector<int> held;
         for (const StatusRow& row : status.rows)
             if (row.item != "secondary file") held.push_back(row.values.size() == 1 ? row.values[0] : 0);
         EXPECT_EQ(held, (std::vector<int>{2, 1, 3, 1, 2, 2, 1, 2, 4, 3, 2}));
         EXPECT_EQ(folder.read(originalOf(kMainSettings)), update);
     }},
    {"ReinstallWithoutAnInstallOfOursSaysSo",
     [](AddonFolder& folder) {
         const auto before = folder.snapshot();
         const testing_support::RunResult run = runIn({"reinstall"});
         EXPECT_EQ(run.status, 1);
         EXPECT_NE(run.err.find("there is nothing to reinstall"), std::string::npos) << run.err;
         EXPECT_EQ(folder.snapshot(), before);
     }},
    {"ARecordOfAnOlderChangerRestoresAsBefore",
     [](AddonFolder& folder) {
         install(kParts);
         install({"parts", "1", "1", "1", "1", "1", "1", "1", "1"});
         const std::string previous = *folder.read(kMainBackup);
         // An older changer wrote only which files it replaced: what it wrote is not known.
         std::string record = *folder.read(kLastChangeFile);
         record = record.substr(0, record.find("wrote\t"));
         folder.write(kLastChangeFile, record);
         folder.write(kMainSettings, *folder.read(kMainSettings) + "; edited\r\n");
         EXPECT_TRUE(addonStatus(Addon{kTools}).changedOutside.empty());
         install({"restore"});
         EXPECT_EQ(folder.read(kMainSettings), previous);
     }},
};

class OutsideChange : public testing::TestWithParam<Case> {};

TEST_P(OutsideChange, IsNeverRolledBackWithoutAWord) {
    AddonFolder folder;
    folder.writeAddon();
    GetParam().run(folder);
}

INSTANTIATE_TEST_SUITE_P(Paths, OutsideChange, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::outside_changes_test

namespace changer::outside_changes_test {
namespace {

// The last install's option keys against the rims tool as it is now.
struct ChoicesCase {
    const char* name;
    std::vector<std::string> last;
    std::vector<int> choices;
    std::vector<std::string> notes;
};

void PrintTo(const ChoicesCase& c, std::ostream* os) { *os << c.name; }

const ChoicesCase kChoicesCases[] = {
    {"EveryOptionStillThere", {"montreal", "road", "oz"}, {2, 3, 1}, {}},
    {"AnOptionThatNoLongerExistsKeepsTheBlock",
     {"montreal", "wooden", "oz"},
     {2, 0, 1},
     {"the option wooden of the gravel group, installed last, no longer exists: the group keeps what its block holds"}},
    {"AGroupTheLastInstallDidNotChooseKeepsTheBlock",
     {"montreal", "road", ""},
     {2, 3, 0},
     {"the snow group was not in the last install: it keeps what its block holds"}},
};

class ReinstallChoices : public testing::TestWithParam<ChoicesCase> {};

TEST_P(ReinstallChoices, NameEachGroupThatKeepsWhatItHolds) {
    const ChoicesCase& c = GetParam();
    const Reinstall choices = reinstallChoices(kTyreChanger, c.last);
    EXPECT_EQ(choices.choices, c.choices);
    EXPECT_EQ(choices.notes, c.notes);
    EXPECT_TRUE(choices.known);
}

INSTANTIATE_TEST_SUITE_P(LastKeys, ReinstallChoices, testing::ValuesIn(kChoicesCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::outside_changes_test
