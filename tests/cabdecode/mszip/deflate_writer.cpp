// deflate_writer.cpp: see deflate_writer.h.
#include "deflate_writer.h"

#include <stdexcept>

// Writes the low bits of value least significant first, each into the next free bit of the current
// byte from bit 0 upward. A new zero byte starts whenever bitCount_ is a multiple of 8. Example:
// Put(5, 3) then Put(1, 1) on an empty writer writes bits 1, 0, 1, 1 and gives the byte 0x0D.
void BitWriter::Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; i++) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(1u << (bitCount_ % 8));
        bitCount_++;
    }
}

void BitWriter::PutCode(uint32_t code, uint32_t length) {
    // Huffman codes go out most significant bit first, so the code is fed to Put one bit at a time
    // from its top bit down.
    for (uint32_t i = length; i-- > 0;) Put((code >> i) & 1, 1);
}

// Pads with zero bits up to the next byte boundary; it does nothing when already aligned.
void BitWriter::Align() {
    while (bitCount_ % 8 != 0) Put(0, 1);
}

std::vector<uint8_t> BitWriter::Bytes() const { return bytes_; }

std::vector<uint8_t> BitWriter::MszipBlock() const {
    // The block is 'C', 'K', then the deflate bytes. Unused high bits of a partial last byte stay
    // 0.
    std::vector<uint8_t> block(2 + bytes_.size());
    block[0] = 'C';
    block[1] = 'K';
    for (size_t i = 0; i < bytes_.size(); i++) block[2 + i] = bytes_[i];
    return block;
}

// Builds canonical codes from the lengths, which must be 0 to 15, the range count covers. count[0]
// is cleared so unused symbols do not shift the codes. Example, lengths {2, 1, 3, 3}: next[1] = 0,
// next[2] = (0 + 1) << 1 = 2, next[3] = (2 + 1) << 1 = 6. The codes are then 10, 0, 110, 111 in
// symbol order.
HuffCode::HuffCode(const std::vector<uint8_t>& codeLengths) : lengths(codeLengths), codes(codeLengths.size(), 0) {
    uint32_t count[16] = {};
    for (uint8_t length : lengths) count[length]++;
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (uint32_t bits = 1; bits < 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (size_t symbol = 0; symbol < lengths.size(); symbol++) {
        if (lengths[symbol] != 0) codes[symbol] = next[lengths[symbol]]++;
    }
}

void HuffCode::Put(BitWriter& writer, uint32_t symbol) const {
    // Throws rather than writing nothing, so a symbol without a code never yields a silently
    // shortened stream.
    if (symbol >= lengths.size() || lengths[symbol] == 0) throw std::logic_error("symbol has no code");
    writer.PutCode(codes[symbol], lengths[symbol]);
}

void PutBlockHeader(BitWriter& writer, bool final, uint32_t type) {
    writer.Put(final ? 1 : 0, 1);  // BFINAL
    writer.Put(type, 2);           // BTYPE
}

void PutStoredBlock(BitWriter& writer, bool final, const std::vector<uint8_t>& data) {
    PutBlockHeader(writer, final, 0);
    // After the three header bits the stored block skips to a byte boundary. LEN and its ones'
    // complement NLEN follow, each 16 bits, then the raw bytes.
    writer.Align();
    writer.Put(static_cast<uint32_t>(data.size()), 16);           // LEN
    writer.Put(static_cast<uint32_t>(data.size()) ^ 0xFFFF, 16);  // NLEN
    for (uint8_t byte : data) writer.PutByte(byte);
}

HuffCode FixedLitCode() {
    std::vector<uint8_t> lengths(288);
    // The fixed literal/length lengths are: 0 to 143 take 8 bits, 144 to 255 take 9, 256 to 279
    // take 7, and 280 to 287 take 8.
    for (uint32_t s = 0; s < 288; s++) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return HuffCode(lengths);
}

HuffCode FixedDistCode() { return HuffCode(std::vector<uint8_t>(32, 5)); }

namespace {
const uint32_t lengthBases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint32_t lengthExtras[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint32_t distBases[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint32_t distExtras[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
}  // namespace

CodedValue LengthSymbol(uint32_t length) {
    if (length < 3 || length > 258) throw std::logic_error("bad match length");
    // 258 takes symbol 285 with no extra bits. The loop starts at index 27, so the base 258 at
    // index 28 is never matched there. Example: 20 finds base 19 at index 12, giving symbol 269
    // with 2 extra bits of value 1.
    if (length == 258) return {285, 0, 0};
    for (uint32_t i = 28; i-- > 0;) {
        if (length >= lengthBases[i]) return {257 + i, lengthExtras[i], length - lengthBases[i]};
    }
    throw std::logic_error("unreachable");
}

CodedValue DistanceSymbol(uint32_t distance) {
    if (distance < 1 || distance > 32768) throw std::logic_error("bad distance");
    // Picks the largest base not above distance. Example: 100 finds base 97 at index 13, giving
    // symbol 13 with 5 extra bits of value 3.
    for (uint32_t i = 30; i-- > 0;) {
        if (distance >= distBases[i]) return {i, distExtras[i], distance - distBases[i]};
    }
    throw std::logic_error("unreachable");
}

void PutMatch(BitWriter& writer, const HuffCode& lit, const HuffCode& dist, uint32_t length, uint32_t distance) {
    CodedValue len = LengthSymbol(length);
    // Deflate's order is length symbol, its extra bits, distance symbol, its extra bits; each
    // extra value goes least significant bit first.
    lit.Put(writer, len.symbol);
    writer.Put(len.extraValue, len.extraBits);
    CodedValue d = DistanceSymbol(distance);
    dist.Put(writer, d.symbol);
    writer.Put(d.extraValue, d.extraBits);
}

std::vector<uint8_t> FullCodeLengthLengths() {
    // 13 codes of 4 bits and 6 of 5 bits: 13/16 + 6/32 = 1, a complete code.
    std::vector<uint8_t> lengths(19, 4);
    // Symbols 0 to 12 get 4 bits and 13 to 18 get 5, so the repeat symbols 16, 17 and 18 are among
    // the 5-bit codes.
    for (uint32_t s = 13; s < 19; s++) lengths[s] = 5;
    return lengths;
}

// Writes the given fields as they are, with no check that they agree with the symbols that follow.
// The code-length lengths must hold 19 entries of 0 to 7 to fit their 3-bit fields.
void PutDynamicHeaderRaw(BitWriter& writer, uint32_t hlitField, uint32_t hdistField,
                         const std::vector<uint8_t>& codeLenLengths, const std::vector<CodeLengthSymbol>& symbols) {
    // The fixed order in which deflate stores the code-length lengths. HCLEN is always 19 here, so
    // every entry is written.
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    writer.Put(hlitField, 5);   // HLIT - 257
    writer.Put(hdistField, 5);  // HDIST - 1
    writer.Put(19 - 4, 4);      // HCLEN - 4: all 19 code-length lengths follow
    for (uint32_t i = 0; i < 19; i++) writer.Put(codeLenLengths[order[i]], 3);
    HuffCode codeLenCode(codeLenLengths);
    for (const CodeLengthSymbol& s : symbols) {
        codeLenCode.Put(writer, s.symbol);
        // The repeat symbols carry 2, 3 and 7 extra bits respectively; all other symbols carry
        // none.
        if (s.symbol == 16) writer.Put(s.extra, 2);
        if (s.symbol == 17) writer.Put(s.extra, 3);
        if (s.symbol == 18) writer.Put(s.extra, 7);
    }
}

void PutDynamicHeader(BitWriter& writer, const std::vector<uint8_t>& litLengths,
                      const std::vector<uint8_t>& distLengths) {
    std::vector<CodeLengthSymbol> symbols;
    // Each length goes out as a plain code-length symbol with no repeat symbols, so each length
    // must be 0 to 15. The 5-bit fields need 257 to 288 literal lengths and 1 to 32 distance
    // lengths.
    for (uint8_t length : litLengths) symbols.push_back({length, 0});
    for (uint8_t length : distLengths) symbols.push_back({length, 0});
    PutDynamicHeaderRaw(writer, static_cast<uint32_t>(litLengths.size() - 257),
                        static_cast<uint32_t>(distLengths.size() - 1), FullCodeLengthLengths(), symbols);
}
