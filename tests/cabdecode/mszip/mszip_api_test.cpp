// mszip_api_test.cpp: contexts, sizes, the signature and the checks that
// come before any decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "deflate_writer.h"
#include "mszip_harness.h"

namespace {

class MszipApiTest : public ::testing::Test {
protected:
    void SetUp() override { MszipIo().Reset(); }
    // After each test, every block taken from the shared heap must have been freed and no misuse
    // recorded. The streamed message is evaluated only when the expectation fails, so front() is
    // never reached on an empty list.
    void TearDown() override {
        EXPECT_EQ(MszipIo().LiveBlocks(), 0u) << "blocks leaked";
        EXPECT_TRUE(MszipIo().Misuse().empty()) << MszipIo().Misuse().front();
        MszipIo().Reset();
    }
};

// A final stored block with the given bytes, as one MSZIP block.
Bytes StoredBlock(const Bytes& data) {
    BitWriter writer;
    PutStoredBlock(writer, true, data);
    return writer.MszipBlock();
}

// With null callbacks and a null context pointer, MszipCreate only writes back sizes. The block
// size is clamped into 1..32768, with 0 taken as 32768, and the input buffer size is always 12
// more: 1 gives 13, 1000 gives 1012.
TEST_F(MszipApiTest, SizeQueryClampsAndAllocatesNothing) {
    struct Case {
        uint32_t requested;
        uint32_t maxBlockSize;
        uint32_t inputBufferSize;
    };
    const Case cases[] = {
        {0, 32768, 32780},      // 0 means the largest block
        {32768, 32768, 32780},  //
        {32769, 32768, 32780},  // above the largest block
        {1, 1, 13},             //
        {1000, 1000, 1012},     //
    };
    for (const Case& c : cases) {
        uint32_t maxBlockSize = c.requested;
        uint32_t inputBufferSize = 0;
        EXPECT_EQ(MszipCreate(&maxBlockSize, nullptr, nullptr, &inputBufferSize, nullptr), MszipOk);
        EXPECT_EQ(maxBlockSize, c.maxBlockSize) << "requested " << c.requested;
        EXPECT_EQ(inputBufferSize, c.inputBufferSize) << "requested " << c.requested;
    }
}

TEST_F(MszipApiTest, CreateReportsEachFailedAllocationAndLeaksNothing) {
    // Creation makes two allocations, the context and its state, so failing the first and then the
    // second covers each path out of MszipCreate.
    for (int failAt = 1; failAt <= 2; failAt++) {
        MszipIo().Reset();
        MszipIo().FailAt(IoCall::Alloc, uint32_t(failAt));
        uint32_t maxBlockSize = 0;
        uint32_t inputBufferSize = 0;
        // A non-null value the test can recognise, so the check below proves that failure writes
        // nullptr rather than leaving the pointer alone.
        MszipContext* context = reinterpret_cast<MszipContext*>(&maxBlockSize);  // must be overwritten
        EXPECT_EQ(MszipCreate(&maxBlockSize, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &context),
                  MszipNoMemory);
        EXPECT_EQ(context, nullptr);
        // Every allocation that succeeded before the failing one must be freed again. With failAt
        // 2 there are 2 Alloc calls and 1 free.
        EXPECT_EQ(MszipIo().Frees(), MszipIo().Calls(IoCall::Alloc) - 1) << "failing allocation " << failAt;
    }
}

TEST_F(MszipApiTest, NoAllocationWhileDecoding) {
    MszipDecoder decoder;
    ASSERT_EQ(MszipIo().Calls(IoCall::Alloc), 2u);  // the context and its state
    Bytes folder = MixedBytes(7, 5 * windowBytes);
    Bytes output;
    // Five windows of data give several blocks, so the count below covers decoding across blocks,
    // not only within one.
    for (const Bytes& block : ZlibMszipFolder(folder)) ASSERT_EQ(decoder.Decode(block, &output), MszipOk);
    EXPECT_EQ(MszipIo().Calls(IoCall::Alloc), 2u);
}

TEST_F(MszipApiTest, InputSizeLimitFollowsMaxBlockSize) {
    struct Case {
        uint32_t maxBlockSize;
        uint32_t inputSize;
        int status;
    };
    // The stored block is valid, so anything but the size check passes.
    const Case cases[] = {
        {32768, 32780, MszipOk},
        {32768, 32781, MszipInputTooBig},
        {1000, 1012, MszipOk},
        {1000, 1013, MszipInputTooBig},
    };
    for (const Case& c : cases) {
        MszipDecoder decoder(c.maxBlockSize);
        // "CK", 1 header byte, LEN and NLEN (4 bytes): 7 bytes of overhead.
        Bytes block = StoredBlock(Bytes(c.inputSize - 7, 'x'));
        ASSERT_EQ(block.size(), c.inputSize);
        Bytes output;
        EXPECT_EQ(decoder.Decode(block, &output), c.status) << c.maxBlockSize << " / " << c.inputSize;
        if (c.status == MszipOk) {
            // When the stored data is longer than the block size, only maxBlockSize bytes are
            // expected. With a limit of 1000, the 1012-byte block holds 1005 bytes and yields
            // 1000.
            EXPECT_EQ(output.size(), std::min(c.maxBlockSize, c.inputSize - 7));
        }
    }
}

TEST_F(MszipApiTest, HandleWithoutSignatureIsRefused) {
    MszipDecoder decoder;
    uint8_t window[32] = {};
    uint32_t outputSize = sizeof window;
    // 0x03 sets the final bit and type 1 (fixed). The zero bits after it are the fixed code of end
    // of block, so the block is valid and only the context check can refuse it.
    const uint8_t block[] = {'C', 'K', 0x03, 0x00};
    EXPECT_EQ(MszipDecompress(nullptr, block, sizeof block, window, &outputSize), MszipBadContext);
    EXPECT_EQ(MszipReset(nullptr), MszipBadContext);
    EXPECT_EQ(MszipDestroy(nullptr), MszipBadContext);

    // The same context with one signature byte changed.
    MszipContext* context = decoder.context;
    char* signature = reinterpret_cast<char*>(context);
    // The context begins with the four signature bytes, which this test edits in place.
    ASSERT_EQ(memcmp(signature, "MDIC", 4), 0);
    signature[3] = 'X';
    EXPECT_EQ(MszipDecompress(context, block, sizeof block, window, &outputSize), MszipBadContext);
    EXPECT_EQ(MszipReset(context), MszipBadContext);
    EXPECT_EQ(MszipDestroy(context), MszipBadContext);
    // Restoring the byte makes the context accepted again, so the refusals above came from the
    // signature alone. The decoder's destructor then destroys it normally.
    signature[3] = 'C';
    EXPECT_EQ(MszipReset(context), MszipOk);
}

TEST_F(MszipApiTest, DestroyZeroesSignatureAndFreesStateThenContext) {
    // Freed blocks are kept rather than released, so reading the context after destroy stays
    // within memory the heap still owns.
    MszipIo().heap.keepFreed = true;
    uint32_t maxBlockSize = 0;
    uint32_t inputBufferSize = 0;
    MszipContext* context = nullptr;
    ASSERT_EQ(MszipCreate(&maxBlockSize, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &context), MszipOk);
    ASSERT_EQ(MszipIo().Calls(IoCall::Alloc), 2u);
    ASSERT_EQ(MszipDestroy(context), MszipOk);
    ASSERT_EQ(MszipIo().Frees(), 2u);
    ASSERT_EQ(MszipIo().Freed().size(), 2u);
    EXPECT_EQ(MszipIo().Freed()[1], static_cast<void*>(context));  // the context goes last
    const uint8_t zeros[4] = {};
    // Destroy clears the signature before the free, which is what makes the second destroy and the
    // reset below refuse the context.
    EXPECT_EQ(memcmp(context, zeros, 4), 0);
    // The freed block is still ours (keepFreed): a second destroy is refused.
    EXPECT_EQ(MszipDestroy(context), MszipBadContext);
    EXPECT_EQ(MszipReset(context), MszipBadContext);
    EXPECT_EQ(MszipIo().Frees(), 2u);
}

TEST_F(MszipApiTest, BlockMustBeginWithCK) {
    Bytes valid = StoredBlock({'h', 'i'});
    Bytes swapped = valid;
    std::swap(swapped[0], swapped[1]);
    Bytes lowercase = valid;
    lowercase[0] = 'c';
    const struct {
        const char* name;
        Bytes block;
    } cases[] = {
        {"empty", {}},   {"one byte", {'C'}}, {"CK and nothing behind it", {'C', 'K'}},
        {"KC", swapped}, {"cK", lowercase},   {"no marker", Bytes(valid.begin() + 2, valid.end())},
    };
    for (const auto& c : cases) {
        MszipDecoder decoder;
        // A null output is allowed because Decode writes output only on MszipOk.
        EXPECT_EQ(decoder.Decode(c.block, nullptr), MszipDataError) << c.name;
    }
    MszipDecoder decoder;
    Bytes output;
    ASSERT_EQ(decoder.Decode(valid, &output), MszipOk);
    EXPECT_EQ(output, Bytes({'h', 'i'}));
}

TEST_F(MszipApiTest, ContextStaysUsableAfterFailure) {
    MszipDecoder decoder;
    Bytes folder = WordText(3, 3 * windowBytes);
    std::vector<Bytes> blocks = ZlibMszipFolder(folder);
    Bytes output;
    ASSERT_EQ(decoder.Decode(blocks[0], &output), MszipOk);
    Bytes broken = blocks[1];
    // Byte 2 is the first Deflate byte after "CK". Its bits 1 and 2 hold the block type, so
    // setting both gives the reserved type 3.
    broken[2] |= 0x06;  // block type 3
    EXPECT_EQ(decoder.Decode(broken, &output), MszipDataError);
    // After the failure and a reset, the whole folder must decode again from block 0, with no
    // state left over from the broken block.
    EXPECT_EQ(MszipReset(decoder.context), MszipOk);
    // A fresh folder decodes, from its first block on.
    Bytes again;
    for (const Bytes& block : blocks) {
        ASSERT_EQ(decoder.Decode(block, &output), MszipOk);
        again.insert(again.end(), output.begin(), output.end());
    }
    EXPECT_EQ(again, folder);
}

}  // namespace
