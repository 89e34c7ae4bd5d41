// Quantum streams written by the reference encoder, decoded through the
// in-memory window: hand-checkable items, round trips, damaged input.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quantum.h"
#include "quantum_reference.h"
#include "quantum_state.h"
#include "quantum_heap_fixture.h"
#include "quantum_test_support.h"
#include "sample_data.h"

namespace {

// The fixture is used unchanged. Each test decodes with a QuantumSession built on the shared
// TestIo callbacks and compares against the bytes the reference encoder recorded.
class QuantumStream : public QuantumHeapTest {};

TEST_F(QuantumStream, MatchOfDistanceOneRepeatsTheLastByte) {
    RefQuantumEncoder encoder(10);
    encoder.Literal('x');
    // With distance 1, each copied byte is the one just written, so the 10 copies overlap their
    // own output and all become 'x'.
    encoder.Match(10, 1);
    std::vector<uint8_t> block = encoder.EndBlock();
    QuantumSession session(10);
    ASSERT_EQ(session.status, QuantumOk);
    std::vector<uint8_t> output;
    // The output size is 11: one literal plus a match of 10.
    ASSERT_EQ(session.Block(block, 11, output), QuantumOk);
    EXPECT_EQ(std::string(output.begin(), output.end()), "xxxxxxxxxxx");
}

// The window size is the farthest distance a match can have. A 3-byte match reaches at most 4096,
// so it is coded only for 10 and 12 window bits, not 14.
TEST_F(QuantumStream, MatchOfDistanceEqualToTheWindowSize) {
    for (int windowBits : {10, 12, 14}) {
        uint32_t windowSize = 1u << windowBits;
        RefQuantumEncoder encoder(windowBits);
        std::mt19937 rng(static_cast<uint32_t>(windowBits));
        // Exactly one window of random bytes goes into the first block. A match at distance
        // windowSize then starts at that block's first byte.
        for (uint32_t i = 0; i < windowSize; i++) encoder.Literal(static_cast<uint8_t>(rng()));
        std::vector<uint8_t> first = encoder.EndBlock();
        uint32_t firstSize = encoder.lastBlockOutput();
        // Each match copies the bytes produced exactly one window earlier.
        encoder.Match(259, windowSize);
        if (windowSize <= 4096) encoder.Match(3, windowSize);
        encoder.Match(4, windowSize);
        encoder.Match(17, windowSize);
        // This is read before EndBlock cuts the block. It is 259+3+4+17 = 283 bytes with the
        // 3-byte match and 280 without it.
        uint32_t secondSize = encoder.blockOutputSoFar();
        std::vector<uint8_t> second = encoder.EndBlock();

        QuantumSession session(windowBits);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> a, b;
        ASSERT_EQ(session.Block(first, firstSize, a), QuantumOk);
        ASSERT_EQ(session.Block(second, secondSize, b), QuantumOk) << windowBits;
        // Each match continues one window behind where the last one stopped. For example, the
        // 3-byte match reads a[259..261]. So the second block must equal the first block's opening
        // secondSize bytes.
        EXPECT_EQ(b, std::vector<uint8_t>(a.begin(), a.begin() + secondSize)) << windowBits;
    }
}

// A reach-back before anything was written reads zeros, not whatever the
// heap held (the test heap fills new blocks with 0xA5).
TEST_F(QuantumStream, ReachBackIntoAFreshWindowReadsZeros) {
    // The match copies 6 bytes from 500 back, when only 1 byte exists. That gives 1 + 6 = 7 output
    // bytes, and the 6 must be zeros.
    RefQuantumEncoder encoder(10);
    encoder.Literal('a');
    encoder.Match(6, 500);
    std::vector<uint8_t> block = encoder.EndBlock();
    for (int paged = 0; paged < 2; paged++) {
        // Each round begins with a cleared heap policy. Round 1 then refuses the window-sized
        // allocation, so the paged store is used and windowBuffer stays null.
        TestIo().Reset();
        if (paged) ForcePaging(10);
        QuantumSession session(10);
        ASSERT_EQ(session.status, QuantumOk);
        ASSERT_EQ(quantumState.windowBuffer == nullptr, paged == 1);
        std::vector<uint8_t> output;
        ASSERT_EQ(session.Block(block, 7, output), QuantumOk);
        EXPECT_EQ(output, (std::vector<uint8_t>{'a', 0, 0, 0, 0, 0, 0})) << paged;
    }
}

// Room is the block's output size minus the two literals. Room below length must fail, and room
// equal to length must decode. For example, {4, 3} asks for 4 bytes where 3 remain.
TEST_F(QuantumStream, MatchLongerThanTheBlockRestFailsCopyingNothing) {
    struct Case {
        uint32_t length;
        uint32_t room;  // bytes of the block left when the match comes
    } cases[] = {{4, 3}, {3, 2}, {5, 4}, {259, 258}, {4, 4}, {3, 3}, {259, 259}};
    for (const Case& c : cases) {
        RefQuantumEncoder encoder(10);
        encoder.Literal('a');
        encoder.Literal('b');
        encoder.Match(c.length, 2);
        std::vector<uint8_t> block = encoder.EndBlock();
        QuantumSession session(10);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> output;
        // The output size is 2 + room, so the match has exactly room bytes left to fill.
        int status = session.Block(block, 2 + c.room, output);
        EXPECT_EQ(output[0], 'a');
        EXPECT_EQ(output[1], 'b');
        if (c.room < c.length) {
            EXPECT_EQ(status, QuantumDataError) << c.length << " in " << c.room;
            // A match that does not fit must write none of its bytes, not a partial copy. So
            // everything after "ab" keeps the sentinel.
            for (uint32_t i = 2; i < output.size(); i++) EXPECT_EQ(output[i], outputSentinel) << i;
            EXPECT_EQ(quantumState.windowPos, 2u) << "the window did not move";
        } else {
            EXPECT_EQ(status, QuantumOk);
            // When room equals length, the whole block fits, and the output equals everything the
            // encoder recorded.
            EXPECT_EQ(output, std::vector<uint8_t>(encoder.output().begin(), encoder.output().end()));
        }
    }
}

// With outputBytes and blockBytes both 600, RandomStream gives one block, as the next line
// asserts. Every strict prefix of it, including the empty one passed as a null pointer, must run
// out of input and fail.
TEST_F(QuantumStream, TruncatedBlockFailsAtEveryLength) {
    RefQuantumEncoder encoder(12);
    RefStream stream = RandomStream(encoder, 99, 600, 600);
    ASSERT_EQ(stream.blocks.size(), 1u);
    const std::vector<uint8_t>& block = stream.blocks[0];
    for (size_t length = 0; length <= block.size(); length++) {
        QuantumSession session(12);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> output;
        // The prefix is copied into a vector of exactly that length, so a read past the cut
        // reaches beyond the vector.
        std::vector<uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length));
        int status = session.Block(cut, stream.blockSizes[0], output);
        if (length < block.size()) {
            EXPECT_EQ(status, QuantumDataError) << length << " of " << block.size();
            EXPECT_TRUE(quantumState.inputExhausted);
        } else {
            EXPECT_EQ(status, QuantumOk);
            EXPECT_EQ(output, stream.expected);
        }
    }
}

// The window sizes span 10 to 21 bits. The block sizes include 777 and 1000, which are not powers
// of two. The seed is derived from the window bits, so each case gets its own stream.
TEST_F(QuantumStream, RoundTrips) {
    struct Case {
        int windowBits;
        uint32_t outputBytes;
        uint32_t blockBytes;
    } cases[] = {{10, 200000, 32768}, {11, 100000, 1000}, {12, 150000, 4096},
                 {15, 200000, 32768}, {16, 120000, 777},  {21, 300000, 32768}};
    for (const Case& c : cases) {
        RefQuantumEncoder encoder(c.windowBits);
        RefStream stream = RandomStream(encoder, static_cast<uint32_t>(c.windowBits) * 31, c.outputBytes, c.blockBytes);
        QuantumSession session(c.windowBits);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> output;
        ASSERT_EQ(session.Stream(stream, output), QuantumOk) << c.windowBits;
        EXPECT_TRUE(output == stream.expected) << c.windowBits;
        // The ids follow RefModelId: 0 selector, 1 to 4 the literal models, 5 length, 6 to 8 the
        // position models. The decoder stores cumulative frequencies, so entry i must equal the
        // reference's sum of frequencies from place i on, with the same symbol order.
        for (int id = RefSelector; id <= RefPos5; id++) {
            const AdaptiveModel* models[] = {
                &quantumState.selectorModel,    &quantumState.literalModels[0], &quantumState.literalModels[1],
                &quantumState.literalModels[2], &quantumState.literalModels[3], &quantumState.lengthModel,
                &quantumState.posModel3,        &quantumState.posModel4,        &quantumState.posModel5};
            const RefModel& ref = encoder.model(id);
            // ASSERT stops at the first mismatch, so one diverging model reports one line, not
            // hundreds.
            for (int32_t i = 0; i < models[id]->symbolCount; i++) {
                ASSERT_EQ(models[id]->entries[i].cumFreq, ref.CumFrom(static_cast<size_t>(i))) << id << " " << i;
                ASSERT_EQ(models[id]->entries[i].symbol, ref.symbols[static_cast<size_t>(i)]) << id << " " << i;
            }
        }
    }
}

TEST_F(QuantumStream, TextRoundTrip) {
    std::vector<uint8_t> text = WordText(5, 400000);
    for (int windowBits : {16, 21}) {
        RefQuantumEncoder encoder(windowBits);
        RefStream stream = GreedyStream(encoder, text);
        // The encoder's record must equal the input before decoding says anything. Otherwise a
        // wrong GreedyStream would look like a decoder fault.
        ASSERT_EQ(stream.expected, text);
        QuantumSession session(windowBits);
        ASSERT_EQ(session.status, QuantumOk);
        std::vector<uint8_t> output;
        ASSERT_EQ(session.Stream(stream, output), QuantumOk);
        EXPECT_TRUE(output == text) << windowBits;
    }
}

TEST_F(QuantumStream, ResetStartsTheFolderAfreshButKeepsTheWindowBytes) {
    RefQuantumEncoder encoder(12);
    RefStream first = RandomStream(encoder, 1, 50000, 32768);
    encoder.ResetFolder();
    RefStream second = RandomStream(encoder, 2, 40000, 32768);
    // A match of the new folder that reaches back before its start reads
    // the bytes the previous folder left in the window.
    encoder.Literal('z');
    encoder.Match(40, 3000);
    std::vector<uint8_t> reachBack = encoder.EndBlock();

    QuantumSession session(12);
    ASSERT_EQ(session.status, QuantumOk);
    std::vector<uint8_t> output;
    ASSERT_EQ(session.Stream(first, output), QuantumOk);
    // After the reset, the window position is back to 0. The selector model is back at its
    // starting frequencies, checked through its first cumulative entry.
    ASSERT_EQ(QuantumReset(session.handle), QuantumOk);
    EXPECT_EQ(quantumState.windowPos, 0u);
    EXPECT_EQ(quantumState.selectorModel.entries[0].cumFreq, 7u);
    output.clear();
    ASSERT_EQ(session.Stream(second, output), QuantumOk);
    EXPECT_TRUE(output == second.expected);

    // The same second folder from a fresh context decodes the same.
    session.Destroy();
    // RandomStream never reaches behind the encoder's last ResetFolder. So the second folder
    // alone, in a new context, must give the same bytes.
    QuantumSession fresh(12);
    ASSERT_EQ(fresh.status, QuantumOk);
    std::vector<uint8_t> freshOutput;
    ASSERT_EQ(fresh.Stream(second, freshOutput), QuantumOk);
    EXPECT_TRUE(freshOutput == second.expected);
    fresh.Destroy();

    // Again with the reach-back block, which depends on the first folder.
    QuantumSession again(12);
    output.clear();
    ASSERT_EQ(again.Stream(first, output), QuantumOk);
    ASSERT_EQ(QuantumReset(again.handle), QuantumOk);
    ASSERT_EQ(again.Stream(second, output), QuantumOk);
    std::vector<uint8_t> tail;
    ASSERT_EQ(again.Block(reachBack, 41, tail), QuantumOk);
    // The reach-back block yields 41 bytes: the literal 'z' and the 40-byte match. These are the
    // last 41 bytes the encoder recorded.
    EXPECT_EQ(tail, std::vector<uint8_t>(encoder.output().end() - 41, encoder.output().end()));
}

// Damaged and random input must end in QuantumOk or QuantumDataError without
// any access outside the input, output and window (the sanitizer build
// watches; the buffers are sized exactly).
TEST_F(QuantumStream, DamagedInputStaysInBounds) {
    // A fixed seed makes each damaged input the same on every run, so a failure can be repeated.
    std::mt19937 rng(2024);
    for (int windowBits : {10, 13, 17}) {
        RefQuantumEncoder encoder(windowBits);
        RefStream stream = RandomStream(encoder, 3, 100000, 32768);
        for (int paged = 0; paged < 2; paged++) {
            for (int round = 0; round < 60; round++) {
                TestIo().Reset();
                if (paged) ForcePaging(static_cast<uint32_t>(windowBits));
                QuantumSession session(windowBits);
                ASSERT_EQ(session.status, QuantumOk);
                for (size_t i = 0; i < stream.blocks.size(); i++) {
                    std::vector<uint8_t> block = stream.blocks[i];
                    // Every third round replaces the block with random bytes. The other rounds
                    // flip 1 to 4 single bits. Round 0 also truncates the block and draws a random
                    // output size, since 0 is a multiple of 5 and 7.
                    if (round % 3 == 0) {
                        for (uint8_t& byte : block) byte = static_cast<uint8_t>(rng());
                    } else {
                        for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; flips--) {
                            block[rng() % block.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
                        }
                    }
                    if (round % 5 == 0) block.resize(rng() % (block.size() + 1));
                    // Every seventh round draws an output size from 0 to 32768 instead of the
                    // block's true yield.
                    uint32_t size = round % 7 == 0 ? static_cast<uint32_t>(rng() % 32769) : stream.blockSizes[i];
                    std::vector<uint8_t> output;
                    // Decoding goes on in the same session after a data error, so later blocks
                    // meet whatever state the failure left.
                    int status = session.Block(block, size, output);
                    ASSERT_TRUE(status == QuantumOk || status == QuantumDataError) << status;
                    // Unless the store failed, the decoder's output cursor must not be past the
                    // end of the exactly sized output buffer.
                    if (!quantumState.storeFailed) {
                        ASSERT_LE(quantumState.outputCursor, output.data() + output.size());
                    }
                }
            }
        }
    }
}

}  // namespace
