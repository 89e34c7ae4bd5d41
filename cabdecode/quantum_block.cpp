// quantum_block.cpp: the item loop of a Quantum block.
//
// Each item starts with a selector symbol: 0-3 a literal from literal model
// 0-3, 4 and 5 a match of 3 and 4 bytes, 6 a longer match whose length slot
// and extra bits follow. A match then gives its position slot and extra bits.
// Raw extra bits and the coder's renormalisation bits come from the one bit
// reader, interleaved as they are consumed. The models and the window carry
// over from block to block; the coder restarts at every block, and an item
// never spans two blocks.
#include "quantum_block.h"

#include "quantum_bits.h"
#include "quantum_models.h"
#include "quantum_window.h"

void PrimeCoder(const uint8_t* input, uint32_t inputSize) {
    QuantumState& state = quantumState;
    state.inputCursor = input;
    state.inputLeft = inputSize;
    state.bitBuffer = 0;
    state.bitsLeft = 0;  // a block always starts at its first byte
    uint32_t code = 0;
    for (int bit = 0; bit < 16; bit++) code = (code << 1) | ReadBit(state);
    state.code = static_cast<uint16_t>(code);
    state.low = 0;
    state.high = 0xFFFF;
}

namespace {

// The window operations as the item loop calls them: the in-memory window's
// inline, any other through its pointers.
struct InlineMemoryWindow {
    void PutLiteral(uint8_t byte) const { MemoryWindowPutLiteral(byte); }
    void CopyMatch(uint16_t length, uint32_t distance) const { MemoryWindowCopyMatch(length, distance); }
};

struct WindowByPointers {
    const QuantumWindowOps* ops;
    void PutLiteral(uint8_t byte) const { ops->putLiteral(byte); }
    void CopyMatch(uint16_t length, uint32_t distance) const { ops->copyMatch(length, distance); }
};

template <typename Window>
void DecodeItems(QuantumState& state, const Window& window) {
    while (state.outputLeft > 0 && !state.inputExhausted) {
        uint32_t selector = DecodeSymbol(state.selectorModel);
        if (selector < static_cast<uint32_t>(quantumLiteralModels)) {
            uint32_t symbol = DecodeSymbol(state.literalModels[selector]);
            window.PutLiteral(static_cast<uint8_t>(symbol + 64 * selector));
            continue;
        }
        uint32_t length;
        uint32_t slot;
        if (selector == 4) {
            length = 3;
            slot = DecodeSymbol(state.posModel3);
        } else if (selector == 5) {
            length = 4;
            slot = DecodeSymbol(state.posModel4);
        } else {
            uint32_t lengthSlot = DecodeSymbol(state.lengthModel);
            length = state.lengthBase[lengthSlot] + ReadRawBits(state, quantumLengthExtraBits[lengthSlot]) +
                     quantumMinLongMatch;
            slot = DecodeSymbol(state.posModel5);
        }
        uint32_t distance = state.positionBase[slot] + ReadRawBits(state, quantumPositionExtraBits[slot]) + 1;
        window.CopyMatch(static_cast<uint16_t>(length), distance);
    }
}

}  // namespace

bool DecodeBlock(const uint8_t* input, uint32_t inputSize, uint8_t* output, uint32_t outputSize) {
    QuantumState& state = quantumState;
    if (state.storeFailed) return false;
    state.outputLeft = static_cast<uint16_t>(outputSize);
    state.outputCursor = output;
    state.matchOverrun = 0;
    state.inputExhausted = 0;
    PrimeCoder(input, inputSize);

    if (state.windowOps == &quantumMemoryWindow) {
        DecodeItems(state, InlineMemoryWindow());
    } else {
        DecodeItems(state, WindowByPointers{state.windowOps});
    }
    return !state.inputExhausted && !state.matchOverrun && !state.storeFailed;
}
