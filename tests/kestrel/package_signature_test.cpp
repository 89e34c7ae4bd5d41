// Where a signed package ends, and which bytes its signing fields are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "package_signature.h"

namespace {

// The head has the PE signature at 0x40, so the optional header starts at 0x58 (88), after the
// 4-byte signature and the 20-byte file header.
const uint32_t peOffset = 0x40;
const uint32_t optionalOffset = peOffset + 4 + 20;

// Writes little-endian without growing the vector, so the vector must already hold at + 4 bytes.
void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) (*bytes)[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

// A PE head with 16 data-directory entries: PE32 (magic 0x10b, directories at
// optional header offset 96) or PE32+ (0x20b, at 112).
std::vector<uint8_t> ImageHead(bool plus, uint32_t tableOffset, uint32_t tableBytes) {
    // 512 zero bytes are enough to hold every field that is written.
    std::vector<uint8_t> head(512, 0);
    head[0] = 'M';
    head[1] = 'Z';
    Put32(&head, 0x3c, peOffset);
    memcpy(&head[peOffset], "PE\0\0", 4);
    head[optionalOffset] = 0x0b;
    head[optionalOffset + 1] = plus ? 0x02 : 0x01;
    Put32(&head, optionalOffset + 64, 0x12345678);  // CheckSum
    // The directory count sits at 92 (PE32) or 108 (PE32+). Entry 4 lies 4 + 4 * 8 = 36 bytes past
    // it, so for PE32 the count is at 180 and the certificate entry at 216, with its size at 220.
    const uint32_t countOffset = optionalOffset + (plus ? 108 : 92);
    Put32(&head, countOffset, 16);
    Put32(&head, countOffset + 4 + 4 * 8, tableOffset);
    Put32(&head, countOffset + 4 + 4 * 8 + 4, tableBytes);
    return head;
}

// The checksum field is at 88 + 64 = 152 in both formats. The certificate entry is at 88 + 96 + 32
// = 216 for PE32 and at 88 + 112 + 32 = 232 for PE32+.
TEST(ImageSigningFields, FoundInPe32AndPe32Plus) {
    for (bool plus : {false, true}) {
        const std::vector<uint8_t> head = ImageHead(plus, 1216, 100);
        ImageSigningFields fields;
        ASSERT_EQ(ReadImageSigningFields(head.data(), head.size(), &fields), 1) << plus;
        EXPECT_EQ(fields.checksumFieldOffset, optionalOffset + 64);
        EXPECT_EQ(fields.certificateEntryOffset, optionalOffset + (plus ? 112u : 96u) + 32);
        EXPECT_EQ(fields.certificateTableOffset, 1216u);
        EXPECT_EQ(fields.certificateTableBytes, 100u);
    }
}

// Every cut of the head is read without a byte past its end (the sanitizer
// build sees any over-read: each cut is its own allocation).
TEST(ImageSigningFields, CutHeadsAreNeverReadPastTheirEnd) {
    const std::vector<uint8_t> head = ImageHead(false, 1216, 100);
    // 224 is the byte right after the certificate entry's size field (216 + 8), so every shorter
    // cut must fail.
    const size_t whole = optionalOffset + 96 + 40;
    for (size_t cut = 0; cut <= whole; ++cut) {
        // At least one byte is allocated so that cut 0 still has a pointer, but only cut bytes are
        // passed.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[cut == 0 ? 1 : cut]);
        memcpy(copy.get(), head.data(), cut);
        ImageSigningFields fields;
        const int found = ReadImageSigningFields(copy.get(), cut, &fields);
        EXPECT_EQ(found, cut >= whole ? 1 : 0) << cut;
        if (!found) {
            // A failed read must leave the table size at zero, which later code treats as
            // unsigned.
            EXPECT_EQ(fields.certificateTableBytes, 0u) << cut;
        }
    }
}

TEST(ImageSigningFields, NoEntryMeansUnsigned) {
    std::vector<uint8_t> head = ImageHead(false, 1216, 100);
    // A count of 4 leaves out entry 4, the certificate table, so the head reads as having no
    // signing fields.
    Put32(&head, optionalOffset + 92, 4);  // only entries 0 to 3
    ImageSigningFields fields;
    EXPECT_EQ(ReadImageSigningFields(head.data(), head.size(), &fields), 0);
    head = ImageHead(false, 1216, 100);
    head[peOffset] = 'X';  // no PE signature
    EXPECT_EQ(ReadImageSigningFields(head.data(), head.size(), &fields), 0);
    uint32_t end = 0;
    // This relies on the failed read having left the table empty: an unsigned package ends at the
    // file size, here 5000.
    EXPECT_EQ(LocatePackageEnd(fields, 5000, 1000, 200, &end), PackageEndUnsigned);
    EXPECT_EQ(end, 5000u);
}

// stubSize 1000, payloadSize 200: the package proper ends at 1215.
TEST(PackageEnd, CertificateTableCases) {
    struct Case {
        const char* what;
        uint32_t tableOffset, tableBytes, fileSize;
        PackageEndKind kind;
        uint32_t end;
    };
    // A package is signed only when the table starts 0 to 7 bytes after 1215 and ends exactly at
    // the file's end, for example 1216 + 100 = 1316. In the last case 0xffffff00 + 0x514 wraps to
    // 0x414, the file size, so a 32-bit sum would look like a match.
    const Case cases[] = {
        {"no table", 0, 0, 1215, PackageEndUnsigned, 1215},
        {"no table, bytes behind the payload stay payload", 0, 0, 1300, PackageEndUnsigned, 1300},
        {"table right behind the payload", 1215, 101, 1316, PackageEndSigned, 1215},
        {"table behind 1 byte of padding", 1216, 100, 1316, PackageEndSigned, 1215},
        {"table behind 7 bytes of padding", 1222, 94, 1316, PackageEndSigned, 1215},
        {"8 bytes of padding are no signing tool's", 1223, 93, 1316, PackageEndInvalid, 0},
        {"entry past the end of the file", 1216, 200, 1316, PackageEndInvalid, 0},
        {"table not at the end of the file", 1216, 50, 1316, PackageEndInvalid, 0},
        {"table overlaps the payload", 1208, 108, 1316, PackageEndInvalid, 0},
        {"table overlaps the stub", 500, 816, 1316, PackageEndInvalid, 0},
        {"zero size", 1216, 0, 1216, PackageEndInvalid, 0},
        {"zero offset", 0, 1316, 1316, PackageEndInvalid, 0},
        {"offset and size wrap around 32 bits", 0xffffff00u, 0x514, 0x414, PackageEndInvalid, 0},
    };
    for (const Case& c : cases) {
        ImageSigningFields fields = {};
        fields.certificateTableOffset = c.tableOffset;
        fields.certificateTableBytes = c.tableBytes;
        uint32_t end = 0;
        EXPECT_EQ(LocatePackageEnd(fields, c.fileSize, 1000, 200, &end), c.kind) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
}

// A zero stub, a negative payload, a payload larger than the file, and a stub beyond 32 bits
// cannot place the package, whatever the table says.
TEST(PackageEnd, SizesThatCannotPlaceThePackageAreRefused) {
    ImageSigningFields fields = {};
    fields.certificateTableOffset = 1216;
    fields.certificateTableBytes = 100;
    uint32_t end = 0;
    EXPECT_EQ(LocatePackageEnd(fields, 1316, 0, 200, &end), PackageEndInvalid);
    EXPECT_EQ(LocatePackageEnd(fields, 1316, 1000, -1, &end), PackageEndInvalid);
    EXPECT_EQ(LocatePackageEnd(fields, 1316, 1000, 5000, &end), PackageEndInvalid);
    EXPECT_EQ(LocatePackageEnd(fields, 1316, 0x7fffffffffffLL, 200, &end), PackageEndInvalid);
}

// Blanking block by block, at any block size, gives the same bytes as
// blanking the whole head at once: exactly the 4 + 8 field bytes are zero.
TEST(BlankSigningFields, SameForEveryBlockSize) {
    // Only the nonzero bytes can change: 4 for CheckSum 0x12345678, 2 for offset 0x4c0 (c0 04),
    // and 1 for size 0x64.
    const std::vector<uint8_t> head = ImageHead(false, 1216, 100);
    ImageSigningFields fields;
    ASSERT_EQ(ReadImageSigningFields(head.data(), head.size(), &fields), 1);
    std::vector<uint8_t> whole = head;
    BlankSigningFields(fields, 0, whole.data(), whole.size());
    size_t changed = 0;
    for (size_t i = 0; i < head.size(); ++i) changed += whole[i] != head[i];
    // CheckSum 0x12345678 (4 bytes), offset 1216 = 0x4c0 (2 nonzero bytes), size 100 (1).
    EXPECT_EQ(changed, 7u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(whole[fields.checksumFieldOffset + k], 0) << k;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(whole[fields.certificateEntryOffset + k], 0) << k;
    // Sizes of 3, 7 and 97 split the fields across blocks. Each call gets its block's file offset,
    // so it blanks only the field bytes that fall inside that block.
    for (size_t blockBytes : {1u, 3u, 7u, 64u, 97u}) {
        std::vector<uint8_t> pieces = head;
        for (size_t at = 0; at < pieces.size(); at += blockBytes) {
            const size_t count = std::min(blockBytes, pieces.size() - at);
            BlankSigningFields(fields, static_cast<uint32_t>(at), pieces.data() + at, count);
        }
        EXPECT_EQ(pieces, whole) << blockBytes;
    }
}

}  // namespace
