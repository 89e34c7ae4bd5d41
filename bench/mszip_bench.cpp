// mszip_bench.cpp: MSZIP decoding speed against zlib's inflate.
//
// Two deterministic data sets of 64 MB each, text-like and binary-like, are
// cut into 32768-byte pieces and compressed by zlib (level 6, the default;
// memLevel 8; raw Deflate) into MSZIP blocks, each primed with the previous
// 32 KB as preset dictionary, as the blocks of one folder. Both decoders
// then decode every block in order, single-threaded, in the same run:
//   ours: MszipDecompress into the 32 KB window, then a copy to the output
//         (what the extraction engine does with each block);
//   zlib: inflateReset + inflateSetDictionary (previous 32 KB) + inflate
//         straight into the output.
// The reference ceiling is libdeflate, decoding the same data compressed by
// libdeflate (level 6) as independent 32 KB blocks without history (the same
// format minus the preset dictionary), straight into the output.
// Each decoder runs several times, alternating; the best time counts. The
// program prints MB/s of output for each, the ratios to zlib, and a hash
// of each output, which must equal the hash of the data.
//
//   mszip_bench [megabytes per data set, default 64] [repetitions, default 5]
#include <libdeflate.h>
#include <zlib.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output_hash.h"
#include "sample_data.h"
#include "zlib_mszip.h"
#include "mszip.h"

namespace {

using bench::Hash;
const uint32_t pieceBytes = mszipPieceBytes;
const uint32_t textSeed = 0x7E47;
const uint32_t binarySeed = 0xB1A7;

// The same pieces as independent raw Deflate streams, for libdeflate.
std::vector<Bytes> CompressIndependent(const Bytes& data) {
    std::vector<Bytes> blocks;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (compressor == nullptr) abort();
    for (size_t start = 0; start < data.size(); start += pieceBytes) {
        size_t size = data.size() - start < pieceBytes ? data.size() - start : pieceBytes;
        Bytes block(libdeflate_deflate_compress_bound(compressor, size));
        size_t packed = libdeflate_deflate_compress(compressor, data.data() + start, size, block.data(), block.size());
        if (packed == 0) abort();
        block.resize(packed);
        blocks.push_back(block);
    }
    libdeflate_free_compressor(compressor);
    return blocks;
}

void* BenchAlloc(uint32_t size) { return malloc(size); }
void BenchFree(void* block) { free(block); }

// Times are the process's CPU time: the machines this runs on are shared,
// and wall time would count the other programs' turns.
double Seconds(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

// Our decoder; returns the seconds taken, or a negative value on failure.
double DecodeOurs(const std::vector<Bytes>& blocks, Bytes& output) {
    uint32_t maxBlockSize = 0;
    uint32_t inputBufferSize = 0;
    MszipContext* context = nullptr;
    if (MszipCreate(&maxBlockSize, BenchAlloc, BenchFree, &inputBufferSize, &context) != MszipOk) return -1;
    Bytes window(pieceBytes);
    std::clock_t start = std::clock();
    size_t offset = 0;
    for (const Bytes& block : blocks) {
        uint32_t produced = pieceBytes;
        if (MszipDecompress(context, block.data(), static_cast<uint32_t>(block.size()), window.data(), &produced) !=
                MszipOk ||
            offset + produced > output.size()) {
            MszipDestroy(context);
            return -1;
        }
        memcpy(output.data() + offset, window.data(), produced);
        offset += produced;
    }
    double seconds = Seconds(start);
    MszipDestroy(context);
    return offset == output.size() ? seconds : -1;
}

// zlib's inflate; returns the seconds taken, or a negative value on failure.
double DecodeZlib(const std::vector<Bytes>& blocks, Bytes& output) {
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK) return -1;
    std::clock_t start = std::clock();
    size_t offset = 0;
    for (const Bytes& block : blocks) {
        inflateReset(&stream);
        if (offset != 0) inflateSetDictionary(&stream, output.data() + offset - pieceBytes, pieceBytes);
        stream.next_in = const_cast<Bytef*>(block.data() + 2);
        stream.avail_in = static_cast<uInt>(block.size() - 2);
        stream.next_out = output.data() + offset;
        size_t room = output.size() - offset;
        stream.avail_out = static_cast<uInt>(room < pieceBytes ? room : pieceBytes);
        uInt before = stream.avail_out;
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END) {
            inflateEnd(&stream);
            return -1;
        }
        offset += before - stream.avail_out;
    }
    double seconds = Seconds(start);
    inflateEnd(&stream);
    return offset == output.size() ? seconds : -1;
}

// libdeflate on independent blocks; returns the seconds taken, or a negative
// value on failure.
double DecodeLibdeflate(const std::vector<Bytes>& blocks, Bytes& output) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) return -1;
    std::clock_t start = std::clock();
    size_t offset = 0;
    for (const Bytes& block : blocks) {
        size_t room = output.size() - offset;
        size_t produced = 0;
        if (libdeflate_deflate_decompress(decompressor, block.data(), block.size(), output.data() + offset,
                                          room < pieceBytes ? room : pieceBytes, &produced) != LIBDEFLATE_SUCCESS) {
            libdeflate_free_decompressor(decompressor);
            return -1;
        }
        offset += produced;
    }
    double seconds = Seconds(start);
    libdeflate_free_decompressor(decompressor);
    return offset == output.size() ? seconds : -1;
}

// Returns 0 when every output matches the data.
int RunDataSet(const char* name, const Bytes& data, int repetitions) {
    std::vector<Bytes> blocks = ZlibMszipFolder(data);
    size_t packed = 0;
    for (const Bytes& block : blocks) packed += block.size();
    double megabytes = static_cast<double>(data.size()) / (1024.0 * 1024.0);
    printf("%s: %.1f MB in %zu blocks, packed to %.1f MB (%.1f%%) by zlib level 6\n", name, megabytes, blocks.size(),
           static_cast<double>(packed) / (1024.0 * 1024.0),
           100.0 * static_cast<double>(packed) / static_cast<double>(data.size()));

    std::vector<Bytes> independent = CompressIndependent(data);
    size_t independentPacked = 0;
    for (const Bytes& block : independent) independentPacked += block.size();
    printf("  and to %.1f MB (%.1f%%) by libdeflate level 6 as independent blocks\n",
           static_cast<double>(independentPacked) / (1024.0 * 1024.0),
           100.0 * static_cast<double>(independentPacked) / static_cast<double>(data.size()));

    Bytes ours(data.size());
    Bytes zlib(data.size());
    Bytes ceiling(data.size());
    double bestOurs = 1e30;
    double bestZlib = 1e30;
    double bestCeiling = 1e30;
    for (int r = 0; r < repetitions; r++) {
        double t = DecodeOurs(blocks, ours);
        if (t < 0) {
            printf("  ours: decoding failed\n");
            return 1;
        }
        if (t < bestOurs) bestOurs = t;
        t = DecodeZlib(blocks, zlib);
        if (t < 0) {
            printf("  zlib: decoding failed\n");
            return 1;
        }
        if (t < bestZlib) bestZlib = t;
        t = DecodeLibdeflate(independent, ceiling);
        if (t < 0) {
            printf("  libdeflate: decoding failed\n");
            return 1;
        }
        if (t < bestCeiling) bestCeiling = t;
    }
    uint64_t dataHash = Hash(data.data(), data.size());
    uint64_t oursHash = Hash(ours.data(), ours.size());
    uint64_t zlibHash = Hash(zlib.data(), zlib.size());
    uint64_t ceilingHash = Hash(ceiling.data(), ceiling.size());
    printf("  ours  %8.1f MB/s  hash %016llx\n", megabytes / bestOurs, static_cast<unsigned long long>(oursHash));
    printf("  zlib  %8.1f MB/s  hash %016llx\n", megabytes / bestZlib, static_cast<unsigned long long>(zlibHash));
    printf("  libdeflate %8.1f MB/s  hash %016llx  (independent blocks)\n", megabytes / bestCeiling,
           static_cast<unsigned long long>(ceilingHash));
    printf("  ratio ours/zlib %.2f  libdeflate/zlib %.2f  ours/libdeflate %.2f  (data hash %016llx, best of %d)\n",
           bestZlib / bestOurs, bestZlib / bestCeiling, bestCeiling / bestOurs,
           static_cast<unsigned long long>(dataHash), repetitions);
    if (oursHash != dataHash || zlibHash != dataHash || ceilingHash != dataHash) {
        printf("  OUTPUT MISMATCH\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 64;
    int repetitions = argc > 2 ? atoi(argv[2]) : 5;
    if (megabytes == 0 || repetitions <= 0) {
        fprintf(stderr, "usage: mszip_bench [megabytes per data set] [repetitions]\n");
        return 2;
    }
    printf("zlib %s\n", zlibVersion());
    int failed = 0;
    {
        Bytes text = WordText(textSeed, megabytes << 20);
        failed |= RunDataSet("text-like", text, repetitions);
    }
    {
        Bytes binary = CodeLikeBytes(binarySeed, megabytes << 20);
        failed |= RunDataSet("binary-like", binary, repetitions);
    }
    return failed;
}
