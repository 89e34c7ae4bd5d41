// sample_data.cpp: the sample data generators.
#include "sample_data.h"

namespace {

// The generators' own starting states, so that equal seeds of different
// generators do not give related bytes.
uint32_t SeedState(uint32_t seed, uint32_t salt) { return seed * 2654435761u + salt; }

}  // namespace

Bytes RandomBytes(uint32_t seed, size_t count) {
    // Salt 1 keeps this sequence apart from other generators' for the same seed.
    TestRandom random(SeedState(seed, 1));
    Bytes bytes(count);
    // Only the top byte of each xorshift state is used.
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random.Next() >> 24);
    return bytes;
}

Bytes WordText(uint32_t seed, size_t count) {
    static const char* const words[] = {"the",     "of",      "and",    "cabinet", "folder",  "window", "quantum",
                                        "model",   "symbol",  "block",  "decoder", "encoder", "match",  "literal",
                                        "between", "through", "system", "install", "driver",  "setup",  "a",
                                        "is",      "was",     "which",  "archive", "extract", "memory", "page"};
    const uint32_t wordCount = sizeof words / sizeof words[0];
    TestRandom random(SeedState(seed, 0x9E37));
    std::vector<uint32_t> successors(wordCount * 3);
    // Each word gets three successors, drawn once per seed, so word pairs recur and the text
    // compresses.
    for (uint32_t& s : successors) s = random.Next() % wordCount;
    Bytes text;
    text.reserve(count + 16);
    uint32_t word = 0;
    uint32_t line = 0;
    while (text.size() < count) {
        const uint32_t pick = random.Next();
        // Four picks in five follow one of the current word's three successors; the fifth (pick %
        // 5 == 0) jumps to any word.
        word = pick % 5 ? successors[word * 3 + (pick >> 8) % 3] : (pick >> 8) % wordCount;
        for (const char* c = words[word]; *c; c++) text.push_back(static_cast<uint8_t>(*c));
        // Every word counts as 8 columns whatever its length, so a line break follows each 9th
        // word, when line passes 64.
        line += 8;
        // About one word in 16 gets a comma after it.
        if ((pick >> 16) % 16 == 0) text.push_back(',');
        if (line > 64) {
            text.push_back('\n');
            line = 0;
        } else {
            text.push_back(' ');
        }
    }
    // The loop overshoots by up to a word and its separators, so the text is cut back to count.
    text.resize(count);
    return text;
}

Bytes TextBytes(uint32_t seed, size_t count) {
    static const char* const words[] = {"kestrel ", "cabinet ", "folder ", "block ", "deflate ",  "window ",
                                        "quantum ", "stored ",  "\n",      "set ",   "spanning ", "checksum "};
    // Seeded by its own mix rather than SeedState.
    TestRandom random(seed * 2246822519u + 7);
    Bytes bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const uint32_t pick = random.Next();
        if (pick % 17 == 0 && bytes.size() > 40000) {
            // A repeat from far back, beyond the block at hand.
            const size_t from = bytes.size() - 33000 - pick % 4000;
            for (size_t i = 0; i < 64 && bytes.size() < count; ++i) bytes.push_back(bytes[from + i]);
            continue;
        }
        // Words are cut at count, so no resize is needed afterwards.
        for (const char* c = words[pick % 12]; *c; c++) {
            if (bytes.size() < count) bytes.push_back(static_cast<uint8_t>(*c));
        }
    }
    return bytes;
}

Bytes CodeLikeBytes(uint32_t seed, size_t count) {
    TestRandom random(SeedState(seed, 0x9E37));
    Bytes data;
    data.reserve(count + 32);
    uint32_t id = 500;
    while (data.size() < count) {
        const uint32_t pick = random.Next();
        // Two picks in three make an instruction, the third a record.
        if (pick % 3) {
            // Code-like: an opcode from a small set, a ModRM byte, a small
            // immediate or a call to one of a few targets.
            static const uint8_t opcodes[] = {0x8B, 0x89, 0x83, 0xE8, 0x50, 0x58, 0x85, 0x74, 0xC3, 0x55};
            const uint8_t op = opcodes[(pick >> 4) % sizeof opcodes];
            data.push_back(op);
            if (op == 0xE8) {
                // The 4 bytes are 0x1000 times one of 40 multiples, minus the offset where they
                // are stored: at offset 0x20 with multiple 3 they are E0 2F 00 00.
                const uint32_t target = 0x1000 * ((pick >> 12) % 40) - static_cast<uint32_t>(data.size());
                for (int i = 0; i < 4; i++) data.push_back(static_cast<uint8_t>(target >> (8 * i)));
            } else if (op != 0xC3 && op != 0x50 && op != 0x58 && op != 0x55) {
                data.push_back(static_cast<uint8_t>(0x40 + (pick >> 20) % 64));
                data.push_back(static_cast<uint8_t>((pick >> 24) & 0x3C));
            }
        } else {
            // A record: increasing id, flags, a small count, some noise.
            for (int i = 0; i < 4; i++) data.push_back(static_cast<uint8_t>(id >> (8 * i)));
            id++;
            data.push_back(static_cast<uint8_t>((pick >> 8) % 4));
            data.push_back(0);
            data.push_back(static_cast<uint8_t>((pick >> 12) % 200));
            data.push_back(static_cast<uint8_t>(pick >> 24));
        }
    }
    data.resize(count);
    return data;
}

Bytes MixedBytes(uint32_t seed, size_t count) {
    TestRandom random(seed);
    Bytes data;
    data.reserve(count);
    while (data.size() < count) {
        const uint32_t kind = random.Below(4);
        // Runs are 1 to 20000 bytes long. Each run's generator is seeded from this stream, so the
        // whole result follows from seed.
        const size_t run = 1 + random.Below(20000);
        if (kind == 0) {
            const Bytes noise = RandomBytes(random.Next(), run);
            data.insert(data.end(), noise.begin(), noise.end());
        } else if (kind == 1) {
            const Bytes text = WordText(random.Next(), run);
            data.insert(data.end(), text.begin(), text.end());
        } else if (kind == 2) {
            data.insert(data.end(), run, static_cast<uint8_t>(random.Next()));
        } else if (!data.empty()) {
            // Repeat an earlier stretch, possibly from far back.
            const size_t from = random.Below(static_cast<uint32_t>(data.size()));
            // from + run may pass the old end; the copy then reads bytes it just appended and
            // repeats periodically. For example, size 10 and from 8 repeat bytes 8 and 9.
            for (size_t i = 0; i < run; i++) data.push_back(data[from + i]);
        }
    }
    // The last run may overshoot count, so it is cut back.
    data.resize(count);
    return data;
}
