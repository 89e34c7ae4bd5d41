// reference_checksum.cpp: the checksums, bit by bit from their definitions.
#include "reference_checksum.h"

uint32_t ReferenceCabChecksum(const uint8_t* data, size_t size, uint32_t seed) {
    uint32_t value = seed;
    size_t i = 0;
    // Each full group of 4 bytes is read little-endian and XORed in. For example, bytes 01 02 03
    // 04 05 06 with seed 0 give 0x04030201 here.
    for (; i + 4 <= size; i += 4)
        value ^=
            uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
    uint32_t tail = 0;
    // The 0-3 leftover bytes, the first most significant: 05 06 make 0x0506, so the example ends
    // at 0x04030707.
    for (; i < size; i++) tail = (tail << 8) | data[i];
    return value ^ tail;
}

uint32_t ReferenceBlockChecksum(const std::vector<uint8_t>& stored, uint16_t packedSize, uint16_t unpackedSize,
                                const std::vector<uint8_t>& reserve) {
    std::vector<uint8_t> tail = {uint8_t(packedSize), uint8_t(packedSize >> 8), uint8_t(unpackedSize),
                                 uint8_t(unpackedSize >> 8)};
    tail.insert(tail.end(), reserve.begin(), reserve.end());
    // The stored bytes' checksum, from seed 0, is the seed for the header tail's checksum.
    return ReferenceCabChecksum(tail.data(), tail.size(), ReferenceCabChecksum(stored.data(), stored.size(), 0));
}

uint32_t ReferencePackageChecksum(const std::vector<uint8_t>& bytes) {
    uint32_t a = 0;
    for (uint8_t b : bytes) {
        uint32_t d = uint32_t(b) << 8;
        for (int i = 0; i < 8; ++i) {
            // Bitwise CRC-16, most significant bit first. Bit 15 of the accumulator XOR the next
            // data bit decides whether 0x1021 is folded in.
            const bool top = ((a ^ d) >> 15) & 1;
            // a is never masked to 16 bits, so higher bits keep the shifted-out bits while the low
            // 16 hold the CRC; empty input gives 0.
            a = top ? ((a << 1) ^ 0x1021u) : (a << 1);
            d <<= 1;
        }
    }
    return a;
}
