// sample_data.h: deterministic sample data for the tests and the benchmarks.
// The same seed and count give the same bytes on every platform, so a
// failure repeats and figures of different runs compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

// 32-bit xorshift, for sample data, mutations and random choices in tests.
struct TestRandom {
    uint32_t state;
    explicit TestRandom(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// Bytes that no compressor can shrink.
Bytes RandomBytes(uint32_t seed, size_t count);
// Words with a few likely successors, commas and line breaks: text that
// compresses well, with matches near and far.
Bytes WordText(uint32_t seed, size_t count);
// Text of a few words that, past 40000 bytes, repeats stretches from 33000
// to 37000 bytes back: matches that reach beyond the block at hand.
Bytes TextBytes(uint32_t seed, size_t count);
// x86-like code (opcodes, ModRM bytes, calls to a few targets) and tables of
// records (increasing ids, flags, small counts, noise).
Bytes CodeLikeBytes(uint32_t seed, size_t count);
// Runs of random bytes, word text, one repeated byte and copies of earlier
// stretches: data that makes a Deflate encoder use stored, fixed and dynamic
// blocks and long matches.
Bytes MixedBytes(uint32_t seed, size_t count);
