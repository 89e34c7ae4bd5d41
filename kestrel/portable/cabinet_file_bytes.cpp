// cabinet_file_bytes.cpp: the file list of a cabinet, summed.
//
// Header fields used (offsets in bytes, little-endian):
//   0  "MSCF"      16 coffFiles (u32)      28 cFiles (u16)
// File entry at coffFiles, one after the other:
//   0  cbFile (u32)   4 uoffFolderStart (u32)   8 iFolder (u16)
//   10 date, time, attribs (u16 each)           16 szName, NUL-terminated
#include "cabinet_file_bytes.h"

namespace {

const uint32_t headerBytes = 36;
const uint32_t entryFixedBytes = 16;
// A name in a cabinet is at most 255 characters and its NUL.
const uint32_t nameMaxBytes = 256;
// iFolder values of a file that began in a previous cabinet.
const uint16_t folderContinuedFromPrevious = 0xFFFD;
const uint16_t folderContinuedBothWays = 0xFFFF;

uint32_t ReadU16(const unsigned char* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const unsigned char* p) { return ReadU16(p) | (ReadU16(p + 2) << 16); }

}  // namespace

int ReadCabinetFileBytes(CabinetBytesReader read, void* context, uint64_t* fileBytes) {
    *fileBytes = 0;
    unsigned char header[headerBytes];
    if (read(context, 0, header, headerBytes) != headerBytes) return 0;
    if (header[0] != 'M' || header[1] != 'S' || header[2] != 'C' || header[3] != 'F') return 0;
    uint32_t offset = ReadU32(header + 16);
    uint32_t fileCount = ReadU16(header + 28);
    uint64_t total = 0;
    for (uint32_t i = 0; i < fileCount; ++i) {
        unsigned char entry[entryFixedBytes + nameMaxBytes];
        uint32_t got = read(context, offset, entry, sizeof entry);
        uint32_t nameBytes = 0;
        while (entryFixedBytes + nameBytes < got && entry[entryFixedBytes + nameBytes] != 0) ++nameBytes;
        if (entryFixedBytes + nameBytes >= got) return 0;  // no NUL within reach
        uint32_t folder = ReadU16(entry + 8);
        if (folder != folderContinuedFromPrevious && folder != folderContinuedBothWays) total += ReadU32(entry);
        uint32_t next = offset + entryFixedBytes + nameBytes + 1;
        if (next < offset) return 0;
        offset = next;
    }
    *fileBytes = total;
    return 1;
}
