// output_hash.cpp: FNV-1a, 64 bits.
#include "output_hash.h"

namespace bench {

// With size zero the starting value comes back unchanged; otherwise bytes are mixed in order, so
// reordered data hashes differently.
uint64_t Hash(const uint8_t* data, size_t size) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < size; i++) {
        // XOR comes before the multiply; swapping the two steps gives different hashes.
        hash ^= data[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace bench
