// A restore is exactly one step back: random sequences of installs of every tool (the built-in
// ones and the tests' own, read from its tool file), restores and restores of the originals, each
// checked against a model of the folder. Both with hard links and without (FAT, exFAT), where
// backups are made by renames.
#include "files.h"
#include "fixture.h"
#include "install.h"
#include "lastchange.h"
#include "parts.h"
#include "restore.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace changer::restore_step_test {
namespace {

using testing_support::AddonFolder;
using Files = std::map<std::string, std::string>;  // file name -> bytes

struct Replaced {
    std::string file, backup;
};

std::vector<Replaced> replacedBy(const Tool& tool) {
    std::vector<Replaced> files{{tool.spliced.file, tool.spliced.backup}};
    if (tool.wholeFile) files.push_back({tool.wholeFile->file, tool.wholeFile->backup});
    return files;
}

Files folderFiles(const AddonFolder& folder) {
    Files files;
    for (auto& [name, bytes] : folder.snapshot()) files[name] = bytes;
    return files;
}

std::string problemsOf(const InstallReport& report) {
    std::string text;
    for (const Problem& problem : report.problems) text += describe(problem) + "; ";
    return text;
}

// What the folder must hold: every file with its bytes, and which settings files the last
// change replaced (their backups hold the step a restore goes back).
class Model {
public:
    Model(const std::vector<const Tool*>& tools, Files files) : files_(std::move(files)) {
        for (const Tool* tool : tools)
            for (const Replaced& r : replacedBy(*tool))
                if (std::none_of(settings_.begin(), settings_.end(), [&](const Replaced& s) { return s.file == r.file; }))
                    settings_.push_back(r);
    }

    // An install of `tool` that wrote `now` (read from the folder: what it writes is pinned elsewhere).
    // One that changes no byte writes nothing, and the backups stay.
    void install(const Tool& tool, const Files& now) {
        const std::vector<Replaced> replaced = replacedBy(tool);
        if (std::all_of(replaced.begin(), replaced.end(), [&](const Replaced& r) { return now.at(r.file) == files_.at(r.file); }))
            return;
        last_.clear();
        for (const Replaced& r : replacedBy(tool)) {
            const std::string original = originalOf(r.file);
            if (!files_.count(original) && !files_.count(r.backup)) files_[original] = files_.at(r.file);
            files_[r.backup] = files_.at(r.file);
            files_[r.file] = now.at(r.file);
            last_.insert(r.file);
        }
    }

    // The files a restore puts back, each swapped with its backup (a file that holds its backup's
    // bytes stays, and so does the backup); `inPlace`: some file stayed so.
    std::set<std::string> restore(bool& inPlace) {
        std::set<std::string> back;
        inPlace = false;
        for (const Replaced& r : settings_) {
            if (!last_.count(r.file) || !files_.count(r.backup)) continue;
            if (files_.at(r.file) == files_.at(r.backup)) {
                inPlace = true;
                continue;
            }
            std::swap(files_.at(r.file), files_.at(r.backup));
            back.insert(r.file);
        }
        if (!back.empty()) last_ = back;
        return back;
    }

    std::set<std::string> restoreOriginals(bool& inPlace) {
        std::set<std::string> back;
        inPlace = false;
        for (const Replaced& r : settings_) {
            const auto original = files_.find(originalOf(r.file));
            if (original == files_.end()) continue;
            if (files_.at(r.file) == original->second) {
                inPlace = true;
                continue;
            }
            files_[r.backup] = files_.at(r.file);
            files_[r.file] = original->second;
            back.insert(r.file);
        }
        if (!back.empty()) last_ = back;
        return back;
    }

    // The folder as the model says, but for the record of the last change, which is the
    // program's own.
    void expectIn(const Files& folder, const std::string& step) const {
        const Files seen = withoutRecord(folder);
        std::set<std::string> names;
        for (const Files* files : {&seen, &files_})
            for (const auto& [name, bytes] : *files) names.insert(name);
        for (const std::string& name : names) {
            const auto there = seen.find(name), model = files_.find(name);
            if (there == seen.end()) ADD_FAILURE() << step << ": " << name << " is missing";
            else if (model == files_.end()) ADD_FAILURE() << step << ": " << name << " should not be there";
            else if (there->second != model->second) ADD_FAILURE() << step << ": " << name << " holds other bytes";
        }
    }

private:
    static Files withoutRecord(Files files) {
        files.erase(kLastChangeFile);
        return files;
    }

    Files files_;
    std::vector<Replaced> settings_;
    std::set<std::string> last_;
};

// The settings files a restore's words say it put back.
std::set<std::string> saidPutBack(const InstallReport& report) {
    std::set<std::string> files;
    for (const std::string& note : report.notes)
        if (note.rfind("put back ", 0) == 0) files.insert(note.substr(9, note.find(" from ") - 9));
    return files;
}

struct Sequence {
    const char* name;
    bool hardLinks;
    unsigned seed;
};

class RestoreStep : public testing::TestWithParam<Sequence> {
protected:
    void SetUp() override { allowHardLinks(GetParam().hardLinks); }
    void TearDown() override { allowHardLinks(true); }
};

TEST_P(RestoreStep, RandomInstallsAndRestoresMatchTheModel) {
    std::mt19937 random(GetParam().seed);
    const std::vector<const Tool*> tools = testing_support::testTools();
    AddonFolder folder;
    folder.writeAddon(tools);
    Model model(tools, folderFiles(folder));
    InstallOptions options;
    options.neighbours = tools;
    for (int step = 0; step < 40; ++step) {
        const int what = std::uniform_int_distribution<int>(0, 9)(random);
        std::string name = "step " + std::to_string(step) + ": ";
        if (what < 6) {
            const Tool& tool = *tools[static_cast<std::size_t>(what) % tools.size()];
            std::vector<int> choices;
            for (const Group& group : tool.groups)
                choices.push_back(std::uniform_int_distribution<int>(1, static_cast<int>(group.options.size()))(random));
            name += std::string("install of ") + tool.spliced.file;
            const InstallReport report = install(tool, choices.data(), options);
            ASSERT_TRUE(report.ok()) << name << ": " << problemsOf(report);
            model.install(tool, folderFiles(folder));
        } else {
            const bool originals = what == 9;
            name += originals ? "restore of the originals" : "restore";
            bool inPlace = false;
            const std::set<std::string> expected = originals ? model.restoreOriginals(inPlace) : model.restore(inPlace);
            const InstallReport report = restore(tools, originals ? RestoreFrom::Originals : RestoreFrom::Backups);
            EXPECT_EQ(report.ok(), !expected.empty() || inPlace) << name << ": " << problemsOf(report);
            if (report.ok()) {
                EXPECT_EQ(saidPutBack(report), expected) << name;
            }
        }
        model.expectIn(folderFiles(folder), name);
        ASSERT_FALSE(HasFailure()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, RestoreStep,
                         testing::Values(Sequence{"WithLinks", true, 17}, Sequence{"WithLinksAgain", true, 2026},
                                         Sequence{"ByRenames", false, 17}, Sequence{"ByRenamesAgain", false, 2026}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::restore_step_test

namespace changer::restore_step_test {
namespace {

struct BadRecord {
    const char* name;
    std::string tail;  // after the heading as the program writes it
    std::size_t line;
};

class LastChangeRecord : public testing::TestWithParam<BadRecord> {};

// A record of the last change that this program did not write as it is refuses the restore at
// its line, and nothing changes.
TEST_P(LastChangeRecord, NotAsWrittenIsRefusedAtItsLine) {
    AddonFolder folder;
    folder.writeAddon();
    const int choices[] = {2, 2, 3, 2, 2, 2, 2, 2};
    ASSERT_TRUE(install(kPartsChanger, choices).ok());
    const std::string written = *folder.read(kLastChangeFile);
    const std::string heading = written.substr(0, written.find("replaced\t"));
    folder.write(kLastChangeFile, GetParam().line == 1 ? GetParam().tail : heading + GetParam().tail);
    const auto before = folder.snapshot();
    const InstallReport report = restore({&kPartsChanger}, RestoreFrom::Backups);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].file, kLastChangeFile);
    EXPECT_EQ(report.problems[0].line, GetParam().line) << report.problems[0].message;
    EXPECT_EQ(folder.snapshot(), before);
}

InstallOptions dryRunOptions() {
    InstallOptions options;
    options.dryRun = true;
    return options;
}

// A settings file the install made where there was none: one step back is no such file, and its
// bytes wait under its backup's name, from where the next restore brings it back.
TEST(RestoreStep, AFileTheInstallMadeGoesToItsBackupAndComesBackNextTime) {
    AddonFolder folder;
    folder.writeAddon();
    folder.remove(kSecondarySettings);
    const std::string shipped = *folder.read(kMainSettings);
    const int choices[] = {2, 2, 3, 2, 2, 2, 2, 2};
    ASSERT_TRUE(install(kPartsChanger, choices).ok());
    const std::string installed = *folder.read(kMainSettings), made = *folder.read(kSecondarySettings);

    const InstallReport dryRun = restore({&kPartsChanger}, RestoreFrom::Backups, dryRunOptions());
    const std::string moved = std::string("move ") + kSecondarySettings + " to " + kSecondaryBackup + ": there was no " +
                              kSecondarySettings + " before the last change";
    EXPECT_NE(std::find(dryRun.notes.begin(), dryRun.notes.end(), "would " + moved), dryRun.notes.end());
    const InstallReport back = restore({&kPartsChanger}, RestoreFrom::Backups);
    ASSERT_TRUE(back.ok()) << problemsOf(back);
    EXPECT_NE(std::find(back.notes.begin(), back.notes.end(), "moved" + moved.substr(4)), back.notes.end());
    EXPECT_EQ(folder.read(kMainSettings), shipped);
    EXPECT_EQ(folder.read(kSecondarySettings), std::nullopt);
    EXPECT_EQ(folder.read(kSecondaryBackup), made);

    ASSERT_TRUE(restore({&kPartsChanger}, RestoreFrom::Backups).ok());
    EXPECT_EQ(folder.read(kMainSettings), installed);
    EXPECT_EQ(folder.read(kSecondarySettings), made);
}

// Where the backup's name already holds a file, the made file stays: no bytes are put over it.
TEST(RestoreStep, AFileTheInstallMadeStaysWhereItsBackupsNameIsTaken) {
    AddonFolder folder;
    folder.writeAddon();
    folder.remove(kSecondarySettings);
    folder.write(kSecondaryBackup, "an older backup\r\n");
    const int choices[] = {2, 2, 3, 2, 2, 2, 2, 2};
    ASSERT_TRUE(install(kPartsChanger, choices).ok());
    const std::string made = *folder.read(kSecondarySettings);
    const InstallReport back = restore({&kPartsChanger}, RestoreFrom::Backups);
    ASSERT_TRUE(back.ok()) << problemsOf(back);
    EXPECT_EQ(folder.read(kSecondarySettings), made);
    EXPECT_EQ(folder.read(kSecondaryBackup), "an older backup\r\n");
}

const BadRecord kBadRecords[] = {
    {"AnotherHeading", "replaced\tZarn_KMRB_XRT.ini\n", 1},
    {"AFileNoToolHereReplaces", "replaced\tZarn_KMRB_XRT.ini\nreplaced\t../outside.ini\n", 4},
    {"ABackupInsteadOfItsFile", "replaced\tZarn_KMRB_XRT-ini.bak\n", 3},
    {"AnUnknownLine", "replaced\tZarn_KMRB_XRT.ini\nremoved\tZarn_KMRB_XRT.ini\n", 4},
    {"ALastLineCut", "replaced\tZarn_KMRB_XRT.ini\nreplaced\tZarn_KMRB_XRT_set", 4},
    {"AProofNotAsWritten", "replaced\tZarn_KMRB_XRT.ini\nwrote\tZarn_KMRB_XRT.ini\t12\t0123456789ABCDEF\n", 4},
    {"AProofOfAFileNoToolHereReplaces", "wrote\tZarn_KMRB_XRT-ini.bak\t12\t0123456789abcdef\n", 3},
    {"AFileProvenTwice",
     "wrote\tZarn_KMRB_XRT.ini\t12\t0123456789abcdef\nwrote\tZarn_KMRB_XRT.ini\t13\t0123456789abcdef\n", 4},
    {"AChoiceWithoutItsOption", "replaced\tZarn_KMRB_XRT.ini\nchose\tparts\tlights\n", 4},
};

INSTANTIATE_TEST_SUITE_P(Records, LastChangeRecord, testing::ValuesIn(kBadRecords),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::restore_step_test
