// What a file holds, told by its size and a 64-bit hash of its bytes (XXH64): how a command knows
// that a settings file still holds what the last install or restore wrote, or was changed from
// outside (an add-on's update, an edit). Read in a stream, never whole.
#pragma once

#include "files.h"

#include <cstdint>
#include <memory>
#include <string>

namespace changer {

struct ContentProof {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const ContentProof& o) const { return size == o.size && hash == o.hash; }
    bool operator!=(const ContentProof& o) const { return !(*this == o); }
};

// The proof of the bytes at `hostPath`; false, saying why, when they cannot all be read
// (Fault::NotFound when nothing is there).
bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why);

// The proof of every byte passed on to `inner`, as it goes.
class ProofSink final : public ByteSink {
public:
    explicit ProofSink(ByteSink& inner);
    ~ProofSink() override;
    bool write(const char* data, std::size_t size) override;
    std::string errorText() const override { return inner_.errorText(); }
    ContentProof proof() const;

private:
    struct State;
    ByteSink& inner_;
    std::unique_ptr<State> state_;
};

// "1234<TAB>0123456789abcdef" (the size in decimal, the hash in hex) as the record writes it, and
// back: only that form is read.
std::string proofText(const ContentProof& proof);
bool parseProof(const std::string& text, ContentProof& proof);

}  // namespace changer
