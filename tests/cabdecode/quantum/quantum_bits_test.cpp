// The Quantum bit reader: several bits at once must be exactly the bits, the
// reader state and the exhaustion of as many single reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "quantum_bits.h"
#include "quantum_state.h"

namespace {

struct ReaderState {
    const uint8_t* cursor;
    uint32_t inputLeft;
    uint32_t bitBuffer;
    uint32_t bitsLeft;
    int32_t exhausted;
};

ReaderState Snapshot(const QuantumState& state) {
    return {state.inputCursor, state.inputLeft, state.bitBuffer, state.bitsLeft, state.inputExhausted};
}

void Start(QuantumState& state, const uint8_t* input, uint32_t size, uint32_t skipBits) {
    state.inputCursor = input;
    state.inputLeft = size;
    state.bitBuffer = 0;
    state.bitsLeft = 0;
    state.inputExhausted = 0;
    for (uint32_t i = 0; i < skipBits; i++) ReadBit(state);
}

TEST(QuantumBits, ManyBitsAtOnceEqualSingleReads) {
    const uint8_t input[5] = {0xA5, 0x3C, 0xF0, 0x0F, 0x96};
    QuantumState& state = quantumState;
    // The reader works on the process's one state; the other tests find it as it was.
    const QuantumState saved = state;
    // Every start offset within and past the input, every count up to 24,
    // including reads that run past the last byte.
    for (uint32_t size = 0; size <= sizeof input; size++) {
        for (uint32_t skip = 0; skip <= size * 8 + 3; skip++) {
            for (uint32_t count = 0; count <= 24; count++) {
                Start(state, input, size, skip);
                uint32_t expected = 0;
                for (uint32_t i = 0; i < count; i++) expected = (expected << 1) | ReadBit(state);
                ReaderState after = Snapshot(state);

                Start(state, input, size, skip);
                uint32_t value = ReadBitsMsbFirst(state, count);
                ReaderState got = Snapshot(state);
                EXPECT_EQ(value, expected) << "size " << size << " skip " << skip << " count " << count;
                EXPECT_EQ(got.cursor, after.cursor) << "size " << size << " skip " << skip << " count " << count;
                EXPECT_EQ(got.inputLeft, after.inputLeft);
                EXPECT_EQ(got.bitsLeft, after.bitsLeft) << "size " << size << " skip " << skip << " count " << count;
                EXPECT_EQ(got.bitBuffer, after.bitBuffer);
                EXPECT_EQ(got.exhausted, after.exhausted) << "size " << size << " skip " << skip << " count " << count;
                if (HasFailure()) {
                    state = saved;
                    return;
                }
            }
        }
    }
    state = saved;
}

}  // namespace
