// string_table_test.cpp: RT_STRING blocks byte by byte, block numbering, and
// entries written into and read back from a resource tree.
#include <gtest/gtest.h>

#include "string_table.h"
#include "windows_1252.h"

namespace {

// Each of the sixteen entries is written as a little-endian 16-bit unit count followed by that
// many UTF-16LE units, and decoding the same bytes must give the same map back.
TEST(StringTable, BlockBytes) {
    StringBlockTexts texts;
    texts[1] = u"Hi";
    texts[15] = u"\u20AC";
    // Entry 0: length 0; entry 1: length 2, 'H', 'i'; entries 2-14: length 0;
    // entry 15: length 1, U+20AC.
    std::vector<uint8_t> expected = {0, 0, 2, 0, 'H', 0, 'i', 0};
    // Entries 2 through 14 are thirteen empty entries of two zero bytes each.
    for (int i = 2; i <= 14; ++i) expected.insert(expected.end(), {0, 0});
    // U+20AC is stored low byte first: 0xAC, then 0x20.
    expected.insert(expected.end(), {1, 0, 0xAC, 0x20});
    EXPECT_EQ(EncodeStringBlock(texts), expected);

    StringBlockTexts back;
    ASSERT_TRUE(DecodeStringBlock(expected, &back));
    EXPECT_EQ(back, texts);
    // Bytes after the sixteenth entry are ignored, a block cut short is refused.
    std::vector<uint8_t> padded = expected;
    padded.insert(padded.end(), {0, 0, 0, 0});
    EXPECT_TRUE(DecodeStringBlock(padded, &back));
    std::vector<uint8_t> cut(expected.begin(), expected.end() - 1);
    EXPECT_FALSE(DecodeStringBlock(cut, &back));
    // Empty input is refused like a cut block, since not even entry 0's length is there.
    EXPECT_FALSE(DecodeStringBlock({}, &back));
}

// The cases follow block = id / 16 + 1: 103 / 16 = 6 gives block 7, and 65535 / 16 = 4095 gives
// 4096, the highest block.
TEST(StringTable, BlockNumbers) {
    const std::pair<uint16_t, uint16_t> cases[] = {{0, 1},   {15, 1},   {16, 2},   {103, 7},
                                                   {115, 8}, {461, 29}, {471, 30}, {65535, 4096}};
    for (const auto& [id, block] : cases) EXPECT_EQ(StringBlockId(id), block) << id;
}

// Ids 0 and 15 share block 1, 16 opens block 2, 461, 471 and 65535 give 29, 30 and 4096, and 4000
// / 16 + 1 gives block 251.
TEST(StringTable, EntriesRoundTripThroughTheTree) {
    const StringUnits entries = {{0, u"zero"}, {15, u"fifteen"},        {16, u"sixteen"}, {461, u"90112"},
                                 {471, u"1"},  {4000, u"\u00e9\u20ac"}, {65535, u"last"}};
    ResourceTree tree;
    ResourceItem other;  // an unrelated resource stays
    other.type = ResourceId(3);
    other.name = ResourceId(1);
    other.data = {1, 2, 3};
    tree.items.push_back(other);
    std::string error;
    ASSERT_TRUE(WriteStringUnits(&tree, 0x409, entries, &error)) << error;
    // Blocks 1, 2, 29, 30, 251 and 4096, and the icon.
    EXPECT_EQ(tree.items.size(), 7u);
    StringUnits back;
    ASSERT_TRUE(ReadStringUnits(tree, 0x409, &back, &error)) << error;
    EXPECT_EQ(back, entries);
    StringEntries ansi;
    // lossy starts true so that the check below shows ReadStringTable clears it when every unit
    // has a byte.
    bool lossy = true;
    ASSERT_TRUE(ReadStringTable(tree, 0x409, &ansi, &lossy, &error));
    EXPECT_FALSE(lossy);
    // In Windows-1252, U+00E9 is the byte 0xE9 and U+20AC is 0x80.
    EXPECT_EQ(ansi.at(4000), "\xE9\x80");
    // Another language is separate; rewriting with fewer entries drops blocks.
    ASSERT_TRUE(WriteStringUnits(&tree, 0x407, {{1, u"eins"}}, &error));
    EXPECT_EQ(StringTableLanguages(tree), (std::vector<uint16_t>{0x407, 0x409}));
    // The empty text at 17 is not read back; what remains is block 2 for 0x409, block 1 for 0x407
    // and the unrelated item.
    ASSERT_TRUE(WriteStringUnits(&tree, 0x409, {{16, u"only"}, {17, u""}}, &error));
    ASSERT_TRUE(ReadStringUnits(tree, 0x409, &back, &error));
    EXPECT_EQ(back, (StringUnits{{16, u"only"}}));
    EXPECT_EQ(tree.items.size(), 3u);
}

TEST(StringTable, UnitsWithoutAnAnsiByteAreMarked) {
    ResourceTree tree;
    std::string error;
    ASSERT_TRUE(WriteStringUnits(&tree, 0, {{5, u"\u4e2d"}}, &error));
    StringEntries ansi;
    // lossy starts false so that the check below shows the read sets it.
    bool lossy = false;
    ASSERT_TRUE(ReadStringTable(tree, 0, &ansi, &lossy, &error));
    EXPECT_TRUE(lossy);
    // U+4E2D has no Windows-1252 byte, so it comes back as "?".
    EXPECT_EQ(ansi.at(5), "?");
}

// Ids 0 to 65535 only reach blocks 1 to 4096, so blocks 0 and 4097 are refused.
TEST(StringTable, RefusesBlocksNoIdReaches) {
    for (uint16_t blockId : {uint16_t(0), uint16_t(4097)}) {
        ResourceTree tree;
        ResourceItem item;
        item.type = ResourceId(resourceTypeString);
        item.name = ResourceId(blockId);
        // An empty block is sixteen zero lengths and decodes fine, so only the block number can
        // make the read fail.
        item.data = EncodeStringBlock(StringBlockTexts{});
        tree.items.push_back(item);
        StringUnits entries;
        std::string error;
        EXPECT_FALSE(ReadStringUnits(tree, 0, &entries, &error)) << blockId;
    }
}

}  // namespace
