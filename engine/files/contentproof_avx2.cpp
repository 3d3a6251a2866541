// XXH3 compiled for AVX2, apart from all other code, so that nothing else of the program needs
// AVX2: called only where the processor runs it (contentproof_wide.h).
#include "contentproof_wide.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace changer::detail {

void xxh3WideUpdate(void* state, const void* data, std::size_t size) {
    XXH3_64bits_update(static_cast<XXH3_state_t*>(state), data, size);
}

std::uint64_t xxh3WideDigest(const void* state) { return XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state)); }

}  // namespace changer::detail
