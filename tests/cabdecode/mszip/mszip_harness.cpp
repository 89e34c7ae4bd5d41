// mszip_harness.cpp: see mszip_harness.h.
#include "mszip_harness.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

MemoryIo& MszipIo() {
    // A function-local static, built on the first call and shared by every later one.
    static MemoryIo io;
    return io;
}

MszipDecoder::MszipDecoder(uint32_t maxBlockSize) : window(windowBytes, 0) {
    // Called so the shared MemoryIo exists before MszipCreate's allocations reach it.
    MszipIo();  // the heap that the callbacks reach
    uint32_t inputBufferSize = 0;
    if (MszipCreate(&maxBlockSize, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &context) != MszipOk) {
        throw std::runtime_error("MszipCreate failed");
    }
}

MszipDecoder::~MszipDecoder() {
    if (context != nullptr) MszipDestroy(context);
}

int MszipDecoder::Decode(const Bytes& block, Bytes* output, uint32_t room) {
    // An allocation of exactly the block's size: reading past it is caught.
    uint8_t* exact = static_cast<uint8_t*>(malloc(block.size() ? block.size() : 1));
    if (!block.empty()) memcpy(exact, block.data(), block.size());
    // The size goes in as the room for output and comes back as the number of bytes produced.
    uint32_t outputSize = room;
    int status = MszipDecompress(context, exact, static_cast<uint32_t>(block.size()), window.data(), &outputSize);
    free(exact);
    // Output is copied from the window, which the decoder keeps across calls, and only on MszipOk.
    if (status == MszipOk && output != nullptr) output->assign(window.begin(), window.begin() + outputSize);
    return status;
}

bool ZlibInflateBlock(const Bytes& block, const Bytes& dictionary, uint32_t maxOutput, Bytes* output) {
    if (block.size() < 2 || block[0] != 'C' || block[1] != 'K') return false;
    z_stream stream = {};
    // A window bits value of -15 makes zlib read raw Deflate with a 32768-byte window, matching
    // the block once "CK" is stripped.
    if (inflateInit2(&stream, -15) != Z_OK) return false;
    if (!dictionary.empty() &&
        inflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK) {
        inflateEnd(&stream);
        return false;
    }
    output->assign(maxOutput, 0);
    stream.next_in = const_cast<Bytef*>(block.data() + 2);
    stream.avail_in = static_cast<uInt>(block.size() - 2);
    stream.next_out = output->data();
    stream.avail_out = maxOutput;
    int result = inflate(&stream, Z_FINISH);
    output->resize(stream.total_out);
    inflateEnd(&stream);
    // There is a single Z_FINISH call, so a stream that does not reach its final block within
    // maxOutput bytes returns false, even with some output already produced.
    return result == Z_STREAM_END;
}

bool DecodeFolder(const std::vector<Bytes>& blocks, Bytes* output) {
    // One decoder serves the whole folder, so each block can reach back into the output of the
    // previous one through the window.
    MszipDecoder decoder;
    output->clear();
    for (const Bytes& block : blocks) {
        Bytes piece;
        if (decoder.Decode(block, &piece) != MszipOk) return false;
        output->insert(output->end(), piece.begin(), piece.end());
    }
    return true;
}
