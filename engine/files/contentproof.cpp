#include "contentproof.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <vector>

namespace changer {

namespace {

// A seed of our own would make no proof safer: the hash is no secret, only a check.
constexpr XXH64_hash_t kSeed = 0;

}  // namespace

struct ProofHash::State {
    XXH64_state_t hash;
    std::uint64_t size = 0;
};

ProofHash::ProofHash() : state_(std::make_unique<State>()) { XXH64_reset(&state_->hash, kSeed); }

ProofHash::~ProofHash() = default;

void ProofHash::add(const char* data, std::size_t size) {
    XXH64_update(&state_->hash, data, size);
    state_->size += size;
}

ContentProof ProofHash::proof() const { return {state_->size, XXH64_digest(&state_->hash)}; }

bool proofOf(ByteSource& source, ContentProof& proof, IoFailure& why) {
    ProofHash hash;
    std::vector<char> buffer(1 << 16);
    for (std::ptrdiff_t n; (n = source.read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            why = {Fault::NotReadable, source.errorText()};
            return false;
        }
        hash.add(buffer.data(), static_cast<std::size_t>(n));
    }
    proof = hash.proof();
    return true;
}

bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why) {
    auto source = FileSource::open(hostPath, why);
    return source && proofOf(*source, proof, why);
}

std::ptrdiff_t ProofSource::read(char* buffer, std::size_t size) {
    const std::ptrdiff_t n = inner_.read(buffer, size);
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
    std::snprintf(text, sizeof text, "%llu\t%016llx", static_cast<unsigned long long>(proof.size),
                  static_cast<unsigned long long>(proof.hash));
    return text;
}

bool parseProof(const std::string& text, ContentProof& proof) {
    // Only the form proofText writes: digits, a tab, sixteen lowercase hex digits.
    const std::size_t tab = text.find('\t');
    if (tab == std::string::npos || tab == 0 || tab > 20 || text.size() != tab + 17) return false;
    std::uint64_t size = 0, hash = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9' || (i == 0 && c == '0' && tab > 1)) return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (size > (UINT64_MAX - digit) / 10) return false;
        size = size * 10 + digit;
    }
    for (std::size_t i = tab + 1; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        hash = hash << 4 | static_cast<std::uint64_t>(digit);
    }
    proof = {size, hash};
    return true;
}

}  // namespace changer
