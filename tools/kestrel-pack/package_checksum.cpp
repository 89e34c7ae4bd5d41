// package_checksum.cpp: the ranges the package checksum covers, fed to kestrel's
// own accumulator.
#include "package_checksum.h"

// Starts a fresh run and then replaces its accumulator with the given value, so calls chain: each
// call continues from the value the previous one returned.
uint32_t ChecksumBytes(uint32_t accumulator, const uint8_t* data, size_t count) {
    ChecksumRun run;
    ChecksumBegin(&run);
    run.accumulator = accumulator;
    ChecksumFeed(&run, data, count, nullptr, nullptr);
    return run.accumulator;
}

bool ComputePackageChecksum(const std::vector<uint8_t>& packageFile, int64_t stubSize, int64_t payloadSize,
                            const std::vector<const std::vector<uint8_t>*>& parts, uint32_t* accumulator) {
    const int64_t fileBytes = static_cast<int64_t>(packageFile.size());
    if (payloadSize < 0 || payloadSize > fileBytes) return false;
    uint32_t value = 0;
    // Both ranges are fed whole even when they overlap. For a 1000-byte file with stubSize 600 and
    // payloadSize 500, bytes 0 to 599 are fed, then bytes 500 to 999, so bytes 500 to 599 count
    // twice.
    if (stubSize > 0) {
        const size_t first = static_cast<size_t>(stubSize < fileBytes ? stubSize : fileBytes);
        value = ChecksumBytes(value, packageFile.data(), first);
    }
    // This start cannot be negative, because payloadSize was limited to the range 0 to fileBytes
    // above.
    const size_t payloadStart = static_cast<size_t>(fileBytes - payloadSize);
    value = ChecksumBytes(value, packageFile.data() + payloadStart, static_cast<size_t>(payloadSize));
    for (const std::vector<uint8_t>* part : parts) value = ChecksumBytes(value, part->data(), part->size());
    *accumulator = value;
    return true;
}
