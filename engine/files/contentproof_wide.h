// XXH3 in the processor's widest vectors where a build has them (natively on x86-64: AVX2, in a
// file of its own compiled for it, called only once the processor has said it runs AVX2); else
// the baseline code of contentproof.cpp serves alone. The same hash either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace changer::detail {

#if CHANGER_XXH3_AVX2
// `state` is an XXH3_state_t.
void xxh3WideUpdate(void* state, const void* data, std::size_t size);
std::uint64_t xxh3WideDigest(const void* state);
#else
inline void xxh3WideUpdate(void*, const void*, std::size_t) {}
inline std::uint64_t xxh3WideDigest(const void*) { return 0; }
#endif

// Whether the calls above may be made here.
bool xxh3Wide();

}  // namespace changer::detail
