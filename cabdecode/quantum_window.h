// quantum_window.h: the two implementations of the Quantum window, behind the
// pair of operations in QuantumWindowOps: the window in one block of memory,
// and the paged store that keeps it in a scratch file with a few page buffers
// in memory when the whole window cannot be allocated.
#pragma once

#include <cstdint>
#include <cstring>

#include "quantum_state.h"

// The operations of the in-memory window, here so that the item loop can
// take them inline. The write position is windowPos & windowMask; both the
// write position and a match source go back to the start of the window
// after its last byte. A match copies byte by byte in effect, so a distance
// shorter than the length repeats the bytes just produced, and distance
// equal to the window size copies the bytes of exactly one window earlier.

inline void MemoryWindowPutLiteral(uint8_t byte) {
    QuantumState& state = quantumState;
    state.outputLeft--;
    *state.outputCursor++ = byte;
    state.windowBuffer[state.windowPos & state.windowMask] = byte;
    state.windowPos++;
}

inline void MemoryWindowCopyMatch(uint16_t length, uint32_t distance) {
    QuantumState& state = quantumState;
    if (state.outputLeft < length) {
        state.matchOverrun = 1;
        state.outputLeft = 0;
        return;
    }
    state.outputLeft = static_cast<uint16_t>(state.outputLeft - length);
    uint32_t mask = state.windowMask;
    uint32_t source = (state.windowPos - distance) & mask;
    uint32_t target = state.windowPos & mask;
    state.windowPos += length;
    uint8_t* window = state.windowBuffer;
    uint8_t* output = state.outputCursor;
    state.outputCursor = output + length;

    if (source + length <= state.windowSize && target + length <= state.windowSize) {
        uint8_t* to = window + target;
        if (distance >= length) {
            // Source and target do not overlap (a distance of the window
            // size makes them the same bytes, which memmove leaves as they are).
            memmove(to, window + source, length);
            memcpy(output, to, length);
            return;
        }
        // Reading from[i] after to[i - distance] was written keeps the
        // byte-by-byte meaning of overlapping copies.
        const uint8_t* from = window + source;
        for (uint32_t i = 0; i < length; i++) {
            uint8_t byte = from[i];
            to[i] = byte;
            output[i] = byte;
        }
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        uint8_t byte = window[source];
        window[target] = byte;
        output[i] = byte;
        source = (source + 1) & mask;
        target = (target + 1) & mask;
    }
}

// The in-memory window: quantumState.windowBuffer of windowSize bytes.
extern const QuantumWindowOps quantumMemoryWindow;
// The paged store: quantumState.paged.
extern const QuantumWindowOps quantumPagedWindow;

// Opens the scratch file through the current context's open callback and
// allocates the page table and 3 to pageCount page buffers, leaving page 0
// current. Returns false, having released whatever it obtained (closing the
// scratch file once open), when there is no open callback, open fails, the
// table cannot be allocated or fewer than 3 buffers can.
bool OpenPagedWindow();

// Returns an open store to its just-opened state: every buffer free (list
// order kept), every page neither in memory nor on disk, page 0 current.
// The scratch file is not touched; its old contents are never read again.
void ResetPagedWindow();

// Frees the table and the buffers and closes the scratch file (which is not
// deleted). Safe on a partly opened store.
void ClosePagedWindow();

// Returns the buffer holding window page pageIndex, loading it (and writing
// back the evicted page when dirty) as needed, at the head of the LRU list;
// marks it dirty when forWriting. Returns null on a failed seek, read or
// write, for a page never written that is not taken for writing, and when
// the only buffer to reuse is the current output page.
PageBuffer* FetchPage(int32_t pageIndex, bool forWriting);
