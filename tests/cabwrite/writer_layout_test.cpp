// writer_layout_test.cpp: the writer's cabinets, field by field, read back
// with the tests' own parser (no decoder involved).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "cab_checksum.h"
#include "cab_parser.h"
#include "cab_writer.h"
#include "cabdecode.h"
#include "reference_checksum.h"
#include "writer_fixture.h"

namespace {

// A parse failure is recorded as a nonfatal expectation with the parser's problem text, and the
// partly filled cabinet is still returned, so the test goes on checking.
ParsedCabinet Parse(const std::vector<uint8_t>& bytes) {
    ParsedCabinet cab;
    std::string problem;
    EXPECT_TRUE(ParseCabinet(bytes, &cab, &problem)) << problem;
    return cab;
}

// The folder's uncompressed data, when its blocks are stored.
std::vector<uint8_t> StoredFolderData(const ParsedFolder& folder) {
    // Concatenates each block's stored bytes in order; this equals the folder's content only for
    // uncompressed folders, since for MSZIP folders those bytes are the packed data.
    std::vector<uint8_t> data;
    for (const ParsedBlock& block : folder.blocks) data.insert(data.end(), block.stored.begin(), block.stored.end());
    return data;
}

// Writes one 1000-byte text file into one stored folder and checks every header, folder, file and
// block field against the request.
TEST(WriterLayout, SingleStoredFileHeaderAndEntries) {
    CabWriteRequest request;
    request.folders = {{StoredMethod()}};
    request.files = {MakeFile("docs\\readme.txt", 0, 0x21)};
    request.setId = 0x1234;
    const std::vector<std::vector<uint8_t>> contents = {TextBytes(1, 1000)};
    WriteOutcome out = WriteToMemory(request, contents);
    ASSERT_EQ(out.result.status, CabWriteOk) << out.result.message;
    ASSERT_EQ(out.cabinets.size(), 1u);
    const std::vector<uint8_t>& bytes = out.cabinets[0].bytes;
    ParsedCabinet cab = Parse(bytes);

    EXPECT_EQ(cab.cabinetSize, bytes.size());
    // OR-ing the three reserved header fields checks that all of them are zero in one comparison.
    EXPECT_EQ(cab.reserved4 | cab.reserved12 | cab.reserved20, 0u);
    EXPECT_EQ(cab.version, 0x0103);
    EXPECT_EQ(cab.flags, 0);
    EXPECT_EQ(cab.setId, 0x1234);
    EXPECT_EQ(cab.cabinetIndex, 0);
    EXPECT_EQ(cab.folderEntriesOffset, 36u);  // no reserve, no names
    ASSERT_EQ(cab.folderCount, 1);
    ASSERT_EQ(cab.fileCount, 1);
    // Files follow the single 8-byte folder entry; the data offset then adds the file entry's 16
    // fixed bytes and the 16 bytes of the 15-character name with its NUL, 76 in all.
    EXPECT_EQ(cab.filesOffset, 36u + 8u);
    EXPECT_EQ(cab.folders[0].dataOffset, 36u + 8u + 16u + 16u);  // "docs\readme.txt" + NUL
    EXPECT_EQ(cab.folders[0].compression, CompressionNone);
    ASSERT_EQ(cab.folders[0].blockCount, 1);
    // The data area ends exactly at the end of the cabinet, so nothing is written after the last
    // block.
    EXPECT_EQ(cab.endOfData, bytes.size());

    const ParsedFile& file = cab.files[0];
    EXPECT_EQ(file.name, "docs\\readme.txt");
    EXPECT_EQ(file.size, 1000u);
    EXPECT_EQ(file.folderOffset, 0u);
    EXPECT_EQ(file.folderIndex, 0);
    EXPECT_EQ(file.date, request.files[0].date);
    EXPECT_EQ(file.time, request.files[0].time);
    EXPECT_EQ(file.attributes, 0x21);

    const ParsedBlock& block = cab.folders[0].blocks[0];
    // 1000 bytes fit in one block and stored blocks are not packed, so both sizes equal the
    // content length.
    EXPECT_EQ(block.packedSize, 1000);
    EXPECT_EQ(block.unpackedSize, 1000);
    EXPECT_EQ(block.stored, contents[0]);
    // The checksum is compared with the tests' own reference over the block's data, both sizes and
    // its reserve bytes, not with the writer's routine.
    EXPECT_EQ(block.checksum,
              ReferenceBlockChecksum(block.stored, block.packedSize, block.unpackedSize, block.reserve));
}

TEST(WriterLayout, ChecksumKnownValuesAndDecoderAgreement) {
    struct Case {
        const char* bytes;
        uint32_t length;
        uint32_t expected;
    } cases[] = {
        {"abc", 3, 0x00616263}, {"abcd", 4, 0x64636261}, {"abcde", 5, 0x64636204}, {"", 0, 0}, {"ab", 2, 0x6162},
    };
    // Whole 4-byte groups are read little-endian and XORed into the seed, and 1 to 3 leftover
    // bytes are packed with the earliest byte highest; for abcde, 0x64636261 XOR 0x65 gives
    // 0x64636204, and empty input returns the seed 0.
    for (const Case& c : cases) {
        EXPECT_EQ(CabWriteChecksum(reinterpret_cast<const uint8_t*>(c.bytes), c.length, 0), c.expected) << c.bytes;
    }
    const std::vector<uint8_t> data = RandomBytes(9, 64);
    // Every length from 0 to 64, covering every leftover count and several group counts, is
    // compared with the decoder's CabChecksum under two seeds.
    for (uint32_t length = 0; length <= data.size(); ++length) {
        for (uint32_t seed : {0u, 0xDEADBEEFu}) {
            EXPECT_EQ(CabWriteChecksum(data.data(), length, seed), CabChecksum(data.data(), length, seed))
                << "length " << length;
        }
    }
}

// One row of the block checksum test: the compression method, whether a 7-byte block reserve is
// requested, and whether checksums are written.
struct ChecksumCase {
    const char* label;
    CabMethodKind kind;
    bool reserve;
    bool withChecksums;
};

TEST(WriterLayout, BlockChecksumsCoverStoredBytesAndHeaderTail) {
    const ChecksumCase cases[] = {
        {"stored", CabMethodKind::Stored, false, true},
        {"mszip", CabMethodKind::Mszip, false, true},
        {"stored with block reserve", CabMethodKind::Stored, true, true},
        {"mszip with block reserve", CabMethodKind::Mszip, true, true},
        {"checksums off", CabMethodKind::Mszip, true, false},
    };
    for (const ChecksumCase& c : cases) {
        CabWriteRequest request;
        CabMethod method;
        method.kind = c.kind;
        request.folders = {{method}};
        request.files = {MakeFile("a.bin"), MakeFile("b.txt")};
        request.withChecksums = c.withChecksums;
        if (c.reserve) {
            request.reserve.present = true;
            request.reserve.blockReserveBytes = 7;
            request.reserve.fillByte = 0xA5;
        }
        // Two files of 50000 and 40001 bytes make 90001 bytes: two full 32768-byte blocks and a
        // last block of 24465 bytes.
        WriteOutcome out = WriteToMemory(request, {RandomBytes(2, 50000), TextBytes(3, 40001)});
        ASSERT_EQ(out.result.status, CabWriteOk) << c.label;
        ParsedCabinet cab = Parse(out.cabinets[0].bytes);
        ASSERT_EQ(cab.folders.size(), 1u);
        EXPECT_EQ(cab.folders[0].blocks.size(), 3u) << c.label;  // 90001 bytes
        for (const ParsedBlock& block : cab.folders[0].blocks) {
            // With checksums on, the stored value must cover the block's data, sizes and reserve
            // bytes; with them off the field stays zero.
            if (c.withChecksums) {
                EXPECT_EQ(block.checksum,
                          ReferenceBlockChecksum(block.stored, block.packedSize, block.unpackedSize, block.reserve))
                    << c.label;
            } else {
                EXPECT_EQ(block.checksum, 0u) << c.label;
            }
            // Reserve bytes hold only the fill byte in every block and are absent when no reserve
            // was requested.
            EXPECT_EQ(block.reserve, std::vector<uint8_t>(c.reserve ? 7 : 0, 0xA5)) << c.label;
        }
    }
}

// Two folders of different methods with every reserve size set show the reserve flag, the three
// size fields and each reserve area as requested.
TEST(WriterLayout, ReserveAreas) {
    CabWriteRequest request;
    request.folders = {{StoredMethod()}, {MszipMethod()}};
    request.files = {MakeFile("one", 0), MakeFile("two", 1)};
    request.reserve.present = true;
    request.reserve.cabinetReserve = {1, 2, 3, 4, 5, 6};
    request.reserve.folderReserveBytes = 3;
    request.reserve.blockReserveBytes = 2;
    request.reserve.fillByte = 0x5A;
    WriteOutcome out = WriteToMemory(request, {TextBytes(4, 100), TextBytes(5, 200)});
    ASSERT_EQ(out.result.status, CabWriteOk);
    ParsedCabinet cab = Parse(out.cabinets[0].bytes);
    EXPECT_EQ(cab.flags, FlagHasReserve);
    EXPECT_EQ(cab.cabinetReserveSize, 6);
    EXPECT_EQ(cab.folderReserveSize, 3);
    EXPECT_EQ(cab.blockReserveSize, 2);
    EXPECT_EQ(cab.cabinetReserve, request.reserve.cabinetReserve);
    // With the reserve flag the header grows by 4 bytes of reserve sizes and then the 6 cabinet
    // reserve bytes, so folder entries begin at 36 + 4 + 6 = 46.
    EXPECT_EQ(cab.folderEntriesOffset, 36u + 4u + 6u);
    ASSERT_EQ(cab.folders.size(), 2u);
    for (const ParsedFolder& folder : cab.folders) {
        // Folder reserve areas hold the fill byte.
        EXPECT_EQ(folder.reserve, std::vector<uint8_t>(3, 0x5A));
    }
    EXPECT_EQ(cab.folders[0].compression, CompressionNone);
    EXPECT_EQ(cab.folders[1].compression, CompressionMszip);

    // The flag alone, with every size 0, is a valid layout of its own.
    CabWriteRequest flagOnly = request;
    // Resetting the layout clears every size and the fill settings; setting only present keeps the
    // 4 size bytes in the header, hence folder entries at 40.
    flagOnly.reserve = CabReserveLayout();
    flagOnly.reserve.present = true;
    WriteOutcome plain = WriteToMemory(flagOnly, {TextBytes(4, 100), TextBytes(5, 200)});
    ASSERT_EQ(plain.result.status, CabWriteOk);
    ParsedCabinet flagCab = Parse(plain.cabinets[0].bytes);
    EXPECT_EQ(flagCab.flags, FlagHasReserve);
    EXPECT_EQ(flagCab.folderEntriesOffset, 40u);
}

// Five files in three folders check that entries keep request order, offsets run on within each
// folder, and only a folder's last block is short.
TEST(WriterLayout, FilesAndFoldersInOrder) {
    CabWriteRequest request;
    request.folders = {{StoredMethod()}, {MszipMethod()}, {StoredMethod()}};
    request.files = {MakeFile("a", 0), MakeFile("b", 0), MakeFile("sub\\c", 1), MakeFile("sub\\deeper\\d", 1),
                     MakeFile("e", 2)};
    const std::vector<std::vector<uint8_t>> contents = {TextBytes(1, 40000), TextBytes(2, 0), TextBytes(3, 70000),
                                                        TextBytes(4, 5), RandomBytes(5, 33000)};
    WriteOutcome out = WriteToMemory(request, contents);
    ASSERT_EQ(out.result.status, CabWriteOk);
    ParsedCabinet cab = Parse(out.cabinets[0].bytes);
    ASSERT_EQ(cab.folders.size(), 3u);
    ASSERT_EQ(cab.files.size(), 5u);
    const uint16_t folders[] = {0, 0, 1, 1, 2};
    // Offsets restart at 0 in each folder: b follows a's 40000 bytes, and d follows c's 70000
    // bytes in folder 1.
    const uint32_t offsets[] = {0, 40000, 0, 70000, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cab.files[i].name, request.files[i].name);
        EXPECT_EQ(cab.files[i].folderIndex, folders[i]) << i;
        EXPECT_EQ(cab.files[i].folderOffset, offsets[i]) << i;
        EXPECT_EQ(cab.files[i].size, contents[i].size()) << i;
    }
    // Blocks are full except each folder's last.
    const size_t blockCounts[] = {2, 3, 2};
    // Block counts follow from folder sizes in 32768-byte blocks: 40000 gives 2, 70005 gives 3,
    // 33000 gives 2.
    for (size_t f = 0; f < 3; ++f) {
        ASSERT_EQ(cab.folders[f].blocks.size(), blockCounts[f]) << f;
        for (size_t b = 0; b + 1 < cab.folders[f].blocks.size(); ++b) {
            EXPECT_EQ(cab.folders[f].blocks[b].unpackedSize, cabMaxBlockBytes);
        }
    }
    // Folder 0 holds a and the empty b, so its data is a's content alone; folder 1 is MSZIP and is
    // not compared this way.
    std::vector<uint8_t> folder0 = contents[0];
    EXPECT_EQ(StoredFolderData(cab.folders[0]), folder0);
    EXPECT_EQ(StoredFolderData(cab.folders[2]), contents[4]);
}

TEST(WriterLayout, FolderOfEmptyFilesGetsOnePaddingBlock) {
    for (CabMethod method : {StoredMethod(), MszipMethod()}) {
        CabWriteRequest request;
        request.folders = {{method}};
        request.files = {MakeFile("empty1"), MakeFile("empty2")};
        // Two empty contents make both files 0 bytes long, so the folder has no data of its own.
        WriteOutcome out = WriteToMemory(request, {{}, {}});
        ASSERT_EQ(out.result.status, CabWriteOk);
        ParsedCabinet cab = Parse(out.cabinets[0].bytes);
        ASSERT_EQ(cab.folders.size(), 1u);
        ASSERT_EQ(cab.folders[0].blocks.size(), 1u);
        EXPECT_EQ(cab.folders[0].blocks[0].unpackedSize, 1);  // never 0: that marks a split block
        // Both files start at offset 0, as neither adds bytes to the folder.
        EXPECT_EQ(cab.files[0].folderOffset, 0u);
        EXPECT_EQ(cab.files[1].folderOffset, 0u);
    }
}

// A default request with no folders and no files still yields one cabinet, a bare 36-byte header.
TEST(WriterLayout, NoFilesGivesAnEmptyCabinet) {
    WriteOutcome out = WriteToMemory(CabWriteRequest(), {});
    ASSERT_EQ(out.result.status, CabWriteOk);
    ASSERT_EQ(out.cabinets.size(), 1u);
    ParsedCabinet cab = Parse(out.cabinets[0].bytes);
    EXPECT_EQ(cab.folderCount, 0);
    EXPECT_EQ(cab.fileCount, 0);
    EXPECT_EQ(out.cabinets[0].bytes.size(), 36u);
}

// Inflates an MSZIP folder block by block with zlib, each block with the
// previous 32 KB as dictionary, as an independent check of the encoder.
std::vector<uint8_t> InflateMszipFolder(const ParsedFolder& folder) {
    std::vector<uint8_t> data;
    for (const ParsedBlock& block : folder.blocks) {
        EXPECT_GE(block.stored.size(), 2u);
        // Each MSZIP block begins with the two signature bytes CK before its Deflate data.
        EXPECT_EQ(block.stored[0], 'C');
        EXPECT_EQ(block.stored[1], 'K');
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        // Window bits of -15 select raw Deflate with a 32 KB window and no zlib header or trailer.
        EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
        if (!data.empty()) {
            // The dictionary is at most the last 32768 bytes, the Deflate window size; for the
            // first block none is set.
            const size_t from = data.size() > 32768 ? data.size() - 32768 : 0;
            EXPECT_EQ(inflateSetDictionary(&stream, data.data() + from, static_cast<uInt>(data.size() - from)), Z_OK);
        }
        // The output buffer is one block's maximum, so a block that inflates past 32768 bytes
        // fails the Z_STREAM_END check.
        std::vector<uint8_t> out(32768);
        stream.next_in = const_cast<Bytef*>(block.stored.data() + 2);
        stream.avail_in = static_cast<uInt>(block.stored.size() - 2);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);  // each block ends its Deflate stream
        // No input left after the stream ends means the block holds no bytes beyond its final
        // Deflate block.
        EXPECT_EQ(stream.avail_in, 0u);
        out.resize(out.size() - stream.avail_out);
        EXPECT_EQ(out.size(), block.unpackedSize);
        inflateEnd(&stream);
        data.insert(data.end(), out.begin(), out.end());
    }
    return data;
}

TEST(WriterLayout, MszipBlocksAreSelfEndingDeflateWithFolderHistory) {
    struct Case {
        const char* label;
        std::vector<uint8_t> content;
    };
    // Many-block text, incompressible data, a single byte, and a size of exactly two blocks with
    // no short last block.
    const Case cases[] = {
        {"text with far repeats", TextBytes(11, 200000)},
        {"incompressible", RandomBytes(12, 100000)},
        {"one byte", {0x42}},
        {"exactly two blocks", TextBytes(13, 65536)},
    };
    for (const Case& c : cases) {
        CabWriteRequest request;
        request.folders = {{MszipMethod()}};
        request.files = {MakeFile("f")};
        WriteOutcome out = WriteToMemory(request, {c.content});
        ASSERT_EQ(out.result.status, CabWriteOk) << c.label;
        ParsedCabinet cab = Parse(out.cabinets[0].bytes);
        ASSERT_EQ(cab.folders.size(), 1u);
        EXPECT_EQ(cab.folders[0].compression, CompressionMszip);
        for (const ParsedBlock& block : cab.folders[0].blocks) {
            EXPECT_LE(block.packedSize, 32768 + 12) << c.label;  // the decoder's input buffer
        }
        // All but the last block are full, so block boundaries depend only on the uncompressed
        // size.
        for (size_t b = 0; b + 1 < cab.folders[0].blocks.size(); ++b) {
            EXPECT_EQ(cab.folders[0].blocks[b].unpackedSize, cabMaxBlockBytes) << c.label;
        }
        EXPECT_EQ(InflateMszipFolder(cab.folders[0]), c.content) << c.label;
    }
}

TEST(WriterLayout, MszipUsesTheDictionary) {
    // The second block repeats the first block's second half twice. Its first
    // half can only be found in the dictionary; with it, the block shrinks to
    // almost nothing, without it, half of it would stay incompressible.
    std::vector<uint8_t> content = RandomBytes(21, 32768);
    const std::vector<uint8_t> secondHalf(content.begin() + 16384, content.end());
    // content is now 32768 random bytes followed by their last 16384 bytes twice, 65536 bytes in
    // all.
    content.insert(content.end(), secondHalf.begin(), secondHalf.end());
    content.insert(content.end(), secondHalf.begin(), secondHalf.end());
    CabWriteRequest request;
    request.folders = {{MszipMethod()}};
    request.files = {MakeFile("twice")};
    WriteOutcome out = WriteToMemory(request, {content});
    ASSERT_EQ(out.result.status, CabWriteOk);
    ParsedCabinet cab = Parse(out.cabinets[0].bytes);
    ASSERT_EQ(cab.folders[0].blocks.size(), 2u);
    // Under 1000 packed bytes for 32768 input shows both halves were coded as matches, the first
    // against the dictionary.
    EXPECT_LT(cab.folders[0].blocks[1].packedSize, 1000);
}

// Two writes of the same request over a 30000-byte limit must give the same number of cabinets
// with identical bytes, across MSZIP and stored folders.
TEST(WriterLayout, OutputIsReproducible) {
    CabWriteRequest request;
    request.folders = {{MszipMethod()}, {StoredMethod()}};
    request.files = {MakeFile("a", 0), MakeFile("b", 1)};
    request.maxCabinetBytes = 30000;
    const std::vector<std::vector<uint8_t>> contents = {TextBytes(31, 150000), RandomBytes(32, 70000)};
    WriteOutcome first = WriteToMemory(request, contents);
    WriteOutcome second = WriteToMemory(request, contents);
    ASSERT_EQ(first.result.status, CabWriteOk);
    ASSERT_EQ(first.cabinets.size(), second.cabinets.size());
    for (size_t i = 0; i < first.cabinets.size(); ++i) {
        EXPECT_EQ(first.cabinets[i].bytes, second.cabinets[i].bytes) << i;
    }
}

// Built through a constructor: a brace-initialised request ({}) inside the
// aggregate made GCC 12 at -O3 warn that its vectors may be used
// uninitialised when the case is copied into the table.
struct FailureCase {
    FailureCase(const char* labelText, std::vector<std::vector<uint8_t>> bytes, CabWriteStatus status)
        : label(labelText), contents(std::move(bytes)), expected(status) {}
    const char* label;
    CabWriteRequest request;
    std::vector<std::vector<uint8_t>> contents;
    CabWriteStatus expected;
};

TEST(WriterLayout, RefusedRequests) {
    std::vector<FailureCase> cases;
    {
        FailureCase c{"name of 256 characters", {{1}}, CabWriteBadRequest};
        c.request.folders = {{StoredMethod()}};
        c.request.files = {MakeFile(std::string(256, 'n'))};
        cases.push_back(c);
    }
    {
        FailureCase c{"empty name", {{1}}, CabWriteBadRequest};
        c.request.folders = {{StoredMethod()}};
        c.request.files = {MakeFile("")};
        cases.push_back(c);
    }
    {
        FailureCase c{"folder out of range", {{1}}, CabWriteBadRequest};
        c.request.folders = {{StoredMethod()}};
        c.request.files = {MakeFile("x", 1)};
        cases.push_back(c);
    }
    {
        // File folders must not go backwards: x uses folder 1 and the later file y uses folder 0.
        FailureCase c{"folders out of order", {{1}, {2}}, CabWriteBadRequest};
        c.request.folders = {{StoredMethod()}, {StoredMethod()}};
        c.request.files = {MakeFile("x", 1), MakeFile("y", 0)};
        cases.push_back(c);
    }
    {
        FailureCase c{"Quantum, refused while the build has no encoder", {{1}}, CabWriteBadRequest};
        CabMethod quantum;
        quantum.kind = CabMethodKind::Quantum;
        c.request.folders = {{quantum}};
        c.request.files = {MakeFile("x")};
        std::string error;
        // The expected status follows whether a Quantum compressor can be created, so the case
        // holds with or without one.
        if (CreateBlockCompressor(quantum, &error)) {
            c.expected = CabWriteOk;  // the encoder has landed
        }
        cases.push_back(c);
    }
    {
        FailureCase c{"set size below one block", {RandomBytes(1, 40000)}, CabWriteSetTooSmall};
        c.request.folders = {{StoredMethod()}};
        c.request.files = {MakeFile("x")};
        c.request.maxCabinetBytes = 3000;
        cases.push_back(c);
    }
    {
        FailureCase c{"set size below a header", {{1}}, CabWriteSetTooSmall};
        c.request.folders = {{StoredMethod()}};
        c.request.files = {MakeFile("x")};
        // The header's 36 bytes, the 8-byte folder entry and the 18-byte entry of x already need
        // 62 bytes, over the 40-byte limit.
        c.request.maxCabinetBytes = 40;
        cases.push_back(c);
    }
    {
        // Reserve sizes without the present flag are refused, not ignored.
        FailureCase c{"reserve sizes without the flag", {{1}}, CabWriteBadRequest};
        c.request.folders = {{StoredMethod()}};
        c.request.files = {MakeFile("x")};
        c.request.reserve.blockReserveBytes = 4;
        cases.push_back(c);
    }
    for (const FailureCase& c : cases) {
        WriteOutcome out = WriteToMemory(c.request, c.contents);
        EXPECT_EQ(out.result.status, c.expected) << c.label << ": " << out.result.message;
        // Every refused request must also explain itself in the message.
        if (c.expected != CabWriteOk) {
            EXPECT_FALSE(out.result.message.empty()) << c.label;
        }
    }
}

// A source whose every read fails, so WriteCabinets must report CabWriteReadFailed.
class FailingSource : public CabContentSource {
public:
    bool ReadContent(uint32_t, uint8_t*, uint32_t) override { return false; }
};

class FailingSink : public CabCabinetSink {
public:
    bool TakeCabinet(uint32_t, const std::string&, const std::vector<uint8_t>&) override { return false; }
};

TEST(WriterLayout, SourceAndSinkFailuresAreReported) {
    CabWriteRequest request;
    request.folders = {{StoredMethod()}};
    request.files = {MakeFile("x")};
    // Set by hand because WriteCabinets is called directly; a nonzero size makes the writer ask
    // the source for content.
    request.files[0].size = 10;
    FailingSource failingSource;
    CabMemorySink sink;
    EXPECT_EQ(WriteCabinets(request, &failingSource, &sink).status, CabWriteReadFailed);
    // A failed read leaves the sink without any cabinet.
    EXPECT_TRUE(sink.cabinets.empty());

    const std::vector<std::vector<uint8_t>> contents = {std::vector<uint8_t>(10, 1)};
    CabMemorySource source(&contents);
    FailingSink failingSink;
    EXPECT_EQ(WriteCabinets(request, &source, &failingSink).status, CabWriteSinkFailed);
}

TEST(WriterMethods, ParsingAndCompressionWords) {
    struct Case {
        const char* text;
        bool ok;
        uint16_t word;
    } cases[] = {
        {"none", true, 0x0000},       {"stored", true, 0x0000},     {"mszip", true, 0x0001}, {"quantum", true, 0x1502},
        {"quantum:10", true, 0x0A02}, {"quantum:21", true, 0x1502}, {"quantum:9", false, 0}, {"quantum:22", false, 0},
        {"quantum:", false, 0},       {"quantum:1x", false, 0},     {"lzx", false, 0},       {"", false, 0},
    };
    for (const Case& c : cases) {
        CabMethod method;
        std::string error;
        ASSERT_EQ(ParseCabMethod(c.text, &method, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(CabCompressionWord(method), c.word) << c.text;
            CabMethod again;
            // The name of each parsed method must parse back to the same compression word.
            EXPECT_TRUE(ParseCabMethod(CabMethodName(method), &again, &error));
            EXPECT_EQ(CabCompressionWord(again), c.word) << c.text;
        } else {
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(WriterMethods, SetMemberNames) {
    struct Case {
        const char* first;
        uint32_t index;
        const char* expected;
    } cases[] = {
        {"out.cab", 0, "out.cab"},  {"out.cab", 1, "out2.cab"}, {"out.cab", 9, "out10.cab"},    {"out", 1, "out2"},
        {"a.b.cab", 2, "a.b3.cab"}, {".cab", 1, ".cab2"},       {"dir.x/out", 1, "dir.x/out2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CabSetMemberName(c.first, c.index), c.expected) << c.first << " " << c.index;
    }
}

}  // namespace
