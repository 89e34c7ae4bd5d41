// qenc_support.h: inputs and the encode and decode helpers of the Quantum
// encoder's tests.
//
// The decoder is reached only through its public API (quantum.h) and the
// cabinet decoder's CabDecoderExtract, over the current MemoryIo: its heap
// policy can refuse the window, so that the paged store takes over, and the
// scratch file of that store lives in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cabdecode.h"
#include "quantum.h"
#include "quantum_encoder.h"
#include "sample_data.h"

// The kinds of sample data the tests run through: RandomBytes, WordText and
// CodeLikeBytes.
enum class QencData { Random, Text, Binary };
const char* QencDataName(QencData kind);
Bytes QencMake(QencData kind, uint32_t seed, size_t count);

// One folder's blocks as the writer cuts them (32768 bytes but the last).
struct QencFolder {
    std::vector<Bytes> blocks;       // stored bytes
    std::vector<uint32_t> sizes;     // bytes each block yields
    std::vector<QuantumItem> items;  // every item coded, in order
    std::vector<size_t> itemEnds;    // items.size() after each block
};

// Encodes data as one folder with a fresh compressor; blockBytes cuts it
// (at most 32768). Fails the current test on a compressor error.
QencFolder QencEncode(uint32_t windowBits, const Bytes& data, uint32_t blockBytes = cabMaxBlockBytes,
                      QuantumMatchFinderLimits limits = QuantumMatchFinderLimits());

// Decodes every folder through one Quantum context (QuantumReset between
// folders) on the callbacks of the current MemoryIo and appends the output of
// each folder to outputs. Returns the first status other than QuantumOk, else
// QuantumOk.
int QencDecode(uint32_t windowBits, const std::vector<QencFolder>& folders, std::vector<Bytes>* outputs);
