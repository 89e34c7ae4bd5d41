// cabinet_file_bytes.h: the bytes that a cabinet's files will take, read
// from its header and file list before anything is extracted.
//
// Only the fixed header and the file entries are read; the data is not
// touched, so the answer is an announcement: a damaged or altered cabinet may
// write more or less. A file that continues from a previous cabinet is left
// out (it is counted with the cabinet where it begins); a file that goes on
// into the next cabinet is counted in full here.
#pragma once

#include <cstdint>

// Reads up to count bytes at offset (from the cabinet's first byte) into
// buffer; returns how many were read, 0 past the end.
typedef uint32_t (*CabinetBytesReader)(void* context, uint32_t offset, void* buffer, uint32_t count);

// Sums the sizes of the cabinet's files into *fileBytes. Returns 1, or 0 when
// the bytes are no cabinet or its file list is cut short (*fileBytes is then
// 0).
int ReadCabinetFileBytes(CabinetBytesReader read, void* context, uint64_t* fileBytes);
