// zlib_mszip.h: MSZIP folders compressed by zlib, the fixtures of the
// decoder's tests and the input of its benchmark. (zlib only compresses here;
// the decoder never uses it.)
//
// An MSZIP folder is cut into pieces of 32768 bytes (the last may be
// shorter); each piece becomes one block:
//
// | bytes | content                                                   |
// |-------|-----------------------------------------------------------|
// | 2     | "CK"                                                      |
// | rest  | a raw Deflate stream that ends in a final Deflate block,  |
// |       | primed with the folder's previous 32768 bytes as history  |
#pragma once

#include <cstdint>
#include <vector>

#include "sample_data.h"

const uint32_t mszipPieceBytes = 32768;

// The blocks of data as one MSZIP folder, at zlib's level (0-9) and strategy
// (Z_DEFAULT_STRATEGY, Z_FIXED, ...), with memLevel 9 (at level 0 a piece
// then fits one stored Deflate block). Ends the program with a message when
// zlib refuses, or when a block exceeds 32780 bytes, which no MSZIP block may.
std::vector<Bytes> ZlibMszipFolder(const Bytes& data, int level = 6, int strategy = 0 /* Z_DEFAULT_STRATEGY */);
