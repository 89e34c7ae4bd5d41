// Quantum folders through the whole decoder: a cabinet with two Quantum
// folders of one compression word (one context, reset between the folders),
// extracted with the window in memory and with the paged store, whose scratch
// file the decoder opens through the same callbacks as the cabinet.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cab_builder.h"
#include "cabdecode.h"
#include "quantum_reference.h"
#include "quantum_state.h"
#include "quantum_test_support.h"
#include "sample_data.h"

namespace {

// One file entry of the cabinet: the folder it lives in, its offset in that folder's unpacked
// data, and its size.
struct CabFile {
    std::string name;
    uint16_t folder;
    uint32_t offset;
    uint32_t size;
};

// One cabinet of Quantum folders (no reserve, no neighbours, no checksums).
Bytes BuildQuantumCabinet(const std::vector<RefStream>& folders, uint16_t compression,
                          const std::vector<CabFile>& files) {
    // Each stream becomes one folder, and each block keeps its compressed bytes and unpacked size
    // with no checksum. Every folder shares the one compression word.
    CabinetSpec spec;
    for (const RefStream& stream : folders) {
        CabFolderSpec folder;
        folder.compression = compression;
        for (size_t i = 0; i < stream.blocks.size(); i++) {
            CabBlockSpec block;
            block.stored = stream.blocks[i];
            block.unpackedSize = uint16_t(stream.blockSizes[i]);
            block.checksum = BlockChecksum::None;
            folder.blocks.push_back(block);
        }
        spec.folders.push_back(folder);
    }
    for (const CabFile& file : files) {
        CabFileSpec entry;
        entry.name = file.name;
        entry.fileSize = file.size;
        entry.folderOffset = file.offset;
        entry.folderIndex = file.folder;
        spec.files.push_back(entry);
    }
    return BuildCabinet(spec);
}

// Outputs are stored in TestIo under "out:" plus the file name. A close is answered 1 only when
// MemoryIo::Close returns 0, and every other notice is answered 0.
int32_t Notify(int32_t type, CabNotice* notice) {
    if (type == NoticeOpenOutput) return TestIo().OpenOutput(std::string("out:") + notice->text1);
    if (type == NoticeCloseOutput) return MemoryIo::Close(notice->handle) == 0 ? 1 : 0;
    return 0;
}

// operator[] gives an empty vector for a file that was never written, so a missing output fails
// the comparisons instead of throwing.
std::vector<uint8_t> OutputOf(const std::string& name) { return TestIo().files["out:" + name]; }

TEST(QuantumCabinet, TwoFoldersInMemoryAndPaged) {
    RefQuantumEncoder encoder(16);
    RefStream first = RandomStream(encoder, 31, 90000, 32768);
    // ResetFolder makes the encoder start the second folder afresh, which matches the decoder
    // resetting its one context between the folders.
    encoder.ResetFolder();
    RefStream second = GreedyStream(encoder, WordText(3, 120000));
    uint32_t firstSize = static_cast<uint32_t>(first.expected.size());
    // The second folder's data is split into two files, 0 to 50000 and 50000 to its end.
    std::vector<CabFile> files = {
        {"one.bin", 0, 0, firstSize},
        {"two.txt", 1, 0, 50000},
        {"three.txt", 1, 50000, 70000},
    };
    std::vector<uint8_t> cabinet = BuildQuantumCabinet({first, second}, CabQuantumWord(16), files);

    // The first pass keeps the window in memory. The second forces paging with only three page
    // buffers, so pages must be written out and read back.
    for (int paged = 0; paged < 2; paged++) {
        TestIo().Reset();
        // The live block count is taken after Reset, so the check at the end sees only what this
        // extraction leaked.
        size_t liveBefore = TestIo().Blocks().size();
        TestIo().files["q.cab"] = cabinet;
        if (paged) {
            ForcePaging(16);
            TestIo().heap.pageBufferLimit = 3;
        }
        CabError error{};
        CabDecoder* decoder = TestIo().CreateDecoder(&error);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(CabDecoderExtract(decoder, "q.cab", "", Notify, nullptr, nullptr), 1)
            << "code " << error.code << (paged ? " paged" : " in memory");
        EXPECT_EQ(quantumState.windowBuffer == nullptr, paged == 1);
        EXPECT_EQ(CabDecoderDestroy(decoder), 1);
        EXPECT_EQ(quantumState.currentContext, nullptr);

        EXPECT_TRUE(OutputOf("one.bin") == first.expected);
        EXPECT_TRUE(OutputOf("two.txt") ==
                    std::vector<uint8_t>(second.expected.begin(), second.expected.begin() + 50000));
        EXPECT_TRUE(OutputOf("three.txt") ==
                    std::vector<uint8_t>(second.expected.begin() + 50000, second.expected.end()));
        // Every handle must be closed by the end, the scratch file included.
        for (const HandleRecord& file : TestIo().Handles()) EXPECT_FALSE(file.open) << file.name;
        int32_t scratchHandle = -1;
        // The scratch file is found by its name among all handles ever opened. It exists only in
        // the paged pass.
        for (size_t i = 0; i < TestIo().Handles().size(); i++) {
            if (TestIo().Handles()[i].name == std::string("*\0\0\0\1\0", 6))
                scratchHandle = TestIo().Handles()[i].handle;
        }
        EXPECT_EQ(scratchHandle != -1, paged == 1);
        int scratchReads = 0;
        // In the in-memory pass scratchHandle stays -1, which matches no event, so the count is 0.
        for (const IoEvent& event : TestIo().Events())
            scratchReads += event.call == IoCall::Read && event.handle == scratchHandle;
        EXPECT_EQ(scratchReads > 0, paged == 1) << "pages went out and came back";
        EXPECT_EQ(TestIo().Blocks().size(), liveBefore);
    }
}

TEST(QuantumCabinet, DamagedQuantumBlockFailsTheExtraction) {
    RefQuantumEncoder encoder(12);
    RefStream stream = RandomStream(encoder, 41, 40000, 32768);
    // Cutting the second block leaves the decoder short of input partway through the folder.
    stream.blocks[1].resize(stream.blocks[1].size() / 2);  // the second block loses its tail
    std::vector<CabFile> files = {{"a.bin", 0, 0, static_cast<uint32_t>(stream.expected.size())}};
    TestIo().Reset();
    TestIo().files["q.cab"] = BuildQuantumCabinet({stream}, CabQuantumWord(12), files);
    CabError error{};
    CabDecoder* decoder = TestIo().CreateDecoder(&error);
    ASSERT_NE(decoder, nullptr);
    // The extraction fails with a decompression error. Destroying the decoder must still free the
    // Quantum context.
    EXPECT_EQ(CabDecoderExtract(decoder, "q.cab", "", Notify, nullptr, nullptr), 0);
    EXPECT_EQ(error.code, CabErrDecompress);
    EXPECT_EQ(CabDecoderDestroy(decoder), 1);
    EXPECT_EQ(quantumState.currentContext, nullptr);
}

}  // namespace
