// checksum_bench.cpp: the package checksum against the one-byte-per-lookup
// table loop it replaced.
//
// Over the benchmark data sets (text-like and binary-like, 64 MB each by
// default), in one run, alternating, best time counts:
//   bytes:    one lookup in a 256-entry table per byte (the baseline, kept here);
//   ours:     ChecksumFeed with no progress function (what kestrel-pack does);
//   progress: ChecksumFeed in 64 KB reads with a progress function, which
//             falls due every 1000 bytes (what kestrel.exe does with a window).
// Prints MB/s, the ratios to the baseline and the accumulators, which must agree.
//
//   checksum_bench [megabytes per data set, default 64] [repetitions, default 5]
#include <ctime>
#include <cstdio>
#include <cstdlib>

#include "checksum.h"
#include "output_hash.h"
#include "sample_data.h"

namespace {

uint32_t baselineTable[256];

uint32_t BaselineChecksum(const uint8_t* bytes, size_t count) {
    uint32_t accumulator = 0;
    for (size_t i = 0; i < count; ++i) {
        accumulator = (accumulator << 8) ^ baselineTable[((accumulator >> 8) ^ bytes[i]) & 0xffu];
    }
    return accumulator;
}

uint32_t OursChecksum(const uint8_t* bytes, size_t count) {
    ChecksumRun run;
    ChecksumBegin(&run);
    ChecksumFeed(&run, bytes, count, nullptr, nullptr);
    return run.accumulator;
}

void CountProgress(uint32_t accumulator, void* context) { *static_cast<uint32_t*>(context) ^= accumulator; }

uint32_t ProgressChecksum(const uint8_t* bytes, size_t count) {
    const size_t readBytes = 65536;
    uint32_t seen = 0;
    ChecksumRun run;
    ChecksumBegin(&run);
    ChecksumBeginFile(&run);
    for (size_t at = 0; at < count; at += readBytes) {
        ChecksumFeed(&run, bytes + at, count - at < readBytes ? count - at : readBytes, CountProgress, &seen);
    }
    return run.accumulator;
}

// Times are the process's CPU time: the machines this runs on are shared,
// and wall time would count the other programs' turns.
double Seconds(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

int RunDataSet(const char* name, const Bytes& data, int repetitions) {
    typedef uint32_t (*Method)(const uint8_t*, size_t);
    const Method methods[3] = {BaselineChecksum, OursChecksum, ProgressChecksum};
    const char* const names[3] = {"bytes", "ours", "progress"};
    double best[3] = {1e30, 1e30, 1e30};
    uint32_t results[3] = {};
    for (int r = 0; r < repetitions; r++) {
        for (int m = 0; m < 3; m++) {
            std::clock_t start = std::clock();
            results[m] = methods[m](data.data(), data.size());
            double t = Seconds(start);
            if (t < best[m]) best[m] = t;
        }
    }
    double megabytes = static_cast<double>(data.size()) / (1024.0 * 1024.0);
    printf("%s: %.1f MB\n", name, megabytes);
    for (int m = 0; m < 3; m++) {
        printf("  %-8s %8.1f MB/s  ratio to bytes %.2f  accumulator %08x\n", names[m], megabytes / best[m],
               best[0] / best[m], static_cast<unsigned>(results[m]));
    }
    if (results[1] != results[0] || results[2] != results[0]) {
        printf("  ACCUMULATOR MISMATCH\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 64;
    int repetitions = argc > 2 ? atoi(argv[2]) : 5;
    if (megabytes == 0 || repetitions <= 0) {
        fprintf(stderr, "usage: checksum_bench [megabytes per data set] [repetitions]\n");
        return 2;
    }
    for (int i = 0; i < 256; ++i) baselineTable[i] = ChecksumStep(0, i, checksumPolynomial);
    int failed = 0;
    failed |= RunDataSet("text-like", WordText(0x7E47, megabytes << 20), repetitions);
    failed |= RunDataSet("binary-like", CodeLikeBytes(0xB1A7, megabytes << 20), repetitions);
    return failed;
}
