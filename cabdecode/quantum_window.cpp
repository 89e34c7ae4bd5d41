// quantum_window.cpp: the Quantum window held in one block of memory.
//
// The write position is windowPos & windowMask; both the write position and a
// match source go back to the start of the window after its last byte. A
// match copies byte by byte, so a distance shorter than the length repeats
// the bytes just produced, and distance equal to the window size copies the
// bytes of exactly one window earlier. Distances are not checked against the
// bytes produced so far: the window is zeroed when it is allocated, so an
// early reach-back reads zeros, never stale memory.
#include "quantum_window.h"

static void MemoryPutLiteral(uint8_t byte) { MemoryWindowPutLiteral(byte); }

static void MemoryCopyMatch(uint16_t length, uint32_t distance) { MemoryWindowCopyMatch(length, distance); }

const QuantumWindowOps quantumMemoryWindow = {MemoryPutLiteral, MemoryCopyMatch};
