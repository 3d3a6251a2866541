// What a file holds, told by its size and a 64-bit hash of its bytes (XXH3, from xxHash): how a
// command knows that a settings file still holds what the last install or restore wrote, or was
// changed from outside (an add-on's update, an edit). Read in a stream, never whole.
#pragma once

#include "files.h"

#include <cstdint>
#include <memory>
#include <string>

namespace changer {

// Which hash a proof holds. Records written before XXH3 hold XXH64, which stays readable: a
// proof is only ever compared with one of its own kind, made from the same bytes.
enum class ProofKind : std::uint8_t { Xxh64, Xxh3 };
// Every new proof: XXH3 takes half XXH64's time where the processor has AVX2.
constexpr ProofKind kProofKind = ProofKind::Xxh3;

struct ContentProof {
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    ProofKind kind = kProofKind;
    bool operator==(const ContentProof& o) const { return size == o.size && hash == o.hash && kind == o.kind; }
    bool operator!=(const ContentProof& o) const { return !(*this == o); }
};

// The proof of the bytes at `hostPath`; false, saying why, when they cannot all be read
// (Fault::NotFound when nothing is there).
bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why);
// The proof of what `source` gives from where it is to its end.
bool proofOf(ByteSource& source, ContentProof& proof, IoFailure& why);
// The same, and whether the bytes are the ones `recorded` (of any kind) proves, from one read.
bool proofOf(const std::string& hostPath, ContentProof& proof, IoFailure& why, const ContentProof& recorded, bool& same);
bool proofOf(ByteSource& source, ContentProof& proof, IoFailure& why, const ContentProof& recorded, bool& same);

// A proof made as the bytes go by.
class ProofHash {
public:
    // `also`: a second kind made from the same bytes, for a record of an older kind.
    explicit ProofHash(ProofKind also = kProofKind);
    ~ProofHash();
    ProofHash(const ProofHash&) = delete;
    ProofHash& operator=(const ProofHash&) = delete;
    void add(const char* data, std::size_t size);
    ContentProof proof() const;
    // Whether the bytes so far are the ones `recorded` proves; false for a kind not made here.
    bool proves(const ContentProof& recorded) const;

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
    // `also`: as ProofHash's.
    explicit ProofSource(ByteSource& inner, ProofKind also = kProofKind) : inner_(inner), hash_(also) {}
    std::ptrdiff_t read(char* buffer, std::size_t size) override;
    std::string errorText() const override { return inner_.errorText(); }
    // The proof of the whole source; false, saying why, when its rest cannot be read.
    bool finish(ContentProof& proof, IoFailure& why);
    // After finish: whether the source held the bytes `recorded` proves.
    bool proves(const ContentProof& recorded) const { return hash_.proves(recorded); }

private:
    ByteSource& inner_;
    ProofHash hash_;
};

// "1234<TAB>xxh3:0123456789abcdef" (the size in decimal, the hash's kind, the hash in hex) as the
// record writes it, and back; XXH64 without a kind, as the records before XXH3 hold it. Only
// these forms are read.
std::string proofText(const ContentProof& proof);
bool parseProof(const std::string& text, ContentProof& proof);

}  // namespace changer
