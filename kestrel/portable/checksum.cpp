// checksum.cpp: the package checksum accumulator.
#include "checksum.h"

uint32_t ChecksumStep(uint32_t accumulator, int byte, uint32_t polynomial) {
    uint32_t shifted = static_cast<uint32_t>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
        if (((accumulator ^ shifted) & 0x8000u) != 0) {
            accumulator = (accumulator << 1) ^ polynomial;
        } else {
            accumulator <<= 1;
        }
        shifted <<= 1;
    }
    return accumulator;
}

namespace {

// Eight steps at once: a step is linear in the accumulator and the byte, and
// only bits 8 to 15 of the accumulator and the byte decide which multiples of
// the polynomial are added, so
//   step8(a, b) = (a << 8) ^ byteSteps[((a >> 8) ^ b) & 0xff]
// with byteSteps[i] = step8(0, i).
//
// Runs of bytes go eight at a time through the low 16 bits alone (the CRC
// register): the register is XORed into the first two bytes of a group, and
// each byte then adds sliceSteps[k][byte], the register that the byte alone
// leaves behind k zero bytes. The high half is not followed there; the last
// four bytes of a run go through byteSteps, and four steps shift every bit of
// the accumulator out of it, leaving a value that depends only on the
// register and those four bytes, the same as if every byte had gone one at a
// time.
//
// The tables are built on first use rather than stored, so that they cost
// the program no file size.
const int sliceBytes = 8;
uint32_t byteSteps[256];
uint16_t sliceSteps[sliceBytes][256];

void BuildByteSteps() {
    if (byteSteps[1] != 0) return;
    for (int i = 0; i < 256; ++i) {
        byteSteps[i] = ChecksumStep(0, i, checksumPolynomial);
        sliceSteps[0][i] = static_cast<uint16_t>(byteSteps[i]);
    }
    for (int k = 1; k < sliceBytes; ++k) {
        for (int i = 0; i < 256; ++i) {
            uint32_t before = sliceSteps[k - 1][i];
            sliceSteps[k][i] = static_cast<uint16_t>((before << 8) ^ byteSteps[before >> 8]);
        }
    }
}

// The accumulator after count more bytes, with no progress calls.
uint32_t FeedRun(uint32_t accumulator, const unsigned char* bytes, size_t count) {
    // Bytes left for the exact single steps at the end (see above).
    const size_t tailBytes = 4;
    if (count >= sliceBytes + tailBytes) {
        uint32_t reg = accumulator & 0xffffu;
        const unsigned char* end = bytes + (count - tailBytes) / sliceBytes * sliceBytes;
        count -= static_cast<size_t>(end - bytes);
        do {
            reg = sliceSteps[7][bytes[0] ^ (reg >> 8)] ^ sliceSteps[6][bytes[1] ^ (reg & 0xffu)] ^
                  sliceSteps[5][bytes[2]] ^ sliceSteps[4][bytes[3]] ^ sliceSteps[3][bytes[4]] ^
                  sliceSteps[2][bytes[5]] ^ sliceSteps[1][bytes[6]] ^ sliceSteps[0][bytes[7]];
            bytes += sliceBytes;
        } while (bytes != end);
        accumulator = reg;  // the high half is shifted out by the steps below
    }
    for (size_t i = 0; i < count; ++i) {
        accumulator = (accumulator << 8) ^ byteSteps[((accumulator >> 8) ^ bytes[i]) & 0xffu];
    }
    return accumulator;
}

}  // namespace

void ChecksumBegin(ChecksumRun* run) {
    BuildByteSteps();
    run->accumulator = 0;
    run->bytesSinceProgress = 0;
}

void ChecksumBeginFile(ChecksumRun* run) { run->bytesSinceProgress = 0; }

void ChecksumFeed(ChecksumRun* run, const unsigned char* bytes, size_t count, ChecksumProgressFn progress,
                  void* context) {
    if (progress == nullptr) {
        run->accumulator = FeedRun(run->accumulator, bytes, count);
        return;
    }
    // The byte rule: after each byte's step, progress falls due when the
    // counter has reached checksumProgressBytes, which resets it; then it
    // grows by one. So the bytes up to the next call go in one run.
    while (count > 0) {
        uint32_t counter = run->bytesSinceProgress;
        size_t untilDue = counter >= checksumProgressBytes ? 1 : checksumProgressBytes + 1 - counter;
        if (count < untilDue) {
            run->accumulator = FeedRun(run->accumulator, bytes, count);
            run->bytesSinceProgress = counter + static_cast<uint32_t>(count);
            return;
        }
        run->accumulator = FeedRun(run->accumulator, bytes, untilDue);
        progress(run->accumulator, context);
        run->bytesSinceProgress = 1;
        bytes += untilDue;
        count -= untilDue;
    }
}

void FormatChecksum(uint32_t accumulator, char* digits) {
    static const char hexDigits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        digits[i] = hexDigits[accumulator & 0xfu];
        accumulator >>= 4;
    }
    digits[8] = '\0';
}
