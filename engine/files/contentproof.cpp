/*
 * Hashes a stream of bytes into a size and an XXH3 value, and compares that with a recorded proof.
 * ProofHash does the work: add feeds XXH3 and, when asked for at construction, XXH64 as well,
 * while proof and proves read the results. The proofOf overloads push a whole source through it,
 * ProofSource hashes whatever its reader takes and lets finish read the rest, and proofText and
 * parseProof turn a proof into one line of text and back.
 */
#include "contentproof.h"

#include "contentproof_wide.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <vector>

namespace changer {

namespace {

// A seed of our own would make no proof safer: the hash is no secret, only a check.
constexpr XXH64_hash_t kSeed = 0;
// Before an XXH3 hash in the record; an XXH64 hash has no mark, as older records hold it.
constexpr char kXxh3Mark[] = "xxh3:";

}  // namespace

bool detail::xxh3Wide() {
#if CHANGER_XXH3_AVX2
    // The processor is asked once; add and proof both go by the same answer.
    static const bool wide = __builtin_cpu_supports("avx2");
    return wide;
#else
    return false;
#endif
}

struct ProofHash::State {
    XXH3_state_t xxh3;
    XXH64_state_t xxh64;
    // While this is false xxh64 is never reset, so add and proves must test it before touching
    // that state.
    bool withXxh64 = false;
    std::uint64_t size = 0;
};

ProofHash::ProofHash(ProofKind also) : state_(std::make_unique<State>()) {
    XXH3_64bits_reset(&state_->xxh3);
    state_->withXxh64 = also == ProofKind::Xxh64;
    if (state_->withXxh64) XXH64_reset(&state_->xxh64, kSeed);
}

ProofHash::~ProofHash() = default;

void ProofHash::add(const char* data, std::size_t size) {
    if (detail::xxh3Wide()) detail::xxh3WideUpdate(&state_->xxh3, data, size);
    else XXH3_64bits_update(&state_->xxh3, data, size);
    if (state_->withXxh64) XXH64_update(&state_->xxh64, data, size);
    state_->size += size;
}

ContentProof ProofHash::proof() const {
    // Digesting leaves the state as it is, so more bytes may be added afterwards.
    const std::uint64_t hash = detail::xxh3Wide() ? detail::xxh3WideDigest(&state_->xxh3) : XXH3_64bits_digest(&state_->xxh3);
    return {state_->size, hash, ProofKind::Xxh3};
}

bool ProofHash::proves(const ContentProof& recorded) const {
    if (recorded.kind == ProofKind::Xxh3) return proof() == recorded;
    return state_->withXxh64 && ContentProof{state_->size, XXH64_digest(&state_->xxh64), ProofKind::Xxh64} == recorded;
}

namespace {

bool hashAll(ByteSource& source, ProofHash& hash, IoFailure& why) {
    std::vector<char> buffer(1 << 16);
    // read gives 0 at the end and a negative number on failure, so a short read only goes round
    // again.
    for (std::ptrdiff_t n; (n = source.read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            why = {Fault::NotReadable, source.errorText()};
            return false;
        }
        hash.add(buffer.data(), static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool proofOf(ByteSource& source, ContentProof& proof, IoFailure& why) {
    ProofHash hash;
    if (!hashAll(source, hash, why)) return false;
    proof = hash.proof();
    return true;
}

bool proofOf(ByteSource& source, ContentProof& proof, IoFailure& why, const ContentProof& recorded, bool& same) {
    // The record's kind has to be known before the first byte, as the bytes are read only once.
    ProofHash hash(recorded.kind);
    if (!hashAll(source, hash, why)) return false;
    proof = hash.proof();
    same = hash.proves(recorded);
    return true;
}

bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why) {
    auto source = FileSource::open(hostPath, why);
    return source && proofOf(*source, proof, why);
}

bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why, const ContentProof& recorded, bool& same) {
    auto source = FileSource::open(hostPath, why);
    return source && proofOf(*source, proof, why, recorded, same);
}

std::ptrdiff_t ProofSource::read(char* buffer, std::size_t size) {
    const std::ptrdiff_t n = inner_.read(buffer, size);
    // Only bytes really delivered are hashed; the end (0) and a failure (negative) add nothing.
    if (n > 0) hash_.add(buffer, static_cast<std::size_t>(n));
    return n;
}

bool ProofSource::finish(ContentProof& proof, IoFailure& why) {
    ContentProof rest;  // what the reader left, added to the hash as it is read
    if (!proofOf(*this, rest, why)) return false;
    proof = hash_.proof();
    return true;
}

std::string proofText(const ContentProof& proof) {
    char text[64];
    std::snprintf(text, sizeof text, "%llu\t%s%016llx", static_cast<unsigned long long>(proof.size),
                  proof.kind == ProofKind::Xxh3 ? kXxh3Mark : "", static_cast<unsigned long long>(proof.hash));
    return text;
}

bool parseProof(const std::string& text, ContentProof& proof) {
    // Only the forms proofText writes: digits, a tab, the kind (none for XXH64), sixteen
    // lowercase hex digits.
    std::size_t tab = text.find('\t');
    if (tab == std::string::npos) return false;
    ProofKind kind = ProofKind::Xxh64;
    std::string plain = text;
    if (text.compare(tab + 1, sizeof kXxh3Mark - 1, kXxh3Mark) == 0) {
        kind = ProofKind::Xxh3;
        plain.erase(tab + 1, sizeof kXxh3Mark - 1);
    }
    // 20 digits are the longest 64-bit size, and 17 is the tab plus sixteen hex digits: "1234"
    // puts the tab at 4, so 21 characters in all.
    if (tab == 0 || tab > 20 || plain.size() != tab + 17) return false;
    std::uint64_t size = 0, hash = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        const char c = plain[i];
        if (c < '0' || c > '9' || (i == 0 && c == '0' && tab > 1)) return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, which would wrap: after 1844674407370955161 a 5 still fits
        // (UINT64_MAX), a 6 does not.
        if (size > (UINT64_MAX - digit) / 10) return false;
        size = size * 10 + digit;
    }
    for (std::size_t i = tab + 1; i < plain.size(); ++i) {
        const char c = plain[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        hash = hash << 4 | static_cast<std::uint64_t>(digit);
    }
    // Set only once everything has parsed, so a refused text leaves `proof` as it was.
    proof = {size, hash, kind};
    return true;
}

}  // namespace changer
