// decompressor_switch.cpp: the decompressor that follows the compression word
// of the folder being read (stored, MSZIP or Quantum), and its two buffers.
//
// inBuffer and outBuffer exist exactly while compressionType is not
// CompressionUnset. outBuffer doubles as the MSZIP window, so it is kept (not
// cleared, not replaced) for as long as the compression word stays the same.
#include <cstring>

#include "byte_reader.h"
#include "engine_steps.h"
#include "mszip.h"
#include "quantum.h"

// Only windowBits is derived from the word. The result is built for every compression type, but
// only the two Quantum calls in CreateDecompressor read it.
static QuantumConfig QuantumConfigOf(uint16_t word) {
    QuantumConfig config;
    config.windowBits = CabQuantumWindowBits(word);
    return config;
}

// Either pointer may be null, as after a failed second allocation. Both are nulled so that a later
// free or release never frees them twice.
static void FreeBlockBuffers(CabDecoder* decoder) {
    if (decoder->inBuffer != nullptr) decoder->io.free(decoder->inBuffer);
    if (decoder->outBuffer != nullptr) decoder->io.free(decoder->outBuffer);
    decoder->inBuffer = nullptr;
    decoder->outBuffer = nullptr;
}

// Read from the stored header at its field offset, not from a parsed copy. After ReadDataBlock
// rewrites the field, a split block's value counts both parts.
uint16_t BlockPackedSize(const CabDecoder* decoder) {
    return CabField16(decoder->blockHeader, static_cast<uint32_t>(decoder->blockHeaderSize), cabBlockPackedSizeAt);
}

uint16_t BlockUnpackedSize(const CabDecoder* decoder) {
    return CabField16(decoder->blockHeader, static_cast<uint32_t>(decoder->blockHeaderSize), cabBlockUnpackedSizeAt);
}

// compressionType is set before the create call because CreateDecompressor reads the word from the
// record. If creation fails, it puts CompressionUnset back.
bool SetDecompressor(CabDecoder* decoder, uint16_t word) {
    if (word == decoder->compressionType) return true;
    // A failed release leaves the old context, its buffers and its word in place, so the decoder
    // still matches the old folder.
    if (!ReleaseDecompressor(decoder)) return CabFail(decoder, CabErrDecompress);
    decoder->compressionType = word;
    return CreateDecompressor(decoder);
}

bool ReleaseDecompressor(CabDecoder* decoder) {
    uint16_t word = decoder->compressionType;
    // With no decompressor there are no buffers either, so there is nothing to free.
    if (word == CompressionUnset) return true;
    int status = 0;
    switch (CabCompressionTypeOf(word)) {
        case CompressionMszip: status = MszipDestroy(static_cast<MszipContext*>(decoder->decompressor)); break;
        case CompressionQuantum: status = QuantumDestroy(static_cast<QuantumContext*>(decoder->decompressor)); break;
        // A stored folder has no context; status stays 0 and only its buffers are freed below.
        default: break;
    }
    if (status != 0) {
        // The context is still alive, so its buffers stay with it.
        return CabFail(decoder, CabErrDecompress);
    }
    // compressionType becomes CompressionUnset only after both buffers are gone, which keeps
    // buffers and word in step.
    decoder->decompressor = nullptr;
    FreeBlockBuffers(decoder);
    decoder->compressionType = CompressionUnset;
    return true;
}

// Sizes first (a query that allocates nothing), then the two buffers, then
// the context that works on them.
bool CreateDecompressor(CabDecoder* decoder) {
    uint16_t word = decoder->compressionType;
    uint16_t type = CabCompressionTypeOf(word);
    QuantumConfig quantumConfig = QuantumConfigOf(word);
    decoder->decompressor = nullptr;
    decoder->outBufferSize = cabMaxBlockBytes;
    int sizeStatus = 0;
    // Stored blocks copy inBuffer to outBuffer unchanged, so both buffers get the largest block
    // size and no size query is made.
    if (type == CompressionNone) {
        decoder->inBufferSize = cabMaxBlockBytes;
    } else if (type == CompressionMszip) {
        sizeStatus = MszipCreate(&decoder->outBufferSize, nullptr, nullptr, &decoder->inBufferSize, nullptr);
    } else if (type == CompressionQuantum) {
        sizeStatus = QuantumCreate(&decoder->outBufferSize, &quantumConfig, nullptr, nullptr, &decoder->inBufferSize,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        // An unknown type ends here as a decompression failure before anything is allocated.
        sizeStatus = -1;
    }
    // The engine indexes outBuffer by a block's unpackedSize (at most 32768)
    // and keeps packedSize in 16 bits, so sizes outside those bounds are
    // refused rather than trusted.
    if (sizeStatus != 0 || decoder->outBufferSize == 0 || decoder->outBufferSize > cabMaxBlockBytes ||
        decoder->inBufferSize == 0 || decoder->inBufferSize > 0xFFFF) {
        decoder->compressionType = CompressionUnset;
        return CabFail(decoder, CabErrDecompress);
    }

    decoder->inBuffer = static_cast<uint8_t*>(decoder->io.alloc(decoder->inBufferSize));
    // outBuffer is allocated only when inBuffer was, so one cleanup path covers both failures.
    decoder->outBuffer =
        decoder->inBuffer != nullptr ? static_cast<uint8_t*>(decoder->io.alloc(decoder->outBufferSize)) : nullptr;
    if (decoder->inBuffer == nullptr || decoder->outBuffer == nullptr) {
        FreeBlockBuffers(decoder);
        decoder->compressionType = CompressionUnset;
        return CabFail(decoder, CabErrMemory);
    }

    const CabIo& io = decoder->io;
    // A stored folder skips both calls, keeping status 0 and decompressor null.
    int status = 0;
    bool outOfMemory = false;
    if (type == CompressionMszip) {
        MszipContext* context = nullptr;
        status = MszipCreate(&decoder->outBufferSize, io.alloc, io.free, &decoder->inBufferSize, &context);
        // Only the decompressor's own out-of-memory status becomes CabErrMemory. Every other
        // failing status is CabErrDecompress.
        outOfMemory = status == MszipNoMemory;
        decoder->decompressor = context;
    } else if (type == CompressionQuantum) {
        QuantumContext* context = nullptr;
        status = QuantumCreate(&decoder->outBufferSize, &quantumConfig, io.alloc, io.free, &decoder->inBufferSize,
                               &context, io.open, io.read, io.write, io.close, io.seek);
        outOfMemory = status == QuantumNoMemory;
        decoder->decompressor = context;
    }
    if (status != 0) {
        decoder->decompressor = nullptr;
        FreeBlockBuffers(decoder);
        decoder->compressionType = CompressionUnset;
        return CabFail(decoder, outOfMemory ? CabErrMemory : CabErrDecompress);
    }
    return true;
}

// StartFolder calls this before each folder's first block. The buffers and their contents stay as
// they are; only the context starts over.
bool ResetDecompressor(CabDecoder* decoder) {
    uint16_t word = decoder->compressionType;
    if (word == CompressionUnset) return true;
    int status = 0;
    switch (CabCompressionTypeOf(word)) {
        case CompressionMszip: status = MszipReset(static_cast<MszipContext*>(decoder->decompressor)); break;
        case CompressionQuantum: status = QuantumReset(static_cast<QuantumContext*>(decoder->decompressor)); break;
        default: break;
    }
    if (status != 0) return CabFail(decoder, CabErrDecompress);
    return true;
}

bool DecompressBlock(CabDecoder* decoder, uint32_t unpackedSize) {
    // NextDataBlock passes the header's unpackedSize as unpackedSize. packedSize is the whole
    // stored size, both parts of a split block included.
    uint32_t packedSize = BlockPackedSize(decoder);
    uint16_t word = decoder->compressionType;
    // A block can never yield more than outBuffer holds; refusing it here
    // keeps a decompressor that writes exactly unpackedSize bytes inside it.
    if (word == CompressionUnset || unpackedSize > decoder->outBufferSize || packedSize > decoder->inBufferSize) {
        return CabFail(decoder, CabErrDecompress);
    }
    uint32_t yield = 0;
    int status = 0;
    switch (CabCompressionTypeOf(word)) {
        case CompressionNone:
            // For stored data the yield is packedSize itself, so it must also fit outBuffer. For
            // example, packedSize 1000 with unpackedSize 999 passes this check but fails the
            // comparison of yield and unpackedSize below.
            if (packedSize > decoder->outBufferSize) {
                status = -1;
                break;
            }
            std::memcpy(decoder->outBuffer, decoder->inBuffer, packedSize);
            yield = packedSize;
            break;
        case CompressionMszip:
            // MSZIP gets the whole of outBuffer as its room. Quantum below is given exactly
            // unpackedSize.
            yield = decoder->outBufferSize;
            status = MszipDecompress(static_cast<MszipContext*>(decoder->decompressor), decoder->inBuffer, packedSize,
                                     decoder->outBuffer, &yield);
            break;
        case CompressionQuantum:
            yield = unpackedSize;
            status = QuantumDecompress(static_cast<QuantumContext*>(decoder->decompressor), decoder->inBuffer,
                                       packedSize, decoder->outBuffer, &yield);
            break;
        default: status = -1; break;
    }
    // Every type must yield exactly the header's unpackedSize. WriteFolderBytes relies on this
    // when it indexes outBuffer up to BlockUnpackedSize.
    if (status != 0 || yield != unpackedSize) return CabFail(decoder, CabErrDecompress);
    return true;
}

void DiscardDecompressor(CabDecoder* decoder) {
    // CompressionUnset is kept as it stands rather than passed through CabCompressionTypeOf, so it
    // reaches the default case and no destroy call is made.
    uint16_t type = decoder->compressionType == CompressionUnset ? static_cast<uint16_t>(CompressionUnset)
                                                                 : CabCompressionTypeOf(decoder->compressionType);
    switch (type) {
        case CompressionMszip: MszipDestroy(static_cast<MszipContext*>(decoder->decompressor)); break;
        case CompressionQuantum: QuantumDestroy(static_cast<QuantumContext*>(decoder->decompressor)); break;
        default: break;
    }
    // These three steps run whatever the destroy answered, because the decoder record is freed
    // right after.
    decoder->decompressor = nullptr;
    FreeBlockBuffers(decoder);
    decoder->compressionType = CompressionUnset;
}
