// Tests of CabChecksum, CabDecoderProbe and the decoder's creation.
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder_fixture.h"
#include "reference_checksum.h"

namespace {

// A known-value case. The label names the property checked and is printed only when the comparison
// fails.
struct ChecksumCase {
    const char* label;
    Bytes data;
    uint32_t seed;
    uint32_t expected;
};

TEST(CabChecksumTest, KnownValues) {
    // For 'abcde' the group 'abcd' reads little-endian as 0x64636261. The lone tail byte 'e'
    // (0x65) lands in the low byte: 0x61 ^ 0x65 = 0x04, giving 0x64636204. For three tail bytes
    // the first goes highest, so 'abc' gives 0x00616263.
    const ChecksumCase cases[] = {
        {"three bytes, first most significant", {'a', 'b', 'c'}, 0, 0x00616263},
        {"one group, little-endian", {'a', 'b', 'c', 'd'}, 0, 0x64636261},
        {"one group and one byte", {'a', 'b', 'c', 'd', 'e'}, 0, 0x64636204},
        {"two bytes", {0x12, 0x34}, 0, 0x00001234},
        {"one byte", {0x7F}, 0, 0x0000007F},
        {"nothing keeps the seed", {}, 0xDEADBEEF, 0xDEADBEEF},
        {"seed is XORed in", {'a', 'b', 'c', 'd'}, 0xFFFFFFFF, 0x64636261 ^ 0xFFFFFFFF},
        {"two groups cancel", {1, 2, 3, 4, 1, 2, 3, 4}, 0, 0},
    };
    for (const ChecksumCase& c : cases)
        EXPECT_EQ(CabChecksum(c.data.data(), uint32_t(c.data.size()), c.seed), c.expected) << c.label;
}

// The independent reference model and the decoder agree for every tail
// length and for a header tail that carries reserve bytes.
TEST(CabChecksumTest, AgreesWithBlockChecksumOfBuilder) {
    // n runs from 0 to 12, so each tail length 0 to 3 of the stored data is met three or four
    // times. The reserve length n % 4 varies the header tail the same way.
    for (size_t n = 0; n < 13; n++) {
        Bytes stored = RandomBytes(uint32_t(n), n);
        Bytes reserve = RandomBytes(99, n % 4);
        // The block checksum is taken in two passes. The stored data is summed with seed 0. That
        // result seeds the pass over the header tail: two little-endian 16-bit sizes, both n here,
        // followed by the reserve bytes.
        uint32_t c = CabChecksum(stored.data(), uint32_t(n), 0);
        Bytes tail = {uint8_t(n), 0, uint8_t(n), 0};
        tail.insert(tail.end(), reserve.begin(), reserve.end());
        c = CabChecksum(tail.data(), uint32_t(tail.size()), c);
        EXPECT_EQ(c, ReferenceBlockChecksum(stored, uint16_t(n), uint16_t(n), reserve)) << n;
    }
}

class ProbeTest : public DecoderTest {
protected:
    // Probes the named file from offset start; returns the probe's result and
    // the position the handle stands at afterwards.
    int Probe(const std::string& name, int32_t start, CabInfo* info, int32_t* after) {
        // The probe reads from wherever the handle stands, so the seek to start must come before
        // it and must land exactly on start.
        int32_t handle = MemoryIo::Open(name.c_str(), cabCabinetOpenFlags, cabCabinetOpenMode);
        EXPECT_NE(handle, -1);
        EXPECT_EQ(MemoryIo::Seek(handle, start, 0), start);
        int result = CabDecoderProbe(decoder, handle, info);
        *after = MemoryIo::Seek(handle, 0, 1);
        MemoryIo::Close(handle);
        return result;
    }
};

TEST_F(ProbeTest, ReportsTheHeader) {
    CabinetSpec spec = OneFolderCabinet({{"a.txt", RandomBytes(1, 10)}, {"b.txt", RandomBytes(2, 5)}});
    spec.setId = 0xBEEF;
    spec.cabinetIndex = 3;
    spec.hasNext = true;
    spec.nextCabinet = "next.cab";
    spec.hasPrevious = true;
    spec.hasReserve = true;
    // Six reserve bytes, each of value 1.
    spec.cabinetReserve = Bytes(6, 1);
    Bytes cabinet = BuildCabinet(spec);
    // The probe reads wherever the handle stands: put the cabinet behind 10 bytes.
    // The file is sized once and the cabinet copied in: a grow-and-insert onto
    // the 10-byte vector makes GCC 12 at -O3 warn about the memmove it inlines.
    Bytes file(10 + cabinet.size(), 0xEE);
    std::copy(cabinet.begin(), cabinet.end(), file.begin() + 10);
    io.files["x.bin"] = file;

    CabInfo info = {};
    int32_t after = 0;
    EXPECT_EQ(Probe("x.bin", 10, &info, &after), 1);
    // 46 is the start offset 10 plus 36. The probe leaves the handle 36 bytes past where it began,
    // even though this cabinet carries a reserve area.
    EXPECT_EQ(after, 46);
    EXPECT_EQ(info.cabinetSize, int32_t(cabinet.size()));
    EXPECT_EQ(info.folderCount, 1);
    EXPECT_EQ(info.fileCount, 2);
    EXPECT_EQ(info.setId, 0xBEEF);
    EXPECT_EQ(info.cabinetIndex, 3);
    EXPECT_EQ(info.hasReserve, 1);
    EXPECT_EQ(info.hasPrevious, 1);
    // hasNext is expected to read 2, while hasPrevious and hasReserve read 1.
    EXPECT_EQ(info.hasNext, 2);
    EXPECT_EQ(error.failed, 0);
}

TEST_F(ProbeTest, FlagsAbsent) {
    io.files["x.cab"] = BuildCabinet(OneFolderCabinet({}));
    CabInfo info = {};
    int32_t after = 0;
    EXPECT_EQ(Probe("x.cab", 0, &info, &after), 1);
    EXPECT_EQ(info.hasReserve, 0);
    EXPECT_EQ(info.hasPrevious, 0);
    EXPECT_EQ(info.hasNext, 0);
}

TEST_F(ProbeTest, NotACabinetLeavesTheErrorAlone) {
    Bytes good = BuildCabinet(OneFolderCabinet({}));
    Bytes wrongSignature = good;
    // Only the fourth signature byte changes; length and every other field stay valid.
    wrongSignature[3] = 'G';
    struct Case {
        const char* label;
        Bytes bytes;
    } cases[] = {
        {"35 bytes", Bytes(good.begin(), good.begin() + 35)},
        {"empty", {}},
        {"another signature", wrongSignature},
    };
    for (const Case& c : cases) {
        io.files["x"] = c.bytes;
        // The error is preset to 77 and 78 so the checks can show that rejecting a non-cabinet
        // leaves code and detail untouched and failed at 0.
        error = {77, 78, 0};
        CabInfo info = {};
        int32_t after = 0;
        EXPECT_EQ(Probe("x", 0, &info, &after), 0) << c.label;
        EXPECT_EQ(error.code, 77) << c.label;
        EXPECT_EQ(error.detail, 78) << c.label;
        EXPECT_EQ(error.failed, 0) << c.label;
    }
}

TEST_F(ProbeTest, WrongVersionIsCode3WithTheWord) {
    CabinetSpec spec = OneFolderCabinet({});
    // The detail checked below must carry this word exactly.
    spec.versionWord = 0x0102;
    io.files["x.cab"] = BuildCabinet(spec);
    CabInfo info = {};
    int32_t after = 0;
    EXPECT_EQ(Probe("x.cab", 0, &info, &after), 0);
    EXPECT_EQ(error.code, CabErrVersion);
    EXPECT_EQ(error.detail, 0x0102);
    EXPECT_EQ(error.failed, 1);
}

TEST_F(DecoderTest, CreateThenDestroyOpensNothing) {
    CabDecoder* other = io.CreateDecoder(&error);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(CabDecoderDestroy(other), 1);
    // Creating and destroying a decoder alone must neither open nor read anything.
    EXPECT_EQ(io.Calls(IoCall::Open), 0u);
    EXPECT_EQ(io.Calls(IoCall::Read), 0u);
    EXPECT_EQ(error.failed, 0);
}

TEST(DecoderCreateTest, FailedAllocIsCode5AndLeavesNothing) {
    MemoryIo io;
    // Only the first allocation fails. Creation must then return null with code CabErrMemory,
    // reset the preset detail 9 to 0 and leave no block live.
    io.FailAt(IoCall::Alloc, 1);
    CabError error = {0, 9, 0};
    EXPECT_EQ(io.CreateDecoder(&error), nullptr);
    EXPECT_EQ(error.code, CabErrMemory);
    EXPECT_EQ(error.detail, 0);
    EXPECT_EQ(error.failed, 1);
    EXPECT_EQ(io.LiveBlocks(), 0u);
}

}  // namespace
