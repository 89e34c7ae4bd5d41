// mszip_harness.h: what the MSZIP tests share beyond tests/support: a context
// wrapper on the tests' MemoryIo heap, and zlib as the reference inflater.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "memory_cab_io.h"
#include "mszip.h"
#include "sample_data.h"  // Bytes, TestRandom and the sample data
#include "zlib_mszip.h"   // ZlibMszipFolder, the encoder of real MSZIP folders

const uint32_t windowBytes = 32768;

// The callbacks of the MSZIP tests: one MemoryIo for the whole program, whose
// heap MszipDecoder and the tests' own contexts use; each test resets it.
MemoryIo& MszipIo();

// One context and one window buffer: the decoder as the engine drives it
// for a folder.
class MszipDecoder {
public:
    explicit MszipDecoder(uint32_t maxBlockSize = 32768);
    ~MszipDecoder();
    MszipDecoder(const MszipDecoder&) = delete;
    MszipDecoder& operator=(const MszipDecoder&) = delete;

    // Decodes one block (copied to an allocation of exactly its size, so that
    // a sanitizer sees any read past it). On MszipOk, `output` is the bytes
    // produced; `room` is the output size passed in.
    int Decode(const Bytes& block, Bytes* output, uint32_t room = windowBytes);

    MszipContext* context = nullptr;
    Bytes window;  // the caller's 32768-byte buffer, kept across blocks
};

// zlib's inflate of one MSZIP block ("CK" stripped) with `dictionary` as
// history. Returns false unless the stream ends properly within `maxOutput`.
bool ZlibInflateBlock(const Bytes& block, const Bytes& dictionary, uint32_t maxOutput, Bytes* output);

// Decodes a folder's blocks in order; returns false at the first failure.
bool DecodeFolder(const std::vector<Bytes>& blocks, Bytes* output);
