// zlib_mszip.cpp: MSZIP blocks through zlib's deflate.
#include "zlib_mszip.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Stop(const char* what) {
    // Called on any zlib failure; the program aborts rather than hand a test a wrong fixture.
    std::fprintf(stderr, "ZlibMszipFolder: %s\n", what);
    std::abort();
}

}  // namespace

std::vector<Bytes> ZlibMszipFolder(const Bytes& data, int level, int strategy) {
    std::vector<Bytes> blocks;
    z_stream stream = {};
    // windowBits -15 gives raw Deflate with a 32 KB window and no zlib header or trailer.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) Stop("deflateInit2 failed");
    // Empty data runs no piece and gives no blocks.
    for (size_t start = 0; start < data.size(); start += mszipPieceBytes) {
        const size_t size = data.size() - start < mszipPieceBytes ? data.size() - start : mszipPieceBytes;
        // Each piece is a Deflate stream of its own; the reset clears the stream state but keeps
        // level, strategy and window.
        if (deflateReset(&stream) != Z_OK) Stop("deflateReset failed");
        // The previous piece is a whole 32 KB: the history the block may reach.
        if (start != 0 && deflateSetDictionary(&stream, data.data() + start - mszipPieceBytes, mszipPieceBytes) != Z_OK)
            Stop("deflateSetDictionary failed");
        // deflateBound plus 64 bytes leaves room for the whole piece, so one Z_FINISH call ends
        // the stream.
        Bytes block(2 + deflateBound(&stream, static_cast<uLong>(size)) + 64);
        block[0] = 'C';
        block[1] = 'K';
        stream.next_in = const_cast<Bytef*>(data.data() + start);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = block.data() + 2;
        stream.avail_out = static_cast<uInt>(block.size() - 2);
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) Stop("deflate did not finish");
        // Drops the unused tail of the buffer.
        block.resize(block.size() - stream.avail_out);
        if (block.size() > mszipPieceBytes + 12) Stop("MSZIP block above 32780 bytes");
        blocks.push_back(block);
    }
    deflateEnd(&stream);
    return blocks;
}
