// The paged Quantum window store: forced by refusing the window allocation,
// with the scratch file in memory. It must produce exactly what the
// in-memory window produces, move whole pages at page-aligned offsets, and
// turn every I/O failure into QuantumDataError that holds until a reset.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quantum.h"
#include "quantum_reference.h"
#include "quantum_state.h"
#include "quantum_heap_fixture.h"
#include "memory_cab_io.h"
#include "quantum_test_support.h"

namespace {

class QuantumPaged : public QuantumHeapTest {
protected:
    void TearDown() override {
        QuantumHeapTest::TearDown();
        // Runs after the base teardown, so any test in this suite that leaves a scratch file
        // handle open fails even when the heap checks pass.
        for (const HandleRecord& file : TestIo().Handles()) EXPECT_FALSE(file.open) << "scratch file left open";
    }
};

// Counts page buffers by walking the MRU list from quantumState.paged.mruHead through next; with
// no limit set it equals pageCount.
int BufferCount() {
    int count = 0;
    for (PageBuffer* buffer = quantumState.paged.mruHead; buffer; buffer = buffer->next) count++;
    return count;
}

// Reads and writes of the scratch file: each must be one whole page at a
// page-aligned position.
struct Transfer {
    IoCall call;
    int64_t position;
    // Equality compares only the call and its position, so a recorded list can be matched against
    // a hand-worked sequence; sizes are checked separately by ExpectWholePageTransfers.
    bool operator==(const Transfer& other) const { return call == other.call && position == other.position; }
};

// Keeps only the Read and Write events, in the order they happened, dropping seeks, opens and all
// other calls.
std::vector<Transfer> Transfers() {
    std::vector<Transfer> transfers;
    for (const IoEvent& event : TestIo().Events()) {
        if (event.call == IoCall::Read || event.call == IoCall::Write)
            transfers.push_back(Transfer{event.call, event.position});
    }
    return transfers;
}

// Each Read or Write must move exactly 4096 bytes at a multiple of 4096, and the event just before
// it must be a Seek to that same position.
void ExpectWholePageTransfers() {
    for (size_t i = 0; i < TestIo().Events().size(); i++) {
        const IoEvent& event = TestIo().Events()[i];
        if (event.call != IoCall::Read && event.call != IoCall::Write) continue;
        EXPECT_EQ(event.count, 4096u);
        EXPECT_EQ(event.position % 4096, 0);
        // ASSERT rather than EXPECT because index i - 1 below is valid only for i > 0; a transfer
        // as the very first event has no seek before it.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(TestIo().Events()[i - 1].call, IoCall::Seek) << "every transfer follows its own seek";
        EXPECT_EQ(TestIo().Events()[i - 1].position, event.position);
    }
}

TEST_F(QuantumPaged, ScratchFileNameFlagsAndPageCounts) {
    // In the cases pageCount is the window size in 4096-byte pages, but never less than 3: 2^14
    // gives 4, 2^16 gives 16, 2^21 gives 512, while 2^10 through 2^13 all give 3.
    struct Case {
        int windowBits;
        std::vector<uint8_t> name;
        uint32_t pageCount;
    } cases[] = {
        {10, {0x2A, 0x00, 0x00, 0x04, 0x00, 0x00}, 3},  {11, {0x2A, 0x00, 0x00, 0x08, 0x00, 0x00}, 3},
        {13, {0x2A, 0x00, 0x00, 0x20, 0x00, 0x00}, 3},  {14, {0x2A, 0x00, 0x00, 0x40, 0x00, 0x00}, 4},
        {16, {0x2A, 0x00, 0x00, 0x00, 0x01, 0x00}, 16}, {21, {0x2A, 0x00, 0x00, 0x00, 0x20, 0x00}, 512},
    };
    for (const Case& c : cases) {
        TestIo().Reset();
        // ForcePaging refuses the window allocation for this size, so the session must fall back
        // to the paged store, which the null windowBuffer below confirms.
        ForcePaging(static_cast<uint32_t>(c.windowBits));
        QuantumSession session(c.windowBits);
        ASSERT_EQ(session.status, QuantumOk) << c.windowBits;
        EXPECT_EQ(quantumState.windowBuffer, nullptr);
        // Exactly one scratch file per session; it is the only handle because TestIo was reset at
        // the top of the loop.
        ASSERT_EQ(TestIo().Handles().size(), 1u);
        const HandleRecord& file = TestIo().Handles()[0];
        EXPECT_EQ(std::vector<uint8_t>(file.name.begin(), file.name.end()), c.name) << c.windowBits;
        // The flags and mode passed to open are the same for every window size.
        EXPECT_EQ(file.flags, 0x8102);
        EXPECT_EQ(file.mode, 0x180);
        EXPECT_EQ(quantumState.paged.pageCount, c.pageCount) << c.windowBits;
        EXPECT_EQ(BufferCount(), static_cast<int>(c.pageCount)) << "a full set of buffers";
        // The page table is a single heap block of exactly pageCount PageSlot entries, e.g. 512 *
        // sizeof(PageSlot) for a 2 MB window.
        EXPECT_EQ(TestIo().Blocks().count(quantumState.paged.pageTable), 1u);
        EXPECT_EQ(TestIo().Blocks().at(quantumState.paged.pageTable), c.pageCount * sizeof(PageSlot));
        // The session starts in page 0 before any output exists.
        EXPECT_EQ(quantumState.paged.currentPage->pageIndex, 0);
        EXPECT_EQ(session.Destroy(), QuantumOk);
        // Destroy must close the scratch file as well as free the store.
        EXPECT_FALSE(TestIo().Handles()[0].open);
        EXPECT_TRUE(TestIo().Handles()[0].bytes.empty()) << "nothing paged out yet";
    }
}

TEST_F(QuantumPaged, OutputIdenticalToTheInMemoryWindow) {
    // A nonzero buffers keeps the buffer count below the window's page count to force eviction;
    // blockBytes of 5000 and 30000 put block ends inside pages rather than on page boundaries.
    struct Case {
        int windowBits;
        int buffers;  // 0: a full set
        uint32_t outputBytes;
        uint32_t blockBytes;
    } cases[] = {
        {10, 0, 150000, 32768}, {11, 0, 150000, 5000},   {12, 0, 100000, 32768},
        {14, 3, 150000, 32768}, {16, 3, 500000, 32768},  {16, 0, 300000, 30000},
        {17, 5, 500000, 32768}, {21, 3, 2600000, 32768}, {21, 0, 2300000, 32768},
    };
    for (const Case& c : cases) {
        // The seed depends on windowBits, so each case decodes a different stream.
        RefQuantumEncoder encoder(c.windowBits);
        RefStream stream =
            RandomStream(encoder, 77u + static_cast<uint32_t>(c.windowBits), c.outputBytes, c.blockBytes);
        // A second folder after a reset.
        encoder.ResetFolder();
        // Both runs decode this second folder after QuantumReset, so the reset path of the paged
        // store is compared as well.
        RefStream second = RandomStream(encoder, 78u, 70000, 32768);

        // The baseline run has no ForcePaging, so the window allocation succeeds, as asserted
        // below, and its output is what the paged run must reproduce.
        std::vector<uint8_t> inMemory;
        {
            TestIo().Reset();
            QuantumSession session(c.windowBits);
            ASSERT_EQ(session.status, QuantumOk);
            ASSERT_NE(quantumState.windowBuffer, nullptr);
            ASSERT_EQ(session.Stream(stream, inMemory), QuantumOk);
            ASSERT_EQ(QuantumReset(session.handle), QuantumOk);
            ASSERT_EQ(session.Stream(second, inMemory), QuantumOk);
        }
        TestIo().Reset();
        ForcePaging(static_cast<uint32_t>(c.windowBits));
        // Buffers are limited only when a case gives a count; 0 leaves a full set.
        if (c.buffers) TestIo().heap.pageBufferLimit = int32_t(c.buffers + 1) - 1;
        QuantumSession session(c.windowBits);
        ASSERT_EQ(session.status, QuantumOk);
        ASSERT_EQ(quantumState.windowBuffer, nullptr);
        if (c.buffers) {
            EXPECT_EQ(BufferCount(), c.buffers);
        }
        std::vector<uint8_t> paged;
        ASSERT_EQ(session.Stream(stream, paged), QuantumOk) << c.windowBits << "/" << c.buffers;
        ASSERT_EQ(QuantumReset(session.handle), QuantumOk);
        ASSERT_EQ(session.Stream(second, paged), QuantumOk) << c.windowBits << "/" << c.buffers;
        // Checked against both the in-memory decoder and the encoder's own bytes, so a fault
        // shared by the two decoders still shows.
        EXPECT_TRUE(paged == inMemory) << c.windowBits << "/" << c.buffers;
        std::vector<uint8_t> expected = stream.expected;
        expected.insert(expected.end(), second.expected.begin(), second.expected.end());
        EXPECT_TRUE(paged == expected) << c.windowBits << "/" << c.buffers;
        ExpectWholePageTransfers();
        // Pages in the window proper: 2^16 / 4096 = 16 and 2^21 / 4096 = 512, but 0 for 2^10 and
        // 2^11, where integer division rounds down.
        uint32_t windowPages = (1u << c.windowBits) / 4096;
        // With fewer buffers than window pages, evicted pages must come back from the file, e.g.
        // 16 pages through 3 buffers.
        if (c.buffers && windowPages > static_cast<uint32_t>(c.buffers)) {
            EXPECT_GT(TestIo().CountEvents(IoCall::Read), 0) << "pages were read back";
        }
        if (!c.buffers || windowPages <= 1) {
            EXPECT_EQ(TestIo().CountEvents(IoCall::Write), 0) << "a full set never pages out";
        }
    }
}

// Pages 0-6 of a 64 KB window through 3 buffers, the transfers worked out by
// hand. Entering page 3 and 4 writes pages 0 and 1. A match from page 0
// evicts page 2 (written) and reads page 0. Entering page 5 writes page 3.
// A match from page 1 evicts page 4 (written) and reads page 1. Entering
// page 6 evicts page 0, which is clean since it was read: nothing written.
TEST_F(QuantumPaged, DirtyPagesWrittenCleanPagesDropped) {
    RefQuantumEncoder encoder(16);
    std::mt19937 rng(5);
    auto literalsTo = [&](uint32_t position) {
        while (encoder.produced() < position) encoder.Literal(static_cast<uint8_t>(rng()));
    };
    // 16484 = 4 * 4096 + 100, so the first match starts 100 bytes into page 4, with pages 0 to 4
    // already entered.
    literalsTo(16484);
    // Distance 16474 from position 16484 puts the source at position 10.
    encoder.Match(100, 16484 - 10);  // from position 10, page 0
    // 20490 = 5 * 4096 + 10; distance 16389 reaches back to 4101 = 4096 + 5.
    literalsTo(20490);
    encoder.Match(50, 20490 - 4101);  // from position 4101, page 1
    // 24586 = 6 * 4096 + 10: output enters page 6 and ends there.
    literalsTo(24586);
    // Taken before EndBlock, which resets the block output count.
    uint32_t size = encoder.blockOutputSoFar();
    std::vector<uint8_t> block = encoder.EndBlock();

    ForcePaging(16);
    // 3 buffers for the 16 pages of a 64 KB window.
    TestIo().heap.pageBufferLimit = 3;
    QuantumSession session(16);
    ASSERT_EQ(session.status, QuantumOk);
    std::vector<uint8_t> output;
    ASSERT_EQ(session.Block(block, size, output), QuantumOk);
    EXPECT_TRUE(output == encoder.output());
    std::vector<Transfer> want = {{IoCall::Write, 0},  {IoCall::Write, 4096},  {IoCall::Write, 8192},
                                  {IoCall::Read, 0},   {IoCall::Write, 12288}, {IoCall::Write, 16384},
                                  {IoCall::Read, 4096}};
    EXPECT_EQ(Transfers(), want);
    ExpectWholePageTransfers();
    // The pages on file hold the window bytes at their own offsets.
    const std::vector<uint8_t>& file = TestIo().Handles()[0].bytes;
    // Pages 0 to 4 were each written once, so the file grows to exactly 5 pages.
    ASSERT_EQ(file.size(), 5u * 4096u);
    // In the first folder the window position equals the output offset, so the file must hold the
    // first 20480 output bytes.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), encoder.output().begin()));
}

// With 3 buffers, a match whose source crosses from page 2 into page 3 and
// whose output then runs off the end of page 10 holds pages 10, 2 and 3 when
// page 11 is needed: the finished page 10 must be the one given up.
TEST_F(QuantumPaged, MatchCrossingTwoBoundariesWithThreeBuffers) {
    RefQuantumEncoder encoder(16);
    std::mt19937 rng(9);
    RefStream stream;
    auto endBlock = [&] {
        stream.blocks.push_back(encoder.EndBlock());
        stream.blockSizes.push_back(encoder.lastBlockOutput());
    };
    // Literals up to 44960 = 10 * 4096 + 4000, closing a block at every 32768 output bytes.
    while (encoder.produced() < 10 * 4096 + 4000) {
        encoder.Literal(static_cast<uint8_t>(rng()));
        if (encoder.blockOutputSoFar() == 32768) endBlock();
    }
    // Source 2 * 4096 + 4050: 46 bytes of page 2, then page 3; output: 96
    // bytes left in page 10, then page 11.
    encoder.Match(200, (10 * 4096 + 4000) - (2 * 4096 + 4050));
    // Ten more literals end at 45170, still in page 11, which starts at 45056.
    for (int i = 0; i < 10; i++) encoder.Literal(static_cast<uint8_t>(rng()));
    endBlock();

    ForcePaging(16);
    TestIo().heap.pageBufferLimit = 3;
    QuantumSession session(16);
    ASSERT_EQ(session.status, QuantumOk);
    // A limit of 3 yields exactly 3 buffers.
    ASSERT_EQ(BufferCount(), 3);
    std::vector<uint8_t> output;
    EXPECT_EQ(session.Stream(stream, output), QuantumOk);
    EXPECT_TRUE(output == encoder.output());
    // After the crossing, decoding ends in page 11.
    EXPECT_EQ(quantumState.paged.currentPage->pageIndex, 11);
}

TEST_F(QuantumPaged, TooFewBuffersOrNoTable) {
    // failPageBuffer is the page buffer allocation that fails; a limit of one less allows that
    // many buffers. The cases show that 3 buffers are accepted and 2 are refused for 2^21, 2^16
    // and 2^12 windows alike.
    struct Case {
        int windowBits;
        int failPageBuffer;
        bool failTable;
        int want;
        int buffers;
    } cases[] = {
        {21, 3, false, QuantumNoMemory, 0}, {21, 4, false, QuantumOk, 3},       {21, 1, false, QuantumNoMemory, 0},
        {16, 4, false, QuantumOk, 3},       {12, 3, false, QuantumNoMemory, 0}, {21, 0, true, QuantumNoMemory, 0},
    };
    for (const Case& c : cases) {
        TestIo().Reset();
        ForcePaging(static_cast<uint32_t>(c.windowBits));
        TestIo().heap.pageBufferLimit = int32_t(c.failPageBuffer) - 1;
        if (c.failTable) TestIo().FailAt(IoCall::Alloc, 3);  // context, window, table
        QuantumSession session(c.windowBits);
        EXPECT_EQ(session.status, c.want) << c.windowBits << "/" << c.failPageBuffer;
        // Every case, failing or not, has opened the scratch file, so the failure paths must also
        // close it.
        ASSERT_EQ(TestIo().Handles().size(), 1u);
        if (c.want == QuantumOk) {
            EXPECT_EQ(BufferCount(), c.buffers);
            RefQuantumEncoder encoder(c.windowBits);
            RefStream stream = RandomStream(encoder, 11, 200000, 32768);
            std::vector<uint8_t> output;
            EXPECT_EQ(session.Stream(stream, output), QuantumOk);
            EXPECT_TRUE(output == stream.expected);
        } else {
            EXPECT_FALSE(TestIo().Handles()[0].open) << "scratch file closed";
            // Every block allocated during the failed create is freed again, back to the count the
            // fixture recorded in liveBefore.
            EXPECT_EQ(TestIo().Blocks().size(), liveBefore);
        }
    }
}

// Every kind of I/O failure, at several call counts: the block where it
// happens fails, every later block fails without touching the store, and a
// reset brings the store back.
TEST_F(QuantumPaged, IoFailuresHoldUntilReset) {
    RefQuantumEncoder encoder(16);
    RefStream stream = RandomStream(encoder, 21, 400000, 32768);
    encoder.ResetFolder();
    RefStream after = RandomStream(encoder, 22, 100000, 32768);

    // A clean run counts the calls.
    ForcePaging(16);
    TestIo().heap.pageBufferLimit = 3;
    // The Seek, Read and Write counts of a fault-free run give the call numbers at which faults
    // are injected below.
    std::map<IoCall, uint32_t> clean;
    {
        QuantumSession session(16);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> output;
        ASSERT_EQ(session.Stream(stream, output), QuantumOk);
        for (IoCall call : {IoCall::Seek, IoCall::Read, IoCall::Write}) clean[call] = TestIo().Calls(call);
    }
    // With more than ten reads and writes, calls 1, 2, the middle one and the last one are four
    // distinct points in the run.
    ASSERT_GT(clean[IoCall::Read], 10u);
    ASSERT_GT(clean[IoCall::Write], 10u);

    for (IoCall op : {IoCall::Seek, IoCall::Read, IoCall::Write}) {
        for (IoFault kind : {IoFault::Short, IoFault::Fail}) {
            for (uint32_t call : {1u, 2u, clean[op] / 2, clean[op]}) {
                TestIo().Reset();
                ForcePaging(16);
                TestIo().heap.pageBufferLimit = 3;
                // Each op fails at the chosen call, either short or outright.
                TestIo().FailAt(op, call, kind);
                QuantumSession session(16);
                ASSERT_EQ(session.status, QuantumOk);
                std::vector<uint8_t> block;
                // Starting at blocks.size() means no block has failed yet.
                size_t failedAt = stream.blocks.size();
                for (size_t i = 0; i < stream.blocks.size(); i++) {
                    size_t eventsBefore = TestIo().Events().size();
                    int status = session.Block(stream.blocks[i], stream.blockSizes[i], block);
                    // Any block after the failing one must report QuantumDataError without
                    // producing a single I/O event.
                    if (failedAt < i) {
                        EXPECT_EQ(status, QuantumDataError);
                        EXPECT_EQ(TestIo().Events().size(), eventsBefore) << "store untouched after failure";
                    } else if (status != QuantumOk) {
                        EXPECT_EQ(status, QuantumDataError);
                        // The block that fails sets storeFailed, which every later block checks.
                        EXPECT_TRUE(quantumState.storeFailed);
                        failedAt = i;
                    }
                }
                EXPECT_LT(failedAt, stream.blocks.size())
                    << IoCallName(op) << "/" << (kind == IoFault::Short ? "short" : "fail") << "/" << call;
                // Reset must clear storeFailed, and a fresh folder must then decode correctly.
                ASSERT_EQ(QuantumReset(session.handle), QuantumOk);
                EXPECT_FALSE(quantumState.storeFailed);
                std::vector<uint8_t> output;
                EXPECT_EQ(session.Stream(after, output), QuantumOk)
                    << IoCallName(op) << "/" << (kind == IoFault::Short ? "short" : "fail") << "/" << call;
                EXPECT_TRUE(output == after.expected);
            }
        }
    }
}

TEST_F(QuantumPaged, MatchIntoAPageNeverWrittenFails) {
    RefQuantumEncoder encoder(16);
    for (int i = 0; i < 10; i++) encoder.Literal(static_cast<uint8_t>('a' + i));
    encoder.Match(5, 20000);  // window position 45546: page 11, never written
    // The block outputs 15 bytes: 10 literals and a 5-byte match.
    std::vector<uint8_t> block = encoder.EndBlock();
    RefQuantumEncoder plain(16);
    // A separate encoder, so this is a fresh folder from position 0, decoded after the reset.
    RefStream good = RandomStream(plain, 4, 40000, 32768);

    ForcePaging(16);
    QuantumSession session(16);
    ASSERT_EQ(session.status, QuantumOk);
    std::vector<uint8_t> output;
    EXPECT_EQ(session.Block(block, 15, output), QuantumDataError);
    EXPECT_TRUE(quantumState.storeFailed);
    // The page was never written, so the store fails without reading the file.
    EXPECT_EQ(TestIo().CountEvents(IoCall::Read), 0);
    // storeFailed holds: a sound block fails too, without decoding.
    EXPECT_EQ(session.Block(good.blocks[0], good.blockSizes[0], output), QuantumDataError);
    // The rejected sound block leaves windowPos at 15, where the failed block left it.
    EXPECT_EQ(quantumState.windowPos, 15u);
    ASSERT_EQ(QuantumReset(session.handle), QuantumOk);
    output.clear();
    EXPECT_EQ(session.Stream(good, output), QuantumOk);
    EXPECT_TRUE(output == good.expected);
}

// After a reset the pages of the previous folder are forgotten, whether they
// were on file or still in a buffer: the scratch file is never read for
// them.
TEST_F(QuantumPaged, PreviousFolderPagesAreNeverReadBack) {
    struct Case {
        uint32_t sourcePage;
    } cases[] = {{3}, {6}, {7}};
    for (const Case& c : cases) {
        RefQuantumEncoder encoder(16);
        // 8 * 4096 + 100 = 32868 output bytes, one full 32768-byte block and a 100-byte block,
        // reaching into page 8.
        RefStream first = RandomStream(encoder, 8, 8 * 4096 + 100, 32768);  // pages 0-8
        encoder.ResetFolder();
        for (int i = 0; i < 10; i++) encoder.Literal(static_cast<uint8_t>(i));
        // For page 3: 10 + 65536 - 12293 = 53253; from position 10 this wraps to 10 - 53253 +
        // 65536 = 12293 = 3 * 4096 + 5.
        uint32_t distance = 10 + 65536 - (c.sourcePage * 4096 + 5);
        encoder.Match(5, distance);
        std::vector<uint8_t> reach = encoder.EndBlock();

        TestIo().Reset();
        ForcePaging(16);
        TestIo().heap.pageBufferLimit = 3;
        QuantumSession session(16);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> output;
        ASSERT_EQ(session.Stream(first, output), QuantumOk);
        // The first folder must have paged out, so that pages on file are covered.
        ASSERT_GT(TestIo().CountEvents(IoCall::Write), 0);
        ASSERT_EQ(QuantumReset(session.handle), QuantumOk);
        int readsBefore = TestIo().CountEvents(IoCall::Read);
        // The new folder has written only 10 bytes, so a source in page 3, 6 or 7 is a data error.
        EXPECT_EQ(session.Block(reach, 15, output), QuantumDataError) << c.sourcePage;
        EXPECT_EQ(TestIo().CountEvents(IoCall::Read), readsBefore) << c.sourcePage;
    }
}

TEST_F(QuantumPaged, ScratchOpenRefusedOrCallbacksMissing) {
    ForcePaging(16);
    // Every Open from the first call on fails; create reports QuantumNoMemory and must free all it
    // allocated.
    TestIo().FailFrom(IoCall::Open, 1);
    QuantumSession refused(16);
    EXPECT_EQ(refused.status, QuantumNoMemory);
    EXPECT_EQ(TestIo().Blocks().size(), liveBefore);

    // Open alone is not enough to page: without seek the store is refused
    // before anything is opened.
    TestIo().Reset();
    ForcePaging(16);
    QuantumContext* handle = nullptr;
    uint32_t maxBlockSize = 0;
    uint32_t inputBufferSize = 0;
    QuantumConfig config{16};
    // The callbacks are passed directly, with nullptr as the last one.
    EXPECT_EQ(QuantumCreate(&maxBlockSize, &config, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &handle,
                            MemoryIo::Open, MemoryIo::Read, MemoryIo::Write, MemoryIo::Close, nullptr),
              QuantumNoMemory);
    // The store is refused before any open is attempted.
    EXPECT_EQ(TestIo().CountEvents(IoCall::Open), 0);
    EXPECT_EQ(TestIo().Blocks().size(), liveBefore);
}

}  // namespace
