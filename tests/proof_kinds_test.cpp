// The content proofs' hash: XXH3 in whatever pieces the bytes come (and in the processor's widest
// vectors, where it has them) is the library's XXH3 of the whole; a record of the last change
// written before XXH3, which holds XXH64, is read and proves the same bytes as before.
#include "contentproof.h"
#include "fixture.h"
#include "install.h"
#include "lastchange.h"
#include "outside.h"
#include "ownfiles.h"
#include "parts.h"

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace changer::proof_kinds_test {
namespace {

using testing_support::AddonFolder;

struct PiecesCase {
    const char* name;
    std::size_t size, piece;
};

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

// Around XXH3's own bounds: its short inputs (up to 240 bytes), a stripe (64), a block of
// stripes (1024), its internal buffer (256).
const PiecesCase kPieces[] = {
    {"Nothing", 0, 1},
    {"OneByte", 1, 1},
    {"AStripe", 64, 64},
    {"TheLongestShortInput", 240, 7},
    {"OneByteMore", 241, 240},
    {"ItsBufferAndOneByte", 257, 256},
    {"BlocksInOddPieces", (1u << 20) + 3, 4093},
    {"BlocksInOnePiece", (1u << 20) + 3, (1u << 20) + 3},
    {"BlocksByteByByteAtTheEnd", 4096 + 5, 1},
};

class ProofInPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(ProofInPieces, IsTheLibrarysHashOfTheWhole) {
    const PiecesCase& c = GetParam();
    std::string bytes(c.size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    ProofHash hash(ProofKind::Xxh64);
    for (std::size_t at = 0; at < bytes.size(); at += c.piece)
        hash.add(bytes.data() + at, std::min(c.piece, bytes.size() - at));
    const ContentProof xxh3{c.size, XXH3_64bits(bytes.data(), bytes.size()), ProofKind::Xxh3};
    const ContentProof xxh64{c.size, XXH64(bytes.data(), bytes.size(), 0), ProofKind::Xxh64};
    EXPECT_EQ(hash.proof(), xxh3);
    EXPECT_TRUE(hash.proves(xxh3));
    EXPECT_TRUE(hash.proves(xxh64));
    // A hash of the one kind never stands for the other.
    EXPECT_FALSE(hash.proves({xxh64.size, xxh64.hash, ProofKind::Xxh3}));
    ContentProof parsed;
    ASSERT_TRUE(parseProof(proofText(xxh3), parsed));
    EXPECT_EQ(parsed, xxh3);
    ASSERT_TRUE(parseProof(proofText(xxh64), parsed));
    EXPECT_EQ(parsed, xxh64);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProofInPieces, ::testing::ValuesIn(kPieces),
                         [](const ::testing::TestParamInfo<PiecesCase>& info) { return std::string(info.param.name); });

std::string hex(std::uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

enum class Outcome { AsWritten, ChangedOutside, Refused };

struct RecordCase {
    const char* name;
    // The size and hash fields of the main settings file's "wrote" line, from its bytes.
    std::function<std::string(const std::string& bytes)> fields;
    Outcome outcome;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

std::string sizeOf(const std::string& bytes) { return std::to_string(bytes.size()) + "\t"; }

const RecordCase kRecords[] = {
    {"Xxh64AsOlderRecordsHoldIt", [](const std::string& b) { return sizeOf(b) + hex(XXH64(b.data(), b.size(), 0)); },
     Outcome::AsWritten},
    {"Xxh64OfOtherBytes", [](const std::string& b) { return sizeOf(b) + hex(XXH64(b.data(), b.size() - 1, 0)); },
     Outcome::ChangedOutside},
    {"Xxh3AsThisProgramWritesIt", [](const std::string& b) { return sizeOf(b) + "xxh3:" + hex(XXH3_64bits(b.data(), b.size())); },
     Outcome::AsWritten},
    {"Xxh3OfOtherBytes", [](const std::string& b) { return sizeOf(b) + "xxh3:" + hex(XXH3_64bits(b.data(), b.size() - 1)); },
     Outcome::ChangedOutside},
    {"Xxh64MarkedAsXxh3", [](const std::string& b) { return sizeOf(b) + "xxh3:" + hex(XXH64(b.data(), b.size(), 0)); },
     Outcome::ChangedOutside},
    {"AKindNoVersionWrites", [](const std::string& b) { return sizeOf(b) + "xxh128:" + hex(XXH3_64bits(b.data(), b.size())); },
     Outcome::Refused},
    {"TheMarkInCapitals", [](const std::string& b) { return sizeOf(b) + "XXH3:" + hex(XXH3_64bits(b.data(), b.size())); },
     Outcome::Refused},
};

class RecordedProof : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordedProof, ProvesTheBytesItsKindProves) {
    const RecordCase& c = GetParam();
    AddonFolder folder;
    folder.writeAddon();
    const std::vector<int> choices(8, 1);
    ASSERT_TRUE(installParts(choices.data()).ok());
    const std::string settings = *folder.read(kMainSettings);
    std::string record = *folder.read(kLastChangeFile);
    const std::string line = std::string("wrote\t") + kMainSettings + "\t";
    const std::size_t at = record.find(line);
    ASSERT_NE(at, std::string::npos) << record;
    const std::size_t from = at + line.size();
    record.replace(from, record.find('\n', from) - from, c.fields(settings));
    folder.write(kLastChangeFile, record);

    std::vector<Problem> problems;
    const std::vector<std::string> changed = changedFromOutside({&kPartsChanger}, problems);
    if (c.outcome == Outcome::Refused) {
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].file, kLastChangeFile);
        EXPECT_TRUE(changed.empty());
        return;
    }
    EXPECT_TRUE(problems.empty()) << describe(problems[0]);
    EXPECT_EQ(changed, c.outcome == Outcome::ChangedOutside ? std::vector<std::string>{kMainSettings}
                                                            : std::vector<std::string>{});

    // The same choices again: the file kept as the new original only where it changed.
    const InstallReport again = installParts(choices.data());
    ASSERT_TRUE(again.ok()) << describe(again.problems[0]);
    const bool said = std::any_of(again.notes.begin(), again.notes.end(), [](const std::string& note) {
        return note.find(kChangedOutsideText) != std::string::npos;
    });
    EXPECT_EQ(said, c.outcome == Outcome::ChangedOutside);
    EXPECT_EQ(folder.read(kMainSettings), settings);
    // A record that proves the bytes there stays as it is, of either kind; one that does not is
    // written anew, with XXH3.
    const std::string now = *folder.read(kLastChangeFile);
    if (c.outcome == Outcome::AsWritten) EXPECT_EQ(now, record);
    else
        EXPECT_NE(now.find(line + sizeOf(settings) + "xxh3:" + hex(XXH3_64bits(settings.data(), settings.size())) + "\n"),
                  std::string::npos)
            << now;
}

INSTANTIATE_TEST_SUITE_P(LastChange, RecordedProof, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace changer::proof_kinds_test
