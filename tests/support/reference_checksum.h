// reference_checksum.h: the two checksums of the system, computed from their
// definitions for the tests, independently of the code under test, so that a
// fault in one does not hide a fault in the other.
//
// The cabinet format's block checksum covers a block's stored bytes first,
// then the last 4 + n bytes of its header (packedSize, unpackedSize, the n
// reserve bytes):
//
// | step | input                                        | seed               |
// |------|----------------------------------------------|--------------------|
// | 1    | the stored bytes                             | 0                  |
// | 2    | packedSize, unpackedSize (LE), reserve bytes | the value of step 1|
//
// The package checksum is a 32-bit accumulator whose low 16 bits are the
// XMODEM CRC-16 of the bytes; nothing is ever cut off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// XOR of the little-endian 32-bit groups into seed; the 0-3 bytes left over
// form one more value with the first of them most significant.
uint32_t ReferenceCabChecksum(const uint8_t* data, size_t size, uint32_t seed);

// The checksum that a block header must carry for these stored bytes and
// this header tail (the sizes and reserve bytes as stored).
uint32_t ReferenceBlockChecksum(const std::vector<uint8_t>& stored, uint16_t packedSize, uint16_t unpackedSize,
                                const std::vector<uint8_t>& reserve);

// The package checksum of bytes, from an accumulator of 0.
uint32_t ReferencePackageChecksum(const std::vector<uint8_t>& bytes);
