// quantum_bench.cpp: Quantum against MSZIP on the benchmark data sets.
//
// For each data set (text-like and binary-like, 64 MB each by default) the
// program, in one run:
//   1. encodes the data as one Quantum folder (21-bit window, 32 KB blocks)
//      with the cabinet writer's Quantum compressor, and as one MSZIP folder
//      with the writer's MSZIP compressor at zlib level 9 (32 KB blocks, each
//      primed with the previous 32 KB); prints both sizes, their ratio and
//      the encoding speeds;
//   2. decodes the Quantum folder with QuantumDecompress, once with the
//      window in memory and twice with the paged window store (the host's
//      alloc refuses the 2 MB window, and the scratch file lives in memory):
//      once with all 512 page buffers granted, so that no page leaves
//      memory, and once with 64, so that pages go to the scratch file and
//      come back for far matches),
//      and decodes the MSZIP folder with MszipDecompress as the baseline;
//      liblzma, the reference, decodes the same data compressed as xz does
//      at -6 (one .xz stream, CRC64 check) in one call into the output;
//      each decoder runs several times, alternating, and the best time
//      counts. Output MB/s (of CPU time) and a hash of each output, which
//      must equal the hash of the data.
//
//   quantum_bench [megabytes per data set, default 64] [repetitions, default 3]
#include <lzma.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_cab_io.h"
#include "mszip.h"
#include "mszip_compressor.h"
#include "output_hash.h"
#include "quantum.h"
#include "quantum_encoder.h"
#include "sample_data.h"

namespace {

const uint32_t textSeed = 0x7E47;
const uint32_t binarySeed = 0xB1A7;
const uint32_t blockBytes = 32768;
const uint32_t quantumWindowBits = 21;
const int mszipLevel = 9;

// Times are the process's CPU time: the machines this runs on are shared,
// and wall time would count the other programs' turns.
using Clock = std::clock_t;
Clock Now() { return std::clock(); }
double Seconds(Clock start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

struct Folder {
    std::vector<Bytes> blocks;
    std::vector<uint32_t> sizes;
    size_t packedBytes = 0;
    double seconds = 0;
};

// Encodes data block by block with one compressor; false on failure.
bool Encode(CabBlockCompressor& compressor, const Bytes& data, Folder* folder) {
    const Clock start = Now();
    for (size_t offset = 0; offset < data.size(); offset += blockBytes) {
        const uint32_t size =
            static_cast<uint32_t>(data.size() - offset < blockBytes ? data.size() - offset : blockBytes);
        Bytes stored;
        if (compressor.CompressBlock(data.data() + offset, size, &stored) != CabCompressOk) return false;
        folder->packedBytes += stored.size();
        folder->blocks.push_back(std::move(stored));
        folder->sizes.push_back(size);
    }
    folder->seconds = Seconds(start);
    return true;
}

enum class Window { Memory, Paged, PagedFewBuffers };
const uint32_t fewPageBuffers = 64;

// Decodes the Quantum folder into output; returns the seconds taken, or a
// negative value on failure.
double DecodeQuantum(const Folder& folder, Window window, Bytes& output, uint64_t* scratchBytes) {
    // The host: no garbage fill, no call log; for the paged store the 2 MB
    // window is refused, and the scratch file lives in memory.
    MemoryIo host;
    host.heap.garbage = false;
    host.limits.logEvents = false;
    host.heap.refuseSize = window == Window::Memory ? 0 : 1u << quantumWindowBits;
    host.heap.pageBufferLimit = window == Window::PagedFewBuffers ? int32_t(fewPageBuffers) : -1;
    uint32_t maxBlockSize = blockBytes;
    uint32_t inputBufferSize = 0;
    QuantumContext* context = nullptr;
    const QuantumConfig config = {static_cast<int32_t>(quantumWindowBits)};
    if (QuantumCreate(&maxBlockSize, &config, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &context,
                      MemoryIo::Open, MemoryIo::Read, MemoryIo::Write, MemoryIo::Close, MemoryIo::Seek) != QuantumOk) {
        return -1;
    }
    const Clock start = Now();
    size_t offset = 0;
    bool failed = false;
    for (size_t i = 0; i < folder.blocks.size() && !failed; i++) {
        const Bytes& block = folder.blocks[i];
        failed = block.size() > inputBufferSize || offset + folder.sizes[i] > output.size() ||
                 QuantumDecompress(context, block.data(), static_cast<uint32_t>(block.size()), output.data() + offset,
                                   &folder.sizes[i]) != QuantumOk;
        offset += folder.sizes[i];
    }
    const double seconds = Seconds(start);
    *scratchBytes = 0;
    for (const HandleRecord& record : host.Handles()) {
        if (record.kind == HandleKind::Scratch) *scratchBytes += record.bytes.size();
    }
    if (QuantumDestroy(context) != QuantumOk || failed || offset != output.size()) return -1;
    return seconds;
}

// Decodes the MSZIP folder as the extraction engine does (into the 32 KB
// window, then a copy to the output).
double DecodeMszip(const Folder& folder, Bytes& output) {
    uint32_t maxBlockSize = 0;
    uint32_t inputBufferSize = 0;
    MszipContext* context = nullptr;
    MemoryIo host;
    host.heap.garbage = false;
    if (MszipCreate(&maxBlockSize, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &context) != MszipOk) return -1;
    Bytes window(blockBytes);
    const Clock start = Now();
    size_t offset = 0;
    bool failed = false;
    for (size_t i = 0; i < folder.blocks.size() && !failed; i++) {
        uint32_t produced = folder.sizes[i];
        const Bytes& block = folder.blocks[i];
        failed = MszipDecompress(context, block.data(), static_cast<uint32_t>(block.size()), window.data(),
                                 &produced) != MszipOk ||
                 offset + produced > output.size();
        if (!failed) memcpy(output.data() + offset, window.data(), produced);
        offset += produced;
    }
    const double seconds = Seconds(start);
    MszipDestroy(context);
    return failed || offset != output.size() ? -1 : seconds;
}

// The data as `xz -6` writes it, in memory.
bool EncodeXz(const Bytes& data, Bytes* packed, double* seconds) {
    packed->resize(lzma_stream_buffer_bound(data.size()));
    size_t packedSize = 0;
    const Clock start = Now();
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), packed->data(), &packedSize,
                                packed->size()) != LZMA_OK) {
        return false;
    }
    *seconds = Seconds(start);
    packed->resize(packedSize);
    return true;
}

// liblzma's decoder on the .xz stream; returns the seconds taken, or a
// negative value on failure.
double DecodeXz(const Bytes& packed, Bytes& output) {
    uint64_t memoryLimit = UINT64_MAX;
    size_t inPos = 0;
    size_t outPos = 0;
    const Clock start = Now();
    if (lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, packed.data(), &inPos, packed.size(), output.data(),
                                  &outPos, output.size()) != LZMA_OK) {
        return -1;
    }
    const double seconds = Seconds(start);
    return outPos == output.size() ? seconds : -1;
}

double Megabytes(size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Returns 0 when every output matches the data.
int RunDataSet(const char* name, const Bytes& data, int repetitions) {
    const double megabytes = Megabytes(data.size());
    Folder quantum;
    QuantumCompressor quantumCompressor(quantumWindowBits);
    if (!Encode(quantumCompressor, data, &quantum)) {
        printf("%s: Quantum encoding failed\n", name);
        return 1;
    }
    Folder mszip;
    MszipCompressor mszipCompressor(mszipLevel);
    if (!mszipCompressor.Ready() || !Encode(mszipCompressor, data, &mszip)) {
        printf("%s: MSZIP encoding failed\n", name);
        return 1;
    }
    Bytes xz;
    double xzSeconds = 0;
    if (!EncodeXz(data, &xz, &xzSeconds)) {
        printf("%s: xz encoding failed\n", name);
        return 1;
    }
    size_t largestQuantumBlock = 0;
    for (const Bytes& block : quantum.blocks)
        largestQuantumBlock = block.size() > largestQuantumBlock ? block.size() : largestQuantumBlock;
    printf("%s: %.1f MB in %zu blocks\n", name, megabytes, quantum.blocks.size());
    printf("  quantum:21  %10zu bytes (%5.2f%%)  encode %6.2f MB/s  largest block %zu bytes\n", quantum.packedBytes,
           100.0 * static_cast<double>(quantum.packedBytes) / static_cast<double>(data.size()),
           megabytes / quantum.seconds, largestQuantumBlock);
    printf("  mszip lvl9  %10zu bytes (%5.2f%%)  encode %6.2f MB/s\n", mszip.packedBytes,
           100.0 * static_cast<double>(mszip.packedBytes) / static_cast<double>(data.size()),
           megabytes / mszip.seconds);
    printf("  xz -6       %10zu bytes (%5.2f%%)  encode %6.2f MB/s\n", xz.size(),
           100.0 * static_cast<double>(xz.size()) / static_cast<double>(data.size()), megabytes / xzSeconds);
    printf("  size quantum/mszip %.3f\n",
           static_cast<double>(quantum.packedBytes) / static_cast<double>(mszip.packedBytes));

    Bytes memoryOut(data.size());
    Bytes pagedOut(data.size());
    Bytes fewOut(data.size());
    Bytes mszipOut(data.size());
    Bytes xzOut(data.size());
    double bestXz = 1e30;
    double bestMemory = 1e30;
    double bestPaged = 1e30;
    double bestFew = 1e30;
    double bestMszip = 1e30;
    uint64_t scratchBytes = 0;
    uint64_t fewScratchBytes = 0;
    for (int r = 0; r < repetitions; r++) {
        uint64_t memoryScratchBytes = 0;  // stays 0: no store
        const double memory = DecodeQuantum(quantum, Window::Memory, memoryOut, &memoryScratchBytes);
        const double paged = DecodeQuantum(quantum, Window::Paged, pagedOut, &scratchBytes);
        const double few = DecodeQuantum(quantum, Window::PagedFewBuffers, fewOut, &fewScratchBytes);
        const double baseline = DecodeMszip(mszip, mszipOut);
        const double reference = DecodeXz(xz, xzOut);
        if (memory < 0 || paged < 0 || few < 0 || baseline < 0 || reference < 0) {
            printf("  decoding failed (memory %s, paged %s, paged with few buffers %s, mszip %s, xz %s)\n",
                   memory < 0 ? "failed" : "ok", paged < 0 ? "failed" : "ok", few < 0 ? "failed" : "ok",
                   baseline < 0 ? "failed" : "ok", reference < 0 ? "failed" : "ok");
            return 1;
        }
        bestXz = reference < bestXz ? reference : bestXz;
        bestFew = few < bestFew ? few : bestFew;
        bestMemory = memory < bestMemory ? memory : bestMemory;
        bestPaged = paged < bestPaged ? paged : bestPaged;
        bestMszip = baseline < bestMszip ? baseline : bestMszip;
    }
    const uint64_t dataHash = bench::Hash(data.data(), data.size());
    const uint64_t memoryHash = bench::Hash(memoryOut.data(), memoryOut.size());
    const uint64_t pagedHash = bench::Hash(pagedOut.data(), pagedOut.size());
    const uint64_t fewHash = bench::Hash(fewOut.data(), fewOut.size());
    const uint64_t mszipHash = bench::Hash(mszipOut.data(), mszipOut.size());
    const uint64_t xzHash = bench::Hash(xzOut.data(), xzOut.size());
    printf("  decode quantum, window in memory %8.1f MB/s  hash %016llx\n", megabytes / bestMemory,
           static_cast<unsigned long long>(memoryHash));
    printf("  decode quantum, paged store      %8.1f MB/s  hash %016llx  (scratch %.1f MB)\n", megabytes / bestPaged,
           static_cast<unsigned long long>(pagedHash), Megabytes(scratchBytes));
    printf("  decode quantum, paged, %u buffers %7.1f MB/s  hash %016llx  (scratch %.1f MB)\n", fewPageBuffers,
           megabytes / bestFew, static_cast<unsigned long long>(fewHash), Megabytes(fewScratchBytes));
    printf("  decode mszip (baseline)          %8.1f MB/s  hash %016llx\n", megabytes / bestMszip,
           static_cast<unsigned long long>(mszipHash));
    printf("  decode xz -6 (liblzma %s)    %8.1f MB/s  hash %016llx\n", lzma_version_string(), megabytes / bestXz,
           static_cast<unsigned long long>(xzHash));
    printf("  paged/memory %.2f  paged with %u buffers/memory %.2f  quantum/mszip decode %.2f\n",
           bestMemory / bestPaged, fewPageBuffers, bestMemory / bestFew, bestMszip / bestMemory);
    printf("  quantum/liblzma decode: memory %.2f  paged %.2f  paged with %u buffers %.2f\n", bestXz / bestMemory,
           bestXz / bestPaged, fewPageBuffers, bestXz / bestFew);
    printf("  (data hash %016llx, best of %d)\n", static_cast<unsigned long long>(dataHash), repetitions);
    if (memoryHash != dataHash || pagedHash != dataHash || fewHash != dataHash || mszipHash != dataHash ||
        xzHash != dataHash) {
        printf("  OUTPUT MISMATCH\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 64;
    const int repetitions = argc > 2 ? atoi(argv[2]) : 3;
    if (megabytes == 0 || repetitions <= 0) {
        fprintf(stderr, "usage: quantum_bench [megabytes per data set] [repetitions]\n");
        return 2;
    }
    int failed = 0;
    {
        const Bytes text = WordText(textSeed, megabytes << 20);
        failed |= RunDataSet("text-like", text, repetitions);
    }
    {
        const Bytes binary = CodeLikeBytes(binarySeed, megabytes << 20);
        failed |= RunDataSet("binary-like", binary, repetitions);
    }
    return failed;
}
