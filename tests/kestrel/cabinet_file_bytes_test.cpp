// Tests of the announced file bytes of a cabinet, read from hand-built
// headers and file lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cabinet_file_bytes.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void PutU16(Bytes* out, uint32_t value) {
    out->push_back(static_cast<unsigned char>(value));
    out->push_back(static_cast<unsigned char>(value >> 8));
}

void PutU32(Bytes* out, uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

struct Entry {
    uint32_t size;
    uint16_t folder;
    const char* name;
};

// A cabinet header, one folder entry, the file list and some data bytes.
// listPadding puts bytes between the folder entry and the file list, as a
// reserve area would.
Bytes Cabinet(const std::vector<Entry>& entries, uint32_t listPadding = 0) {
    Bytes out = {'M', 'S', 'C', 'F'};
    PutU32(&out, 0);                                      // reserved1
    PutU32(&out, 0);                                      // cbCabinet (not read)
    PutU32(&out, 0);                                      // reserved2
    PutU32(&out, 36 + 8 + listPadding);                   // coffFiles
    PutU32(&out, 0);                                      // reserved3
    out.push_back(3);                                     // versionMinor
    out.push_back(1);                                     // versionMajor
    PutU16(&out, 1);                                      // cFolders
    PutU16(&out, static_cast<uint32_t>(entries.size()));  // cFiles
    PutU16(&out, 0);                                      // flags
    PutU16(&out, 0x4B53);                                 // setID
    PutU16(&out, 0);                                      // iCabinet
    PutU32(&out, 0);                                      // folder: coffCabStart
    PutU16(&out, 0);                                      // folder: cCFData
    PutU16(&out, 0);                                      // folder: typeCompress
    out.insert(out.end(), listPadding, 0xEE);
    for (const Entry& e : entries) {
        PutU32(&out, e.size);    // cbFile
        PutU32(&out, 0);         // uoffFolderStart
        PutU16(&out, e.folder);  // iFolder
        PutU16(&out, 0x5000);    // date
        PutU16(&out, 0);         // time
        PutU16(&out, 0x20);      // attribs
        out.insert(out.end(), e.name, e.name + strlen(e.name) + 1);
    }
    return out;
}

uint32_t ReadFromBytes(void* context, uint32_t offset, void* buffer, uint32_t count) {
    const Bytes* bytes = static_cast<const Bytes*>(context);
    if (offset >= bytes->size()) return 0;
    uint32_t left = static_cast<uint32_t>(bytes->size()) - offset;
    uint32_t got = count < left ? count : left;
    memcpy(buffer, bytes->data() + offset, got);
    return got;
}

TEST(CabinetFileBytes, SumsTheAnnouncedSizes) {
    std::string longName(255, 'n');
    struct Case {
        const char* name;
        Bytes cabinet;
        int ok;
        uint64_t fileBytes;
    } cases[] = {
        {"three files", Cabinet({{10, 0, "a.txt"}, {0, 0, "empty"}, {5000, 0, "dir\\b.bin"}}), 1, 5010},
        {"no files", Cabinet({}), 1, 0},
        {"all files empty", Cabinet({{0, 0, "a"}, {0, 0, "b"}}), 1, 0},
        {"over 4 GB in total", Cabinet({{0xFFFFFFFFu, 0, "a"}, {0xFFFFFFFFu, 0, "b"}, {2, 1, "c"}}), 1, 0x200000000ull},
        {"continued files: counted where they begin",
         Cabinet(
             {{100, 0xFFFD, "from-previous"}, {200, 0xFFFF, "both-ways"}, {300, 0xFFFE, "to-next"}, {7, 0, "whole"}}),
         1, 307},
        {"a file list behind a reserve area", Cabinet({{42, 0, "x"}}, 300), 1, 42},
        {"a name of 255 characters", Cabinet({{9, 0, longName.c_str()}, {1, 0, "y"}}), 1, 10},
        {"not a cabinet", Bytes(64, 'M'), 0, 0},
        {"shorter than a header", Bytes{'M', 'S', 'C', 'F', 0, 0}, 0, 0},
    };
    for (Case& c : cases) {
        uint64_t fileBytes = 99;
        EXPECT_EQ(ReadCabinetFileBytes(ReadFromBytes, &c.cabinet, &fileBytes), c.ok) << c.name;
        EXPECT_EQ(fileBytes, c.fileBytes) << c.name;
    }
}

TEST(CabinetFileBytes, AListCutShortIsRefused) {
    Bytes whole = Cabinet({{10, 0, "a.txt"}, {20, 0, "b.txt"}});
    uint64_t fileBytes = 0;
    ASSERT_EQ(ReadCabinetFileBytes(ReadFromBytes, &whole, &fileBytes), 1);
    ASSERT_EQ(fileBytes, 30u);
    // Every cut inside the second entry, its name's NUL included.
    for (size_t cut = whole.size() - 1; cut > whole.size() - 1 - (16 + 6); --cut) {
        Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
        fileBytes = 99;
        EXPECT_EQ(ReadCabinetFileBytes(ReadFromBytes, &part, &fileBytes), 0) << cut;
        EXPECT_EQ(fileBytes, 0u) << cut;
    }
    // A name without its NUL within 256 bytes.
    Bytes endless = Cabinet({{10, 0, "a"}});
    endless.pop_back();
    endless.insert(endless.end(), 400, 'z');
    EXPECT_EQ(ReadCabinetFileBytes(ReadFromBytes, &endless, &fileBytes), 0);
}

}  // namespace
