// package_signature.h: where a package ends once a signing tool has signed it.
//
// Signing an image appends a certificate table at the end of the file (after
// zero padding to a multiple of 8 bytes) and writes two fields of the image's
// own header: the optional header's CheckSum and data-directory entry 4, the
// certificate table's file offset and size. A signed package therefore no
// longer ends at the end of its file:
//
//   offset                      length        content
//   0                           stubSize      executable image
//   E - payloadSize - 15        15            integrity marker
//   E - payloadSize             payloadSize   cabinet payload
//   E                           T - E (< 8)   signing tool's zero padding
//   T                           F - T         certificate table, to the end
//
// E is the package's end: the end of the file (F) for an unsigned package,
// and for a signed one stubSize + 15 + payloadSize, which must lie at most 7
// bytes in front of the table's offset T. The table must end exactly at F.
//
// The checksum reads the CheckSum field and entry 4 as zero once a table is
// present, so that a package checks the same before and after signing (the
// packer builds packages in which both are zero); packages without a table
// are checked byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the file's head that hold every field read here, for the images
// this project builds (their PE header lies in the first few hundred bytes).
const size_t signingHeadBytes = 1024;

// The two header fields that signing changes, as file offsets (0 when the
// head holds no PE image whose fields lie inside it), and entry 4's value.
struct ImageSigningFields {
    uint32_t checksumFieldOffset;     // 4 bytes: optional header CheckSum
    uint32_t certificateEntryOffset;  // 8 bytes: data directory entry 4
    uint32_t certificateTableOffset;  // entry 4's file offset
    uint32_t certificateTableBytes;   // entry 4's size
};

// Reads the fields from the first headBytes bytes of the file. Returns 1 when
// the head holds a PE32 or PE32+ image with a certificate-table entry, 0
// otherwise (fields all zero then: treated as an unsigned image).
int ReadImageSigningFields(const uint8_t* head, size_t headBytes, ImageSigningFields* fields);

enum PackageEndKind {
    PackageEndUnsigned,  // no certificate table: the end of the file
    PackageEndSigned,    // in front of a well-placed certificate table
    PackageEndInvalid,   // the entry names a table that cannot be a signature of this package
};

// Where the package ends (E above). An entry that is zero in both fields means
// unsigned. Any other entry must name a table that lies inside the file, ends
// exactly at its end, and starts at most 7 bytes behind stubSize + 15 +
// payloadSize; anything else, including a zero offset or a zero size, is
// PackageEndInvalid and *packageEnd is left alone.
PackageEndKind LocatePackageEnd(const ImageSigningFields& fields, uint32_t fileSize, long long stubSize,
                                long long payloadSize, uint32_t* packageEnd);

// Zeroes, in a block of the file that starts at file offset blockOffset, the
// bytes of the two fields that signing changes. Call it only for a signed
// package's image range.
void BlankSigningFields(const ImageSigningFields& fields, uint32_t blockOffset, uint8_t* block, size_t blockBytes);
