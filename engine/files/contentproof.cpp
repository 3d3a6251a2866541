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

struct ProofSink::State {
    XXH64_state_t hash;
    std::uint64_t size = 0;
};

bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why) {
    auto source = FileSource::open(hostPath, why);
    if (!source) return false;
    XXH64_state_t state;
    XXH64_reset(&state, kSeed);
    std::uint64_t size = 0;
    std::vector<char> buffer(1 << 16);
    for (std::ptrdiff_t n; (n = source->read(buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            why = {Fault::NotReadable, source->errorText()};
            return false;
        }
        XXH64_update(&state, buffer.data(), static_cast<std::size_t>(n));
        size += static_cast<std::uint64_t>(n);
    }
    proof = {size, XXH64_digest(&state)};
    return true;
}

ProofSink::ProofSink(ByteSink& inner) : inner_(inner), state_(std::make_unique<State>()) {
    XXH64_reset(&state_->hash, kSeed);
}

ProofSink::~ProofSink() = default;

bool ProofSink::write(const char* data, std::size_t size) {
    XXH64_update(&state_->hash, data, size);
    state_->size += size;
    return inner_.write(data, size);
}

ContentProof ProofSink::proof() const { return {state_->size, XXH64_digest(&state_->hash)}; }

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
