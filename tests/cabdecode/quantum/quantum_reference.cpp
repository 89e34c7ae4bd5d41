// quantum_reference.cpp: the naive reference encoder of the Quantum tests.
#include "quantum_reference.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <random>
#include <string>
#include <utility>

// ---------------------------------------------------------------------------
// RefModel

RefModel::RefModel(int symbolCount) : symbols(symbolCount), freqs(symbolCount, 1) {
    // Symbols start in identity order and every frequency is 1, so a 7-symbol model starts with
    // Total 7.
    for (int i = 0; i < symbolCount; i++) symbols[i] = static_cast<uint32_t>(i);
}

// The cumulative value of place 0 is the sum of all frequencies.
uint32_t RefModel::Total() const { return CumFrom(0); }

// Cumulative values count from the tail: CumFrom(place) sums the frequencies from place to the
// end, so place 0 is largest and CumFrom(size) is 0.
uint32_t RefModel::CumFrom(size_t place) const {
    uint32_t sum = 0;
    for (size_t i = place; i < freqs.size(); i++) sum += freqs[i];
    return sum;
}

// A linear search, because Rescale reorders places and the place of a symbol changes over time.
size_t RefModel::PlaceOf(uint32_t symbol) const {
    for (size_t i = 0; i < symbols.size(); i++) {
        if (symbols[i] == symbol) return i;
    }
    assert(!"symbol not in model");
    return 0;
}

void RefModel::Update(size_t place) {
    // Adding 8 to the cumulative values of all places up to this one is
    // adding 8 to this place's own frequency.
    freqs[place] += 8;
    // Rescaling once Total exceeds 3800 keeps total * range in Encode at most 3800 * 65536, well
    // under 2^32.
    if (Total() > 3800) Rescale();
}

void RefModel::Rescale() {
    size_t n = freqs.size();
    // After a full rebuild the countdown restarts at 50; every other rescale only halves the
    // cumulative values.
    rebuildCountdown--;
    if (rebuildCountdown != 0) {
        // Halving works on the cumulative values.
        std::vector<uint32_t> cum(n + 1, 0);
        for (size_t i = 0; i < n; i++) cum[i] = CumFrom(i);
        // Walks from the last place up and forces each halved value above the one after it, so
        // every frequency stays at least 1. Example: freqs {1, 20} give cum {21, 20, 0}, halved to
        // {10, 10, 0}; place 0 is raised to 11, giving freqs {1, 10}.
        for (size_t k = n; k-- > 0;) {
            cum[k] /= 2;
            if (cum[k] <= cum[k + 1]) cum[k] = cum[k + 1] + 1;
        }
        for (size_t i = 0; i < n; i++) freqs[i] = cum[i] - cum[i + 1];
        return;
    }
    rebuildCountdown = 50;
    // A full rebuild halves each frequency rounding up, so 1 stays 1, then orders the places by
    // descending frequency, each symbol moving with its frequency.
    for (uint32_t& f : freqs) f = (f + 1) / 2;
    for (size_t i = 0; i + 1 < n; i++) {
        for (size_t j = i + 1; j < n; j++) {
            if (freqs[j] > freqs[i]) {
                std::swap(freqs[i], freqs[j]);
                std::swap(symbols[i], symbols[j]);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// RefArithmeticEncoder

void RefArithmeticEncoder::Emit(uint8_t bit) {
    arithBits_.push_back(bit);
    // Each pending bit, deferred while the interval straddled the middle, comes out as the
    // complement of the next decided bit.
    for (; pending_ > 0; pending_--) arithBits_.push_back(static_cast<uint8_t>(bit ^ 1));
}

// Narrows the 16-bit interval [low_, high_] to the share cumLow..cumHigh of total, then shifts out
// settled bits: both ends below 0x8000 emit 0, both at or above it emit 1, and both in the middle
// quarters defer a pending bit; the loop stops when none applies.
void RefArithmeticEncoder::Encode(uint32_t cumLow, uint32_t cumHigh, uint32_t total) {
    uint32_t range = high_ - low_ + 1;
    high_ = low_ + cumHigh * range / total - 1;
    low_ = low_ + cumLow * range / total;
    for (;;) {
        if (high_ < 0x8000) {
            Emit(0);
        } else if (low_ >= 0x8000) {
            Emit(1);
            low_ -= 0x8000;
            high_ -= 0x8000;
        } else if (low_ >= 0x4000 && high_ < 0xC000) {
            pending_++;
            low_ -= 0x4000;
            high_ -= 0x4000;
        } else {
            break;
        }
        // Each pass doubles the interval, shifting a 1 into high_ so that it stays the top of its
        // range.
        low_ = 2 * low_;
        high_ = 2 * high_ + 1;
    }
}

void RefArithmeticEncoder::RawBits(uint32_t bitCount, uint32_t value) {
    // The decoder has read 16 arithmetic bits more than the encoder has
    // produced (pending bits count as produced: each stands for one shift).
    RawGroup group;
    group.beforeArithBit = 16 + arithBits_.size() + pending_;
    // The low bitCount bits of value, most significant first.
    for (uint32_t i = bitCount; i-- > 0;) group.bits.push_back(static_cast<uint8_t>((value >> i) & 1));
    raw_.push_back(std::move(group));
}

std::vector<uint8_t> RefArithmeticEncoder::Finish() {
    // Renormalisations done so far, pending bits included, counted before the two closing bits are
    // added.
    size_t shifts = arithBits_.size() + pending_;
    // Two bits select a value inside the final interval.
    pending_++;
    Emit(low_ < 0x4000 ? 0 : 1);
    // The decoder reads 16 bits beyond the last shift; they must lie inside
    // the block.
    while (arithBits_.size() < shifts + 16) arithBits_.push_back(0);

    std::vector<uint8_t> bits;
    size_t next = 0;
    // j runs one past the end so that groups recorded at the final position are still placed; each
    // raw group goes just before the arithmetic bit it was recorded against.
    for (size_t j = 0; j <= arithBits_.size(); j++) {
        while (next < raw_.size() && raw_[next].beforeArithBit == j) {
            bits.insert(bits.end(), raw_[next].bits.begin(), raw_[next].bits.end());
            next++;
        }
        if (j < arithBits_.size()) bits.push_back(arithBits_[j]);
    }
    assert(next == raw_.size());
    // Packed most significant bit first; the last byte is padded with zeros.
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); i++) {
        if (bits[i]) bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    *this = RefArithmeticEncoder();
    return bytes;
}

// ---------------------------------------------------------------------------
// RefQuantumEncoder

const uint32_t RefQuantumEncoder::lengthBase[27] = {0,  1,  2,  3,  4,  5,  6,  8,   10,  12,  14,  18,  22, 26,
                                                    30, 38, 46, 54, 62, 78, 94, 110, 126, 158, 190, 222, 254};
const uint32_t RefQuantumEncoder::lengthExtra[27] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                     3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Slots 0 to 3 carry no extra bits, then two slots share each count: 4 and 5 carry 1, 6 and 7
// carry 2, and so on up to slot 41 with 19.
uint32_t RefQuantumEncoder::PositionExtra(uint32_t slot) { return slot < 4 ? 0 : slot / 2 - 1; }

uint32_t RefQuantumEncoder::PositionBase(uint32_t slot) {
    // Built once: each base is the previous base plus the span of the previous slot, giving 0, 1,
    // 2, 3, 4, 6, 8, 12, 16 and so on; slot 23 starts at 3072 with 10 extra bits and ends at 4095.
    static const std::vector<uint32_t> bases = [] {
        std::vector<uint32_t> table(43, 0);
        for (uint32_t s = 1; s <= 42; s++) table[s] = table[s - 1] + (1u << PositionExtra(s - 1));
        return table;
    }();
    return bases[slot];
}

// The window holds 2^windowBits bytes, all zero at the start.
RefQuantumEncoder::RefQuantumEncoder(int windowBits) : windowBits_(windowBits), window_(1u << windowBits, 0) {
    InitModels();
}

void RefQuantumEncoder::InitModels() {
    // With windowBits 16 the three position models get 24, 32 and 32 slots. Length-3 distances up
    // to 4096 need values up to 4095, which slot 23 covers; length 4 reaches 262143 with slot 35,
    // so caps of 24 and 36 suffice.
    int slots = 2 * windowBits_;
    models_[RefSelector] = RefModel(7);
    for (int k = 0; k < 4; k++) models_[RefLiteral0 + k] = RefModel(64);
    models_[RefLength] = RefModel(27);
    models_[RefPos3] = RefModel(std::min(slots, 24));
    models_[RefPos4] = RefModel(std::min(slots, 36));
    models_[RefPos5] = RefModel(slots);
}

void RefQuantumEncoder::ResetFolder() {
    // Only windowPos_ and the models restart; the window bytes and output_ are kept, which is why
    // the stream builders slice output from their own start offset.
    windowPos_ = 0;
    InitModels();
}

void RefQuantumEncoder::Symbol(int modelId, uint32_t symbol) {
    RefModel& model = models_[modelId];
    size_t place = model.PlaceOf(symbol);
    // The symbol's interval runs from the cumulative value of the next place up to its own, out of
    // Total; its frequency grows only after it is encoded.
    coder_.Encode(model.CumFrom(place + 1), model.CumFrom(place), model.Total());
    model.Update(place);
}

void RefQuantumEncoder::Put(uint8_t byte) {
    // Masking wraps the position into the window, whose size is a power of two.
    window_[windowPos_ & (windowSize() - 1)] = byte;
    windowPos_++;
    output_.push_back(byte);
    blockOutput_++;
}

void RefQuantumEncoder::Literal(uint8_t byte) {
    // byte / 64 picks one of four 64-symbol literal models; e.g. 'a' (97) is selector 1, symbol
    // 33.
    Symbol(RefSelector, byte / 64);
    Symbol(RefLiteral0 + byte / 64, byte % 64);
    Put(byte);
}

uint32_t RefQuantumEncoder::MaxDistance(uint32_t length) const {
    // Example: in a 2^16 window, length 4 is capped at 65536 and length 3 stays at 4096.
    uint32_t reach = length == 3 ? 4096 : length == 4 ? 262144 : 0xFFFFFFFF;
    return std::min(reach, windowSize());
}

void RefQuantumEncoder::Match(uint32_t length, uint32_t distance) {
    assert(length >= 3 && length <= 259);
    assert(distance >= 1 && distance <= MaxDistance(length));
    int posModel;
    // Selectors 4, 5 and 6 mark matches of length 3, length 4, and length 5 or more, each with its
    // own position model.
    if (length == 3) {
        Symbol(RefSelector, 4);
        posModel = RefPos3;
    } else if (length == 4) {
        Symbol(RefSelector, 5);
        posModel = RefPos4;
    } else {
        Symbol(RefSelector, 6);
        uint32_t value = length - 5;
        uint32_t slot = 26;
        while (lengthBase[slot] > value) slot--;
        Symbol(RefLength, slot);
        Raw(lengthExtra[slot], value - lengthBase[slot]);
        posModel = RefPos5;
    }
    uint32_t value = distance - 1;
    uint32_t slot = 41;
    while (PositionBase(slot) > value) slot--;
    Symbol(posModel, slot);
    Raw(PositionExtra(slot), value - PositionBase(slot));

    uint32_t mask = windowSize() - 1;
    // Copies byte by byte, so a distance shorter than the length repeats bytes this match has just
    // written.
    for (uint32_t i = 0; i < length; i++) Put(window_[(windowPos_ - distance) & mask]);
}

std::vector<uint8_t> RefQuantumEncoder::EndBlock() {
    // Saves the block's output count for lastBlockOutput and resets it for the next block.
    lastBlockOutput_ = blockOutput_;
    blockOutput_ = 0;
    return coder_.Finish();
}

// ---------------------------------------------------------------------------
// Stream builders

static void EndStreamBlock(RefQuantumEncoder& encoder, RefStream& stream) {
    // Each block's bytes are stored together with its output size, since the decoder is given
    // both.
    stream.blocks.push_back(encoder.EndBlock());
    stream.blockSizes.push_back(encoder.lastBlockOutput());
}

RefStream RandomStream(RefQuantumEncoder& encoder, uint32_t seed, uint32_t outputBytes, uint32_t blockBytes) {
    std::mt19937 rng(seed);
    RefStream stream;
    // Output accumulates across folders, so the expected bytes are taken from this offset on.
    size_t startOutput = encoder.output().size();
    uint32_t total = 0;
    while (total < outputBytes) {
        // Every block holds blockBytes of output except the last, which holds the remainder; e.g.
        // 150000 bytes in 32768-byte blocks gives four full blocks and one of 18928.
        uint32_t target = std::min(blockBytes, outputBytes - total);
        while (encoder.blockOutputSoFar() < target) {
            uint32_t room = target - encoder.blockOutputSoFar();
            uint32_t pick = rng() % 100;
            // Matches reach only bytes written since the folder began.
            uint32_t produced = encoder.produced();
            if (produced == 0 || room < 3 || pick < 35) {
                uint8_t byte = (rng() % 4 != 0) ? static_cast<uint8_t>("etaoin shrdlu"[rng() % 13])
                                                : static_cast<uint8_t>(rng() % 256);
                encoder.Literal(byte);
                continue;
            }
            uint32_t length;
            uint32_t kind = rng() % 10;
            if (kind < 3) length = 3;
            else if (kind < 5) length = 4;
            else if (kind < 6) length = 259;
            else length = 5 + rng() % 60;
            // The length is cut to the room left so the block ends exactly at target; the room is
            // at least 3 here.
            if (length > room) length = room;
            // The distance is limited both by the reach for this length and by the bytes produced
            // so far in this folder.
            uint32_t maxDistance = std::min(encoder.MaxDistance(length), produced);
            uint32_t distance;
            // 40% of distances are short (up to 64), 40% fall anywhere in reach, and 20% are among
            // the farthest 16.
            uint32_t spread = rng() % 10;
            if (spread < 4) distance = 1 + rng() % std::min<uint32_t>(maxDistance, 64);
            else if (spread < 8) distance = 1 + rng() % maxDistance;
            else distance = maxDistance - rng() % std::min<uint32_t>(maxDistance, 16);
            encoder.Match(length, distance);
        }
        total += target;
        EndStreamBlock(encoder, stream);
    }
    stream.expected.assign(encoder.output().begin() + static_cast<std::ptrdiff_t>(startOutput), encoder.output().end());
    return stream;
}

RefStream GreedyStream(RefQuantumEncoder& encoder, const std::vector<uint8_t>& data) {
    RefStream stream;
    size_t startOutput = encoder.output().size();
    const uint32_t hashBits = 16;
    // For each 16-bit hash of three bytes, head holds the last position seen; -1 means none.
    std::vector<int64_t> head(1u << hashBits, -1);
    auto hashAt = [&](size_t pos) {
        uint32_t v = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16);
        // Multiplicative hash of three bytes, keeping the top 16 bits of the 32-bit product.
        return (v * 2654435761u) >> (32 - hashBits);
    };
    size_t pos = 0;
    while (pos < data.size()) {
        // Blocks cover 32768 input bytes, which is also their output size.
        size_t blockEnd = std::min(data.size(), pos + 32768);
        while (pos < blockEnd) {
            size_t length = 0;
            size_t distance = 0;
            // A position is hashed only where three bytes remain in the block, and it replaces the
            // earlier candidate either way.
            if (pos + 3 <= blockEnd) {
                uint32_t h = hashAt(pos);
                int64_t candidate = head[h];
                head[h] = static_cast<int64_t>(pos);
                if (candidate >= 0) {
                    distance = pos - static_cast<size_t>(candidate);
                    // Matches stop at 259 bytes and at the block end, so no match crosses into the
                    // next block.
                    size_t limit = std::min<size_t>(259, blockEnd - pos);
                    while (length < limit && data[candidate + length] == data[pos + length]) length++;
                    // A candidate shorter than 3, or farther than the length's reach, falls back
                    // to a literal.
                    if (length < 3 || distance > encoder.MaxDistance(static_cast<uint32_t>(length))) length = 0;
                }
            }
            if (length == 0) {
                encoder.Literal(data[pos]);
                pos++;
                continue;
            }
            encoder.Match(static_cast<uint32_t>(length), static_cast<uint32_t>(distance));
            // Positions inside the match are hashed as well, so later data can match them.
            for (size_t k = 1; k < length && pos + k + 3 <= blockEnd; k++) head[hashAt(pos + k)] = pos + k;
            pos += length;
        }
        EndStreamBlock(encoder, stream);
    }
    stream.expected.assign(encoder.output().begin() + static_cast<std::ptrdiff_t>(startOutput), encoder.output().end());
    return stream;
}
