// mszip_inflate.cpp: decoding the Deflate blocks of one MSZIP block.
//
// InflateBlocks walks the Deflate blocks (stored, fixed, dynamic); the
// Huffman-coded ones go through InflateCodes, the hot loop. Output goes
// straight into the caller's window buffer and is limited by outLeft; a
// match or stored run that reaches past the limit is cut there.
#include <cstddef>
#include <cstring>

#include "mszip_bits.h"
#include "mszip_copy.h"
#include "mszip_state.h"

namespace {

enum InflateBlockType : uint32_t {
    BlockStored = 0,
    BlockFixed = 1,
    BlockDynamic = 2,
};

// The order in which a dynamic block lists the code-length code's lengths.
const uint8_t codeLengthOrder[deflateCodeLenSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// The fast loop holds an entry packed in one register: op in bits 0-7, bits
// in 8-15, value in 16-31.
typedef uint32_t PackedEntry;

inline PackedEntry Pack(HuffEntry entry) {
    return static_cast<uint32_t>(entry.op) | (static_cast<uint32_t>(entry.bits) << 8) |
           (static_cast<uint32_t>(entry.value) << 16);
}
inline uint32_t EntryOp(PackedEntry entry) { return entry & 0xff; }
inline uint32_t EntryBits(PackedEntry entry) { return (entry >> 8) & 0xff; }
inline uint32_t EntryValue(PackedEntry entry) { return entry >> 16; }

// Looks a code up in its tables, for the fast loop, consuming nothing: the
// root entry, or for a code longer than the root, its entry in the
// sub-table with the root bits added to its own, so that the entry's bits
// are the whole code. Requires 15 bits in buf. Tables have at most two
// levels, so the entry is never a link.
inline PackedEntry LookupFast(uint64_t buf, const HuffEntry* table, uint64_t rootMask) {
    PackedEntry entry = Pack(table[buf & rootMask]);
    uint32_t op = EntryOp(entry);
    if (op > HuffOpLinkBase && op != HuffOpInvalid) {
        uint32_t rootBits = EntryBits(entry);
        uint64_t subMask = (uint64_t(1) << (op - HuffOpLinkBase)) - 1;
        entry = Pack(table[EntryValue(entry) + ((buf >> rootBits) & subMask)]) + (rootBits << 8);
    }
    return entry;
}

// The value of a length or distance entry, base + extra bits, whose code
// and extra bits are both in buf; the caller drops EntryBits + EntryOp bits.
inline uint32_t BaseAndExtra(uint64_t buf, PackedEntry entry) {
    uint32_t extra = static_cast<uint32_t>((buf >> EntryBits(entry)) & ((uint64_t(1) << EntryOp(entry)) - 1));
    return EntryValue(entry) + extra;
}

// Decodes one code, loading bytes one at a time as each level needs them;
// safe at the end of the input.
inline HuffEntry DecodeEntrySlow(BitCursor& cursor, const HuffEntry* table, uint32_t rootBits) {
    NeedBits(cursor, rootBits);
    HuffEntry entry = table[PeekBits(cursor, rootBits)];
    while (entry.op > HuffOpLiteral) {
        if (entry.op == HuffOpInvalid) return entry;
        DropBits(cursor, entry.bits);
        uint32_t subBits = entry.op - HuffOpLinkBase;
        NeedBits(cursor, subBits);
        entry = table[entry.next + PeekBits(cursor, subBits)];
    }
    DropBits(cursor, entry.bits);
    return entry;
}

// Decodes literal/length and distance codes until the end of the block or
// until outLeft reaches 0. Returns 1, or 0 for an invalid code.
//
// The fast loop runs while at least 24 input bytes remain to load and two
// literals and the longest match still fit under the output limit. The next
// literal/length entry is always looked up before the buffer is refilled
// (at least 15 bits are then held), so the lookup does not wait for the
// refill. A refill holds 56 bits: enough for two literals (15 bits each) and
// the lookup of a third, or for a length code (15), its extra bits (5), a
// distance code (15) and its extra bits (13). Each pass refills at most
// three times, at most 7 bytes on each time, so every refill stays within
// the input. The slow loop decodes one symbol at a time with every check and
// hands back to the fast loop.
#if defined(__GNUC__)
#define MSZIP_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define MSZIP_ALWAYS_INLINE inline
#endif

MSZIP_ALWAYS_INLINE int InflateCodesBody(InflateState* state, const HuffEntry* litTable, const HuffEntry* distTable,
                                         uint32_t litBits, uint32_t distBits) {
    BitCursor cursor = LoadCursor(state);
    uint8_t* const outStart = state->outStart;
    uint8_t* out = state->outNext;
    uint8_t* const outEnd = out + state->outLeft;
    const uint64_t litMask = (uint64_t(1) << litBits) - 1;
    const uint64_t distMask = (uint64_t(1) << distBits) - 1;
    const std::ptrdiff_t fastOutRoom = 2 + deflateMaxMatchBytes;
    const uint32_t fastInputBytes = 24;
    int result = 1;

    for (;;) {
        if (cursor.length >= fastInputBytes && cursor.pos <= cursor.length - fastInputBytes &&
            outEnd - out >= fastOutRoom) {
            // The fast loop keeps the bit reader in locals of its own, the
            // input as a pointer, so that they all stay in registers.
            const uint8_t* in = cursor.data + cursor.pos;
            const uint8_t* const inFastEnd = cursor.data + (cursor.length - fastInputBytes);
            uint8_t* const outFastEnd = outEnd - fastOutRoom;
            uint64_t buf = cursor.buf;
            uint32_t count = cursor.count;
            // Tops buf up to 56..63 bits with one unaligned 8-byte load, with
            // no branch: in moves on by the whole bytes that fit above count.
            // The bits of the byte loaded only in part stay above count; the
            // next load ORs the same bits over them.
#define MSZIP_REFILL()                        \
    do {                                      \
        uint64_t word;                        \
        memcpy(&word, in, sizeof word);       \
        buf |= LittleEndian64(word) << count; \
        in += (63 - count) >> 3;              \
        count |= 56;                          \
    } while (0)
#define MSZIP_DROP(n)   \
    do {                \
        uint32_t d = n; \
        buf >>= d;      \
        count -= d;     \
    } while (0)
            int ending = 0;  // 1 at the end of the block, 2 for an invalid code
            MSZIP_REFILL();
            PackedEntry entry = LookupFast(buf, litTable, litMask);
            do {
                MSZIP_REFILL();
                if (EntryOp(entry) == HuffOpLiteral) {
                    MSZIP_DROP(EntryBits(entry));
                    *out++ = static_cast<uint8_t>(EntryValue(entry));
                    entry = LookupFast(buf, litTable, litMask);
                    if (EntryOp(entry) == HuffOpLiteral) {
                        MSZIP_DROP(EntryBits(entry));
                        *out++ = static_cast<uint8_t>(EntryValue(entry));
                        entry = LookupFast(buf, litTable, litMask);
                        continue;
                    }
                    // The entry looked up stays valid: a refill only adds bits above those held.
                    MSZIP_REFILL();
                }
                if (EntryOp(entry) > HuffOpLiteral) {  // only op 99 is left above
                    ending = 2;
                    break;
                }
                if (EntryOp(entry) == HuffOpEndOfBlock) {
                    MSZIP_DROP(EntryBits(entry));
                    ending = 1;
                    break;
                }

                uint32_t length = BaseAndExtra(buf, entry);
                MSZIP_DROP(EntryBits(entry) + EntryOp(entry));
                entry = LookupFast(buf, distTable, distMask);
                if (EntryOp(entry) == HuffOpInvalid) {
                    ending = 2;
                    break;
                }
                uint32_t distance = BaseAndExtra(buf, entry);
                MSZIP_DROP(EntryBits(entry) + EntryOp(entry));
                MSZIP_REFILL();
                entry = LookupFast(buf, litTable, litMask);
                CopyMatch(outStart, static_cast<uint32_t>(out - outStart), distance, length);
                out += length;
            } while (in <= inFastEnd && out <= outFastEnd);
#undef MSZIP_REFILL
#undef MSZIP_DROP
            cursor.pos = static_cast<uint32_t>(in - cursor.data);
            cursor.buf = buf;
            cursor.count = count;
            if (ending == 1) goto done;
            if (ending == 2) goto invalid;
        }

        // One symbol with every check.
        if (out == outEnd) goto done;
        HuffEntry entry = DecodeEntrySlow(cursor, litTable, litBits);
        if (entry.op == HuffOpInvalid) goto invalid;
        if (entry.op == HuffOpLiteral) {
            *out++ = static_cast<uint8_t>(entry.value);
            continue;
        }
        if (entry.op == HuffOpEndOfBlock) goto done;

        uint32_t length = entry.value + ReadBits(cursor, entry.op);
        entry = DecodeEntrySlow(cursor, distTable, distBits);
        if (entry.op == HuffOpInvalid) goto invalid;
        uint32_t distance = entry.value + ReadBits(cursor, entry.op);
        uint32_t room = static_cast<uint32_t>(outEnd - out);
        if (length > room) length = room;  // the rest of the match is dropped
        CopyMatch(outStart, static_cast<uint32_t>(out - outStart), distance, length);
        out += length;
    }

invalid:
    result = 0;
done:
    SaveCursor(state, cursor);
    state->outNext = out;
    state->outLeft = static_cast<uint32_t>(outEnd - out);
    return result;
}

int InflateCodesPlain(InflateState* state, const HuffEntry* litTable, const HuffEntry* distTable, uint32_t litBits,
                      uint32_t distBits) {
    return InflateCodesBody(state, litTable, distTable, litBits, distBits);
}

// On x86-64 processors with BMI2 the same loop is compiled a second time for
// them: its variable shifts and masks then take one instruction each, and the
// loop is bound by them. The choice is made once, by what the processor reports.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define MSZIP_BMI2_LOOP 1
__attribute__((target("bmi2"))) int InflateCodesBmi2(InflateState* state, const HuffEntry* litTable,
                                                     const HuffEntry* distTable, uint32_t litBits, uint32_t distBits) {
    return InflateCodesBody(state, litTable, distTable, litBits, distBits);
}
#endif

int InflateCodes(InflateState* state, const HuffEntry* litTable, const HuffEntry* distTable, uint32_t litBits,
                 uint32_t distBits) {
#if defined(MSZIP_BMI2_LOOP)
    static const bool hasBmi2 = __builtin_cpu_supports("bmi2");
    if (hasBmi2) return InflateCodesBmi2(state, litTable, distTable, litBits, distBits);
#endif
    return InflateCodesPlain(state, litTable, distTable, litBits, distBits);
}

// A stored block: LEN, NLEN = ~LEN on the next byte boundary, then LEN bytes.
int InflateStored(InflateState* state) {
    BitCursor cursor = LoadCursor(state);
    DropBits(cursor, cursor.count & 7);
    uint32_t length = ReadBits(cursor, 16);
    uint32_t lengthComplement = ReadBits(cursor, 16);
    // Whole bytes still held in the buffer (the hot loop loads ahead) go
    // back to the input: the stored bytes start right behind NLEN.
    cursor.pos -= cursor.count >> 3;
    cursor.buf = 0;
    cursor.count = 0;
    SaveCursor(state, cursor);
    if (lengthComplement != (length ^ 0xFFFF)) return 0;
    if (cursor.pos > cursor.length || length > cursor.length - cursor.pos) return 0;

    uint32_t copied = length < state->outLeft ? length : state->outLeft;
    memcpy(state->outNext, cursor.data + cursor.pos, copied);
    state->inputPos = cursor.pos + length;
    state->outNext += copied;
    state->outLeft -= copied;
    return 1;
}

// A dynamic block: the code-length code, the literal/length and distance
// code lengths it encodes, then the block's codes.
int InflateDynamic(InflateState* state) {
    BitCursor cursor = LoadCursor(state);
    uint32_t litCount = ReadBits(cursor, 5) + 257;
    uint32_t distCount = ReadBits(cursor, 5) + 1;
    uint32_t codeLenCount = ReadBits(cursor, 4) + 4;
    if (litCount > 286 || distCount > deflateMaxDistSymbols) return 0;

    uint8_t codeLenLengths[deflateCodeLenSymbols] = {};
    for (uint32_t i = 0; i < codeLenCount; i++)
        codeLenLengths[codeLengthOrder[i]] = static_cast<uint8_t>(ReadBits(cursor, 3));
    HuffEntry* const litPool = state->dynamicPool;
    HuffEntry* const distPool = state->dynamicPool + dynamicLitPoolEntries;
    uint32_t codeLenBits = dynamicCodeLenRootBits;
    if (BuildHuffTable(codeLenLengths, deflateCodeLenSymbols, deflateCodeLenSymbols, nullptr, nullptr, litPool,
                       dynamicLitPoolEntries, &codeLenBits) != HuffBuildComplete) {
        return 0;
    }

    // Code lengths 0..15; 16 repeats the previous length 3..6 times, 17 and
    // 18 write 3..10 and 11..138 zeros. The previous length starts at 0.
    uint8_t lengths[286 + deflateMaxDistSymbols];
    uint32_t lengthTotal = litCount + distCount;
    uint32_t previous = 0;
    for (uint32_t i = 0; i < lengthTotal;) {
        // The root of the code-length table holds every code (7 bits at most).
        NeedBits(cursor, codeLenBits);
        HuffEntry entry = litPool[PeekBits(cursor, codeLenBits)];
        if (entry.op != HuffOpLiteral) return 0;
        DropBits(cursor, entry.bits);
        uint32_t symbol = entry.value;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            previous = symbol;
            continue;
        }
        uint32_t repeat;
        uint32_t value = 0;
        if (symbol == 16) {
            repeat = 3 + ReadBits(cursor, 2);
            value = previous;
        } else if (symbol == 17) {
            repeat = 3 + ReadBits(cursor, 3);
            previous = 0;
        } else {
            repeat = 11 + ReadBits(cursor, 7);
            previous = 0;
        }
        if (repeat > lengthTotal - i) return 0;
        memset(lengths + i, static_cast<int>(value), repeat);
        i += repeat;
    }
    SaveCursor(state, cursor);

    uint32_t litBits = dynamicLitRootBits;
    if (BuildHuffTable(lengths, litCount, 257, lengthBase, lengthExtra, litPool, dynamicLitPoolEntries, &litBits) !=
        HuffBuildComplete) {
        return 0;
    }
    uint32_t distBits = dynamicDistRootBits;
    if (BuildHuffTable(lengths + litCount, distCount, 0, distBase, distExtra, distPool, dynamicDistPoolEntries,
                       &distBits) != HuffBuildComplete) {
        return 0;
    }
    return InflateCodes(state, litPool, distPool, litBits, distBits);
}

}  // namespace

int InflateBlocks(InflateState* state) {
    while (state->lastBlock == 0 && state->outLeft > 0) {
        BitCursor cursor = LoadCursor(state);
        // A block header past the end: the stream ran out before its final block.
        if (InputOverrun(cursor)) return 0;
        state->lastBlock = ReadBits(cursor, 1);
        uint32_t type = ReadBits(cursor, 2);
        SaveCursor(state, cursor);
        int ok;
        switch (type) {
            case BlockStored: ok = InflateStored(state); break;
            case BlockFixed:
                ok = InflateCodes(state, state->fixedLitTable, state->fixedDistTable, state->fixedLitBits,
                                  state->fixedDistBits);
                break;
            case BlockDynamic: ok = InflateDynamic(state); break;
            default: ok = 0; break;
        }
        if (!ok) return 0;
    }
    // The decoded data must have come from the input, not from the zeros
    // read past its end.
    return InputOverrun(LoadCursor(state)) ? 0 : 1;
}
