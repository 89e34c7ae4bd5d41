// cabinet_summary.cpp: reads the header, reserve sizes, set names and folder
// entries of a cabinet, just far enough for the compression words.
#include "cabinet_summary.h"

#include <cstdio>

namespace {

// The bits of the header's flags word, read at offset 30, that decide which optional parts follow
// the fixed 36-byte header: the reserve sizes and the two pairs of strings.
const uint16_t flagHasPrevious = 1, flagHasNext = 2, flagHasReserve = 4;

struct FileCloser {
    FILE* stream;
    ~FileCloser() {
        if (stream != nullptr) std::fclose(stream);
    }
};

// A short read, whether at end of file or on an error, counts as failure.
bool ReadBytes(FILE* stream, uint8_t* buffer, size_t count) { return std::fread(buffer, 1, count, stream) == count; }

// Little-endian: the bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

// Moves past a NUL-terminated string of at most 255 characters.
bool SkipString(FILE* stream) {
    // 256 reads allow 255 characters plus the terminating NUL; a longer string fails, as does end
    // of file.
    for (int i = 0; i < 256; ++i) {
        const int c = std::fgetc(stream);
        if (c == EOF) return false;
        if (c == 0) return true;
    }
    return false;
}

}  // namespace

bool ReadFolderCompressions(const std::string& path, std::vector<uint16_t>* words) {
    FileCloser file{std::fopen(path.c_str(), "rb")};
    uint8_t header[36];
    if (file.stream == nullptr || !ReadBytes(file.stream, header, sizeof header)) return false;
    const uint16_t folderCount = Le16(header + 26);
    const uint16_t flags = Le16(header + 30);
    size_t folderReserve = 0;
    if (flags & flagHasReserve) {
        uint8_t sizes[4];
        if (!ReadBytes(file.stream, sizes, sizeof sizes)) return false;
        // The third size byte is the reserve after each folder entry; the first two,
        // little-endian, are the header's own reserve, skipped at once.
        folderReserve = sizes[2];
        if (std::fseek(file.stream, Le16(sizes), SEEK_CUR) != 0) return false;
    }
    // Each of the previous and next links is two strings, a cabinet name and a disk name.
    const int strings = ((flags & flagHasPrevious) ? 2 : 0) + ((flags & flagHasNext) ? 2 : 0);
    for (int i = 0; i < strings; ++i) {
        if (!SkipString(file.stream)) return false;
    }
    // Cleared only once the header has been read, so an early failure leaves words as they were; a
    // failure among the entries leaves those read so far.
    words->clear();
    for (uint16_t i = 0; i < folderCount; ++i) {
        uint8_t entry[8];
        if (!ReadBytes(file.stream, entry, sizeof entry)) return false;
        // Each 8-byte entry is followed by the per-folder reserve; the compression word is the
        // entry's last two bytes.
        if (folderReserve != 0 && std::fseek(file.stream, static_cast<long>(folderReserve), SEEK_CUR) != 0)
            return false;
        words->push_back(Le16(entry + 6));
    }
    return true;
}

std::string CompressionWordName(uint16_t word) {
    switch (word & 0x000F) {
        case 0: return "none";
        case 1: return "MSZIP";
        // Bits 8 to 12 hold the window size: the word 0x1502 gives "Quantum:21".
        case 2: return "Quantum:" + std::to_string((word >> 8) & 0x1F);
        default: return "type " + std::to_string(word & 0x000F);
    }
}
