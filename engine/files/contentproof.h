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
// The proof of what `source` gives from where it is to its end.
bool proofOf(ByteSource& source, ContentProof& proof, IoFailure& why);

// A proof made as the bytes go by.
class ProofHash {
public:
    ProofHash();
    ~ProofHash();
    ProofHash(const ProofHash&) = delete;
    ProofHash& operator=(const ProofHash&) = delete;
    void add(const char* data, std::size_t size);
    ContentProof proof() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The proof of every byte passed on to `inner`, as it goes.
class ProofSink final : public ByteSink {
public:
    explicit ProofSink(ByteSink& inner) : inner_(inner) {}
    bool write(const char* data, std::size_t size) override {
        hash_.add(data, size);
        return inner_.write(data, size);
    }
    std::string errorText() const override { return inner_.errorText(); }
    ContentProof proof() const { return hash_.proof(); }

private:
    ByteSink& inner_;
    ProofHash hash_;
};

// The proof of every byte read from `inner` (its reader may stop before the end: finish reads
// the rest), so that a file is read once for its new content and its proof both.
class ProofSource final : public ByteSource {
public:
    explicit ProofSource(ByteSource& inner) : inner_(inner) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return inner_.errorText(); }
    // The proof of the whole source; false, saying why, when its rest cannot be read.
    bool finish(ContentProof& proof, IoFailure& why);

private:
    ByteSource& inner_;
    ProofHash hash_;
};

// "1234<TAB>0123456789abcdef" (the size in decimal, the hash in hex) as the record writes it, and
// back: only that form is read.
std::string proofText(const ContentProof& proof);
bool parseProof(const std::string& text, ContentProof& proof);

}  // namespace changer
