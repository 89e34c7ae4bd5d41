// output_hash.h: the hash that the benchmarks print of their data and of
// each decoder's output; equal hashes show that a decoder gave the data back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// FNV-1a, 64 bits.
uint64_t Hash(const uint8_t* data, size_t size);

}  // namespace bench
