// package_signature.cpp: the certificate-table entry of a package's image and
// the end of the package in front of it.
#include "package_signature.h"

#include <cstring>

namespace {

// PE layout, as offsets into the file or into the optional header.
const uint32_t dosHeaderPeOffsetField = 0x3c;
const uint32_t peSignatureBytes = 4;
const uint32_t fileHeaderBytes = 20;
const uint32_t optionalMagicPe32 = 0x10b;
const uint32_t optionalMagicPe32Plus = 0x20b;
const uint32_t optionalChecksumOffset = 64;    // same in PE32 and PE32+
const uint32_t pe32DirectoryCountOffset = 92;  // NumberOfRvaAndSizes
const uint32_t pe32PlusDirectoryCountOffset = 108;
const uint32_t directoryEntryBytes = 8;
const uint32_t certificateDirectoryIndex = 4;
// LocatePackageEnd lets the table start at most 7 bytes after the package's end.
const uint32_t signingPadding = 8;  // the table starts on a multiple of 8
// The bytes between the stub and the payload, counted into the package's end.
const long long markerBytes = 15;

uint32_t ReadLe16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t ReadLe32(const uint8_t* p) { return ReadLe16(p) | ReadLe16(p + 2) << 16; }

// 1 when [offset, offset + bytes) lies inside a head of headBytes bytes.
int InHead(uint64_t offset, uint64_t bytes, size_t headBytes) { return offset + bytes <= headBytes; }

}  // namespace

// Each read is checked against headBytes before it is made. Any read outside head, or a wrong
// signature or magic, gives 0 with every field left 0.
int ReadImageSigningFields(const uint8_t* head, size_t headBytes, ImageSigningFields* fields) {
    memset(fields, 0, sizeof *fields);
    if (!InHead(0, 2, headBytes) || head[0] != 'M' || head[1] != 'Z') return 0;
    if (!InHead(dosHeaderPeOffsetField, 4, headBytes)) return 0;
    const uint64_t peOffset = ReadLe32(head + dosHeaderPeOffsetField);
    // The extra 2 bytes cover the optional header's magic, which is read next.
    if (!InHead(peOffset, peSignatureBytes + fileHeaderBytes + 2, headBytes)) return 0;
    if (memcmp(head + peOffset, "PE\0\0", peSignatureBytes) != 0) return 0;
    const uint64_t optional = peOffset + peSignatureBytes + fileHeaderBytes;
    const uint32_t magic = ReadLe16(head + optional);
    uint32_t countOffset = 0;
    if (magic == optionalMagicPe32) {
        countOffset = pe32DirectoryCountOffset;
    } else if (magic == optionalMagicPe32Plus) {
        countOffset = pe32PlusDirectoryCountOffset;
    } else {
        return 0;
    }
    if (!InHead(optional + countOffset, 4, headBytes)) return 0;
    // Five or more data directories are needed for index 4 to exist.
    if (ReadLe32(head + optional + countOffset) <= certificateDirectoryIndex) return 0;
    // The directories follow the count field, and entry 4 lies 32 bytes in. For PE32 with peOffset
    // 0x80: optional is 0x98 and entry is 0x98 + 92 + 4 + 32 = 0x118.
    const uint64_t entry = optional + countOffset + 4 + certificateDirectoryIndex * directoryEntryBytes;
    if (!InHead(entry, directoryEntryBytes, headBytes)) return 0;
    // This needs no head check of its own: offset 64 lies before the count field, which was
    // checked.
    fields->checksumFieldOffset = static_cast<uint32_t>(optional + optionalChecksumOffset);
    fields->certificateEntryOffset = static_cast<uint32_t>(entry);
    fields->certificateTableOffset = ReadLe32(head + entry);
    fields->certificateTableBytes = ReadLe32(head + entry + 4);
    return 1;
}

PackageEndKind LocatePackageEnd(const ImageSigningFields& fields, uint32_t fileSize, long long stubSize,
                                long long payloadSize, uint32_t* packageEnd) {
    const uint64_t tableOffset = fields.certificateTableOffset;
    const uint64_t tableBytes = fields.certificateTableBytes;
    // Without a table the file is unsigned, and all of it is the package.
    if (tableOffset == 0 && tableBytes == 0) {
        *packageEnd = fileSize;
        return PackageEndUnsigned;
    }
    if (tableOffset == 0 || tableBytes == 0) return PackageEndInvalid;
    // The table must be the file's last bytes; 64-bit sums keep this from wrapping.
    if (tableOffset + tableBytes != fileSize) return PackageEndInvalid;
    if (stubSize <= 0 || payloadSize < 0 || payloadSize > static_cast<long long>(fileSize)) return PackageEndInvalid;
    const long long end = stubSize + markerBytes + payloadSize;
    if (end > static_cast<long long>(tableOffset)) return PackageEndInvalid;  // overlaps stub, marker or payload
    // With stub 30000 and payload 50000, end is 80015: a table at 80022 is accepted, while one at
    // 80023 leaves 8 padding bytes and is refused.
    if (static_cast<long long>(tableOffset) - end >= static_cast<long long>(signingPadding)) return PackageEndInvalid;
    *packageEnd = static_cast<uint32_t>(end);
    return PackageEndSigned;
}

// Zeroes whichever bytes of the 4-byte checksum field and the 8-byte certificate entry fall inside
// this block, so a file can be handled block by block. A start of 0 means the field was not found
// and is skipped.
void BlankSigningFields(const ImageSigningFields& fields, uint32_t blockOffset, uint8_t* block, size_t blockBytes) {
    const uint32_t starts[2] = {fields.checksumFieldOffset, fields.certificateEntryOffset};
    const uint32_t lengths[2] = {4, directoryEntryBytes};
    for (int i = 0; i < 2; ++i) {
        if (starts[i] == 0) continue;
        for (uint32_t k = 0; k < lengths[i]; ++k) {
            const uint64_t at = static_cast<uint64_t>(starts[i]) + k;
            // The bounds are computed in 64 bits, so blockOffset + blockBytes cannot wrap.
            if (at >= blockOffset && at < static_cast<uint64_t>(blockOffset) + blockBytes) block[at - blockOffset] = 0;
        }
    }
}
