// cab_format.h: the Microsoft Cabinet format (version 1.3) as it lies on disk.
//
// The one home of the format's sizes, record layouts, field offsets and named
// field values. The decoder reads by them and the writer writes by them, so
// both include this header and neither repeats a number of it. It holds
// constants and plain records only: nothing here reads or writes, and it
// depends on nothing but <cstdint>.
//
// Every integer in a cabinet is unsigned and little-endian. Every string is
// 8-bit and NUL-terminated, at most cabMaxStringChars characters, so its NUL
// lies within its first 256 bytes.
//
// A cabinet file, in order (each optional part only with its header flag):
//
// | part                            | bytes                            | present         |
// |---------------------------------|----------------------------------|-----------------|
// | CabinetHeader                   | cabHeaderBytes (36)              | always          |
// | ReserveSizes                    | cabReserveSizesBytes (4)         | FlagHasReserve  |
// | cabinet reserve area            | cabinetReserveSize, opaque       | FlagHasReserve  |
// | previous cabinet's name, disk   | two strings                      | FlagHasPrevious |
// | next cabinet's name, disk       | two strings                      | FlagHasNext     |
// | FolderEntry x folderCount       | 8 + folderReserveSize each       | always          |
// | FileEntry x fileCount           | 16 + name + NUL each             | at filesOffset  |
// | data blocks, folder by folder   | 8 + blockReserveSize + stored    | at dataOffset   |
//
// No header field gives the position of the folder entries: they begin where
// the parts in front of them end.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// CabinetHeader, cabHeaderBytes at offset 0 of every cabinet file:
//
// | offset | bytes | field        | meaning                                          |
// |--------|-------|--------------|--------------------------------------------------|
// | 0      | 4     | signature    | "MSCF"; anything else is no cabinet              |
// | 4      | 4     | reserved     | 0                                                |
// | 8      | 4     | cabinetSize  | bytes of the whole cabinet file                  |
// | 12     | 4     | reserved     | 0                                                |
// | 16     | 4     | filesOffset  | offset of the first FileEntry from the start     |
// | 20     | 4     | reserved     | 0                                                |
// | 24     | 1     | versionMinor | 3; bytes 24-25 read as one word: cabVersionWord  |
// | 25     | 1     | versionMajor | 1                                                |
// | 26     | 2     | folderCount  | FolderEntry records                              |
// | 28     | 2     | fileCount    | FileEntry records                                |
// | 30     | 2     | flags        | CabHeaderFlag bits; other bits are ignored       |
// | 32     | 2     | setId        | the same in every cabinet of a set               |
// | 34     | 2     | cabinetIndex | position of the cabinet in its set, from 0       |

const uint32_t cabHeaderBytes = 36;
const uint32_t cabSignatureBytes = 4;
const char cabSignature[cabSignatureBytes + 1] = "MSCF";
const uint16_t cabVersionWord = 0x0103;  // minor byte 3, then major byte 1

enum CabHeaderFlag : uint16_t {
    FlagHasPrevious = 0x0001,  // the previous cabinet's name and disk follow
    FlagHasNext = 0x0002,      // the next cabinet's name and disk follow
    FlagHasReserve = 0x0004,   // ReserveSizes and the cabinet reserve area follow
};

// The header as read, without its reserved fields.
struct CabinetHeader {
    uint8_t signature[cabSignatureBytes];
    uint32_t cabinetSize;
    uint32_t filesOffset;
    uint16_t versionWord;
    uint16_t folderCount;
    uint16_t fileCount;
    uint16_t flags;
    uint16_t setId;
    uint16_t cabinetIndex;
};

// ---------------------------------------------------------------------------
// ReserveSizes, cabReserveSizesBytes right behind the header (FlagHasReserve
// only; without the flag all three sizes are 0):
//
// | offset | bytes | field              | meaning                                  |
// |--------|-------|--------------------|------------------------------------------|
// | 0      | 2     | cabinetReserveSize | bytes of the cabinet reserve area behind |
// | 2      | 1     | folderReserveSize  | reserved bytes behind each FolderEntry   |
// | 3      | 1     | blockReserveSize   | reserved bytes behind each block header  |

const uint32_t cabReserveSizesBytes = 4;
const uint32_t cabMaxCabinetReserveBytes = 0xFFFF;  // its size is 16-bit

// ---------------------------------------------------------------------------
// Strings: the cabinet and disk names in front of the folder entries and the
// name behind each FileEntry.

const uint32_t cabMaxStringChars = 255;

// ---------------------------------------------------------------------------
// FolderEntry, cabFolderEntryFixedBytes + folderReserveSize bytes:
//
// | offset | bytes | field       | meaning                                              |
// |--------|-------|-------------|------------------------------------------------------|
// | 0      | 4     | dataOffset  | offset of the folder's first block in this cabinet   |
// | 4      | 2     | blockCount  | data blocks of the folder in this cabinet            |
// | 6      | 2     | compression | the compression word (below)                         |
// | 8      | n     | reserved    | folderReserveSize bytes, opaque                      |

const uint32_t cabFolderEntryFixedBytes = 8;
const uint32_t cabFolderDataOffsetAt = 0;   // 32-bit
const uint32_t cabFolderBlockCountAt = 4;   // 16-bit
const uint32_t cabFolderCompressionAt = 6;  // 16-bit

// The compression word:
//
// | bits  | meaning                                                          |
// |-------|------------------------------------------------------------------|
// | 0-3   | the type: CompressionNone, CompressionMszip or CompressionQuantum |
// | 4-7   | not interpreted                                                  |
// | 8-12  | Quantum only: base-2 logarithm of the window size                |
// | 13-15 | not interpreted                                                  |
//
// Two words name the same compression only when all 16 bits are equal.
enum CabCompression : uint16_t {
    CompressionNone = 0,   // stored
    CompressionMszip = 1,  // "CK" and a Deflate stream per block
    CompressionQuantum = 2,
    // No type of the format: what the decoder holds while no decompressor
    // exists. In a FolderEntry it is refused like every unknown type.
    CompressionUnset = 15,
};
const uint16_t cabCompressionTypeMask = 0x000F;
const uint32_t cabQuantumWindowShift = 8;
const uint16_t cabQuantumWindowMask = 0x1F;

inline uint16_t CabCompressionTypeOf(uint16_t word) { return static_cast<uint16_t>(word & cabCompressionTypeMask); }
inline int32_t CabQuantumWindowBits(uint16_t word) {
    return static_cast<int32_t>((word >> cabQuantumWindowShift) & cabQuantumWindowMask);
}
inline uint16_t CabQuantumWord(int windowBits) {
    return static_cast<uint16_t>(CompressionQuantum | ((windowBits & cabQuantumWindowMask) << cabQuantumWindowShift));
}

// ---------------------------------------------------------------------------
// FileEntry, cabFileEntryFixedBytes and a name; fileCount of them in a row
// from filesOffset:
//
// | offset | bytes | field        | meaning                                                |
// |--------|-------|--------------|--------------------------------------------------------|
// | 0      | 4     | fileSize     | bytes of the file                                      |
// | 4      | 4     | folderOffset | its first byte within its folder's uncompressed data   |
// | 8      | 2     | folderIndex  | a FolderEntry index, or a CabFolderIndex value         |
// | 10     | 2     | date         | MS-DOS date                                            |
// | 12     | 2     | time         | MS-DOS time                                            |
// | 14     | 2     | attributes   | file attributes; AttrNoticeFlag is reported apart      |
// | 16     | n     | name         | a string; backslashes separate folders                 |
//
// Files that continue into the next cabinet are listed last, and first again
// in the next cabinet, in the same order.

const uint32_t cabFileEntryFixedBytes = 16;

enum CabFolderIndex : uint16_t {
    FolderFromPrevious = 0xFFFD,  // begun in the previous cabinet; the rest is in this one's first folder
    FolderToNext = 0xFFFE,        // begins in this cabinet's last folder and goes on in the next cabinet
    FolderPrevAndNext = 0xFFFF,   // both
};

// Reported apart from the other attributes when the file is complete.
const uint16_t AttrNoticeFlag = 0x0040;

// The fixed bytes of a FileEntry as read; the name follows on disk.
struct CabFileEntry {
    uint32_t fileSize;
    uint32_t folderOffset;
    uint16_t folderIndex;
    uint16_t date;
    uint16_t time;
    uint16_t attributes;
};

// ---------------------------------------------------------------------------
// Data blocks. A folder's data in a cabinet is a chain of blockCount blocks
// from its dataOffset, each a block header followed by packedSize stored
// bytes. The header, cabBlockHeaderFixedBytes + blockReserveSize bytes:
//
// | offset | bytes | field        | meaning                                                |
// |--------|-------|--------------|--------------------------------------------------------|
// | 0      | 4     | checksum     | CabChecksum over the stored bytes, then over the       |
// |        |       |              | header from packedSize to its end; 0 means none        |
// | 4      | 2     | packedSize   | stored bytes that follow the header                    |
// | 6      | 2     | unpackedSize | bytes the block yields, at most cabMaxBlockBytes;      |
// |        |       |              | 0 marks the first part of a block split between two    |
// |        |       |              | cabinets, whose second part is the first block of      |
// |        |       |              | folder 0 in the next cabinet                           |
// | 8      | n     | reserved     | blockReserveSize bytes, opaque                         |

const uint32_t cabBlockHeaderFixedBytes = 8;
const uint32_t cabBlockChecksumAt = 0;      // 32-bit
const uint32_t cabBlockPackedSizeAt = 4;    // 16-bit
const uint32_t cabBlockUnpackedSizeAt = 6;  // 16-bit
const uint32_t cabMaxBlockBytes = 32768;    // uncompressed bytes of one data block

static_assert(cabBlockUnpackedSizeAt + 2 == cabBlockHeaderFixedBytes, "the reserved bytes follow unpackedSize");
static_assert(cabFolderCompressionAt + 2 == cabFolderEntryFixedBytes, "the reserved bytes follow compression");
