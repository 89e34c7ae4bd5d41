// mszip_roundtrip_test.cpp: folders of several MB compressed by zlib into
// MSZIP blocks decode to their data, block by block as zlib's own inflate
// decodes them; damaged blocks never make the decoder leave its buffers,
// and whatever zlib accepts, the decoder decodes the same way.
#include <gtest/gtest.h>

#include <zlib.h>

#include "mszip_harness.h"

namespace {

struct FolderCase {
    const char* name;
    Bytes data;
    int level;
    int strategy;
};

void ExpectRoundTrip(const FolderCase& c) {
    // The level and strategy are passed straight to zlib's encoder, so each case exercises a
    // different mix of stored, fixed and dynamic blocks.
    std::vector<Bytes> blocks = ZlibMszipFolder(c.data, c.level, c.strategy);
    MszipDecoder decoder;
    Bytes dictionary;
    size_t offset = 0;
    for (size_t i = 0; i < blocks.size(); i++) {
        Bytes output;
        ASSERT_EQ(decoder.Decode(blocks[i], &output), MszipOk) << c.name << " block " << i;
        Bytes reference;
        // The previous block's output is zlib's dictionary, the same history the decoder holds in
        // its window. Matches that cross a block boundary are therefore checked too.
        ASSERT_TRUE(ZlibInflateBlock(blocks[i], dictionary, windowBytes, &reference)) << c.name << " block " << i;
        ASSERT_EQ(output, reference) << c.name << " block " << i;
        // Besides agreeing with zlib, each block must equal the original data at the running
        // offset.
        ASSERT_TRUE(std::equal(output.begin(), output.end(), c.data.begin() + offset)) << c.name << " block " << i;
        offset += output.size();
        dictionary = output;
    }
    // The blocks together must cover the data exactly, with nothing lost after the last block.
    EXPECT_EQ(offset, c.data.size()) << c.name;
}

TEST(MszipRoundTrip, SeveralMegabytes) {
    const FolderCase cases[] = {
        {"random, level 6", RandomBytes(1, 2 << 20), 6, Z_DEFAULT_STRATEGY},
        {"text, level 6", WordText(2, 4 << 20), 6, Z_DEFAULT_STRATEGY},
        {"text, level 9", WordText(3, 1 << 20), 9, Z_DEFAULT_STRATEGY},
        {"mixed, level 1", MixedBytes(4, 2 << 20), 1, Z_DEFAULT_STRATEGY},
        {"mixed, level 6", MixedBytes(5, 2 << 20), 6, Z_DEFAULT_STRATEGY},
        {"mixed, fixed codes", MixedBytes(6, 1 << 20), 6, Z_FIXED},
        {"mixed, Huffman only", MixedBytes(7, 1 << 20), 6, Z_HUFFMAN_ONLY},
        {"mixed, runs", MixedBytes(8, 1 << 20), 6, Z_RLE},
        {"stored", MixedBytes(9, 1 << 19), 0, Z_DEFAULT_STRATEGY},
        {"short last block", WordText(10, 5 * 32768 + 17), 6, Z_DEFAULT_STRATEGY},
    };
    for (const FolderCase& c : cases) ExpectRoundTrip(c);
}

TEST(MszipRoundTrip, DamagedBlocksAgreeWithZlibWhenItAccepts) {
    Bytes folder = MixedBytes(31, 24 * windowBytes);
    std::vector<Bytes> blocks = ZlibMszipFolder(folder, 6, Z_DEFAULT_STRATEGY);
    std::vector<Bytes> fixedBlocks = ZlibMszipFolder(folder, 6, Z_FIXED);
    TestRandom random(99);
    int accepted = 0;
    for (int round = 0; round < 6000; round++) {
        size_t index = random.Below(static_cast<uint32_t>(blocks.size()));
        // Every third round damages a block from the fixed-code folder, so both fixed and dynamic
        // headers get hit.
        Bytes block = (round % 3 == 0 ? fixedBlocks : blocks)[index];
        // Damage: flip bits, set bytes, or cut the block short.
        uint32_t kind = random.Below(4);
        // Kind 3 cuts the block. Below(size - 2) leaves 2..size - 1 bytes, so "CK" always
        // survives. Blocks of 3 bytes or fewer fall through to bit flips.
        if (kind == 3 && block.size() > 3) {
            block.resize(2 + random.Below(static_cast<uint32_t>(block.size() - 2)));
        } else {
            // Kind 0 makes 1 or 2 single-bit flips, kind 1 makes 1..8 flips and kind 2 sets 1..8
            // whole bytes.
            uint32_t edits = 1 + random.Below(kind == 0 ? 2 : 8);
            for (uint32_t e = 0; e < edits && block.size() > 2; e++) {
                // Mostly near the start, where the block headers and codes are.
                uint32_t span = random.Below(2) ? 64 : static_cast<uint32_t>(block.size() - 2);
                // Offsets start at 2 so the marker stays intact. For a 40-byte block with span 64,
                // min(64, 38) = 38 gives offsets 2..39.
                size_t at = 2 + random.Below(std::min<uint32_t>(span, static_cast<uint32_t>(block.size() - 2)));
                if (kind == 2) {
                    block[at] = static_cast<uint8_t>(random.Next());
                } else {
                    block[at] ^= static_cast<uint8_t>(1u << random.Below(8));
                }
            }
        }
        // The original bytes of the block before form the history, or 32768 zeros for block 0.
        Bytes previous = index == 0
                             ? Bytes(windowBytes, 0)
                             : Bytes(folder.begin() + (index - 1) * windowBytes, folder.begin() + index * windowBytes);
        MszipDecoder decoder;
        // Loading the window gives the decoder the same history that zlib gets as its dictionary,
        // without decoding the earlier blocks.
        decoder.window = previous;
        Bytes output;
        int status = decoder.Decode(block, &output);
        // Whatever the damage, only these two statuses may come back, and the output never exceeds
        // the 32768-byte window.
        ASSERT_TRUE(status == MszipOk || status == MszipDataError);
        ASSERT_LE(output.size(), windowBytes);
        Bytes reference;
        // Agreement is required only where zlib accepts the block. Where zlib refuses, either
        // status from the decoder passes.
        if (ZlibInflateBlock(block, previous, windowBytes, &reference)) {
            accepted++;
            ASSERT_EQ(status, MszipOk) << "round " << round;
            ASSERT_EQ(output, reference) << "round " << round;
        }
    }
    // The damage leaves some blocks valid, so the comparison has run.
    EXPECT_GT(accepted, 0);
}

}  // namespace
