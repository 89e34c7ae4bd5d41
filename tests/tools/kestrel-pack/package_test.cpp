// package_test.cpp: packages assembled from the test stubs: entries read back,
// other resources kept, layout and marker, split parts, overrides, and the
// faults that verify must find.
#include <gtest/gtest.h>

#include <algorithm>

#include "byte_io.h"
#include "pack_test_support.h"
#include "package_build.h"
#include "checksum.h"
#include "entry_texts.h"
#include "package_checksum.h"
#include "package_entries.h"
#include "package_verify.h"
#include "pe_image.h"
#include "string_table.h"

namespace {

// A stub to run every test against: the name shown in test names and the function that loads its
// bytes.
struct StubCase {
    const char* name;
    std::vector<uint8_t> (*load)();
};

// Lets GoogleTest print a parameter by its name rather than as raw bytes.
void PrintTo(const StubCase& stubCase, std::ostream* out) { *out << stubCase.name; }

class PackageTest : public ::testing::TestWithParam<StubCase> {
protected:
    // Runs before each test, so every test gets a fresh stub and the same two-file cabinet holding
    // 30000 and 5000 content bytes. Those two sizes give the 35000 that verify is expected to
    // extract.
    void SetUp() override {
        stub = GetParam().load();
        payload = MakeCabinet({{"setup.exe", RandomBytes(1, 30000)}, {"data\\notes.txt", RandomBytes(2, 5000)}});
    }

    // When assembly fails, this records a failure and returns an empty package, so a test that
    // goes on sees no file and no parts.
    AssembledPackage Assemble(const PackageSettings& settings) {
        AssembledPackage package;
        std::string error;
        EXPECT_TRUE(AssemblePackage(stub, payload, settings, &package, &error)) << error;
        return package;
    }

    // The files beside a package: its parts and the additional cabinets that
    // FullSettings names.
    static std::map<std::string, std::vector<uint8_t>> PartFiles(const AssembledPackage& package,
                                                                 const std::string& base) {
        // The two additional cabinets are present but empty, and lang.cab is left out so the
        // optional cabinet is reported missing. Parts are numbered from 1, so part 2 of base
        // "package" is the "package.002" used in the damage cases.
        std::map<std::string, std::vector<uint8_t>> files = {{"extra1.cab", {}}, {"extra2.cab", {}}};
        for (size_t n = 0; n < package.parts.size(); ++n) {
            files[SplitPartName(base, static_cast<uint32_t>(n + 1))] = package.parts[n];
        }
        return files;
    }

    std::vector<uint8_t> stub;
    std::vector<uint8_t> payload;
};

// The settings most tests start from. The second program's case differs from the cabinet's
// data\\notes.txt, and the verify tests still expect a pass with it.
PackageSettings FullSettings() {
    PackageSettings settings;
    // Programs that the payload holds, and no picked folder (with which kestrel
    // starts none): verify checks both.
    settings.programs = {{"setup.exe", "/quiet /log:<tempdir>install.log"}, {"DATA\\notes.txt", ""}};
    settings.cleanupWorkDir = false;
    settings.showProgress = false;
    settings.askForFolder = false;
    settings.hasBrowseTitle = true;
    settings.browseTitle = "Choisissez un dossier \xE9t\xE9 \x80";  // é, é and the euro sign in Windows-1252
    // Commas separate the cabinet names, exactly as they appear in entry 464.
    settings.additionalCabinets = "extra1.cab,extra2.cab";
    settings.optionalCabinets = "lang.cab";
    settings.partBaseName = "package";
    return settings;
}

// The string table must hold exactly these entries. Entry 461 carries the stub size, 468 and 469
// the payload size, and 300 the first program's arguments; the second program's empty arguments
// give no entry 301.
TEST_P(PackageTest, StringTableReadsBackExactly) {
    const AssembledPackage package = Assemble(FullSettings());
    const std::string stubSize = std::to_string(package.stubBytes);
    const std::string payloadSize = std::to_string(payload.size());
    const StringEntries expected = {
        {103, "Kestrel Fixture"},
        {112, "Please wait..."},
        {113, "Cannot write the file"},
        {114, "Error"},
        {115, "Choisissez un dossier \xE9t\xE9 \x80"},
        {116, "Extracting"},
        {117, "Complete"},
        {200, "setup.exe"},
        {201, "DATA\\notes.txt"},
        {300, "/quiet /log:<tempdir>install.log"},
        {460, "0"},
        {461, stubSize},
        {462, "0"},
        {463, "0"},
        {464, "extra1.cab,extra2.cab"},
        {465, "package"},
        {466, "0"},
        {467, "2"},
        {468, payloadSize},
        {469, payloadSize},
        {470, "lang.cab"},
        {471, "0"},
    };
    // The stale entries 250 and 460 of the stub are gone; nothing else appears.
    EXPECT_EQ(StringsOfImage(package.file), expected);
}

// The non-string resources are compared by position, so the packer must keep their order as well
// as their type, name, language, code page and bytes.
TEST_P(PackageTest, EveryOtherResourceIsKeptByteForByte) {
    const AssembledPackage package = Assemble(FullSettings());
    const auto others = [](const ResourceTree& tree) {
        std::vector<ResourceItem> items;
        for (const ResourceItem& item : tree.items) {
            if (!(item.type.isId && item.type.id == resourceTypeString)) items.push_back(item);
        }
        return items;
    };
    const std::vector<ResourceItem> before = others(TreeOfImage(stub));
    const std::vector<ResourceItem> after = others(TreeOfImage(package.file));
    // Icon, group icon, dialog in two languages, menu, accelerators, version,
    // named RCDATA and manifest.
    ASSERT_EQ(before.size(), 9u);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(after[i].type == before[i].type) << i;
        EXPECT_TRUE(after[i].name == before[i].name) << i;
        EXPECT_EQ(after[i].language, before[i].language) << i;
        EXPECT_EQ(after[i].codePage, before[i].codePage) << i;
        EXPECT_EQ(after[i].data, before[i].data) << i;
    }
}

// An unsplit package is the rewritten image of stubBytes bytes, a 15-byte marker, then the whole
// payload. The image must end exactly where the marker starts.
TEST_P(PackageTest, LayoutMarkerAndChecksum) {
    const AssembledPackage package = Assemble(FullSettings());
    const std::vector<uint8_t>& file = package.file;
    ASSERT_EQ(file.size(), package.stubBytes + 15 + payload.size());
    EXPECT_EQ(ReadNumber(package.entries.at(EntryStubSize).c_str()), static_cast<int64_t>(package.stubBytes));

    PeImage image;
    std::string error;
    ASSERT_TRUE(ParsePeImage(file, &image, &error)) << error;
    EXPECT_EQ(image.imageEnd, package.stubBytes);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), file.end() - static_cast<ptrdiff_t>(payload.size())));

    // The checksum over the image and the payload, computed here byte by byte.
    uint32_t expected = 0;
    // The marker's own 15 bytes are skipped: the checksum runs over the image bytes and then
    // straight on over the payload.
    for (size_t i = 0; i < package.stubBytes; ++i) expected = ChecksumStep(expected, file[i], 0x1021);
    for (uint8_t byte : payload) expected = ChecksumStep(expected, byte, 0x1021);
    // The marker is the 7 characters "CRC1,0x" followed by the formatted digits, 15 characters in
    // all.
    const std::string marker(file.begin() + static_cast<ptrdiff_t>(package.stubBytes),
                             file.begin() + static_cast<ptrdiff_t>(package.stubBytes + 15));
    char digits[checksumDigitChars];
    FormatChecksum(expected, digits);
    EXPECT_EQ(marker, std::string("CRC1,0x") + digits);
    EXPECT_EQ(package.marker, marker);

    // Verify reads the parts and additional cabinets through the in-memory reader instead of from
    // disk.
    const auto beside = PartFiles(package, "package");
    const VerifyReport report = VerifyPackageBytes(file, MemoryBeside(&beside));
    EXPECT_TRUE(report.Passed()) << report.verdict << (report.problems.empty() ? "" : report.problems[0]);
    EXPECT_TRUE(report.extracted);
    EXPECT_EQ(report.cabinetFiles, 2u);
    EXPECT_EQ(report.cabinetFileBytes, 35000u);
    // The optional cabinet is missing: worth a note, not a fault.
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_NE(report.notes[0].find("lang.cab"), std::string::npos);
}

TEST_P(PackageTest, RewrittenImageIsConsistent) {
    const AssembledPackage package = Assemble(FullSettings());
    const std::vector<uint8_t> image(package.file.begin(), package.file.begin() + package.stubBytes);
    PeImage before, after;
    std::string error;
    ASSERT_TRUE(ParsePeImage(stub, &before, &error)) << error;
    ASSERT_TRUE(ParsePeImage(image, &after, &error)) << error;
    ASSERT_EQ(after.sections.size(), before.sections.size());
    EXPECT_EQ(after.fileAlignment, before.fileAlignment);
    EXPECT_EQ(after.sectionAlignment, before.sectionAlignment);
    // Built with a zero image checksum and no certificate entry, as a signing
    // tool expects them: the package checks the same before and after signing.
    EXPECT_EQ(after.checksum, 0u);

    // Only the resource section may move or change size, so every other section is compared with
    // the section at the same index in the stub.
    size_t rsrc = 0;
    ASSERT_TRUE(FindResourceSection(after, &rsrc, &error));
    uint64_t end = 0;
    for (size_t i = 0; i < after.sections.size(); ++i) {
        const PeSection& section = after.sections[i];
        // Sections touch in memory, start on the alignments, and all but the
        // resources keep their bytes.
        if (i > 0) {
            // Each section must start at the end of the previous one, rounded up to the section
            // alignment, so a grown resource section pushes the later sections up.
            EXPECT_EQ(section.virtualAddress,
                      AlignUp(uint64_t(after.sections[i - 1].virtualAddress) + after.sections[i - 1].Extent(),
                              after.sectionAlignment))
                << section.name;
        }
        EXPECT_EQ(section.rawPointer % after.fileAlignment, 0u) << section.name;
        EXPECT_EQ(section.rawSize % after.fileAlignment, 0u) << section.name;
        // end tracks the aligned end of the last section seen, which must equal sizeOfImage after
        // the loop.
        end = AlignUp(uint64_t(section.virtualAddress) + section.Extent(), after.sectionAlignment);
        if (i == rsrc) continue;
        const PeSection& old = before.sections[i];
        EXPECT_EQ(section.name, old.name);
        ASSERT_EQ(section.rawSize, old.rawSize) << section.name;
        EXPECT_TRUE(std::equal(stub.begin() + old.rawPointer, stub.begin() + old.rawPointer + old.rawSize,
                               image.begin() + section.rawPointer))
            << section.name;
    }
    EXPECT_EQ(after.sizeOfImage, end);
    // The resource directory must point at the rewritten section and cover its virtual size.
    EXPECT_EQ(after.directories[PeDirResource].rva, after.sections[rsrc].virtualAddress);
    EXPECT_EQ(after.directories[PeDirResource].size, after.sections[rsrc].virtualSize);
    // When the stub has relocations, their directory must move by exactly as much as the last
    // section moved, and keep its size.
    if (before.directories[PeDirBaseReloc].rva != 0) {
        const int64_t shift = int64_t(after.sections.back().virtualAddress) - before.sections.back().virtualAddress;
        EXPECT_EQ(after.directories[PeDirBaseReloc].rva, before.directories[PeDirBaseReloc].rva + shift);
        EXPECT_EQ(after.directories[PeDirBaseReloc].size, before.directories[PeDirBaseReloc].size);
    }
    // The bytes from the symbol table pointer to the image end must be copied unchanged and must
    // sit the same distance before the new image end.
    if (before.symbolTablePointer != 0) {
        const size_t bytes = before.imageEnd - before.symbolTablePointer;
        EXPECT_EQ(after.imageEnd - after.symbolTablePointer, bytes);
        EXPECT_TRUE(
            std::equal(stub.begin() + before.symbolTablePointer, stub.end(), image.begin() + after.symbolTablePointer));
    }
}

TEST_P(PackageTest, SplitPartsCarryTheTailInOrder) {
    struct SplitCase {
        uint32_t parts;
        bool hasHead;
        uint64_t head;
    };
    // The cases are one part and three parts with the head left to the packer, two parts with a
    // head of zero or 100 bytes, and four parts with a head of 34000 bytes.
    const SplitCase cases[] = {{1, false, 0}, {3, false, 0}, {2, true, 0}, {2, true, 100}, {4, true, 34000}};
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, head " + std::to_string(c.head));
        PackageSettings settings = FullSettings();
        settings.splitParts = c.parts;
        settings.hasHeadBytes = c.hasHead;
        settings.headBytes = c.head;
        const AssembledPackage package = Assemble(settings);
        ASSERT_EQ(package.parts.size(), c.parts);
        if (c.hasHead) {
            EXPECT_EQ(package.headBytes, c.head);
        }
        // The bytes after the marker are the head. Appending the parts in order must rebuild the
        // payload exactly, and the parts may differ in size by at most one byte.
        std::vector<uint8_t> joined(package.file.begin() + static_cast<ptrdiff_t>(package.stubBytes + 15),
                                    package.file.end());
        EXPECT_EQ(joined.size(), package.headBytes);
        // smallest starts at the payload size, which no part can exceed.
        size_t smallest = payload.size(), largest = 0;
        for (const std::vector<uint8_t>& part : package.parts) {
            joined.insert(joined.end(), part.begin(), part.end());
            smallest = std::min(smallest, part.size());
            largest = std::max(largest, part.size());
        }
        EXPECT_EQ(joined, payload);
        EXPECT_LE(largest - smallest, 1u);
        EXPECT_EQ(package.entries.at(EntrySplitPartCount), std::to_string(c.parts));
        // When the payload is split, entry EntryPayloadSize holds only the head's size.
        EXPECT_EQ(package.entries.at(EntryPayloadSize), std::to_string(package.headBytes));
        EXPECT_EQ(package.entries.at(EntryPartBaseName), "package");

        const auto parts = PartFiles(package, "package");
        const VerifyReport report = VerifyPackageBytes(package.file, MemoryBeside(&parts));
        EXPECT_TRUE(report.Passed()) << report.verdict << (report.problems.empty() ? "" : report.problems[0]);
    }
}

// Each case damages a fresh split package in one way; verify must fail and
// say so in words that point at the damage.
TEST_P(PackageTest, VerifyFindsDamage) {
    // Two parts, so that a part 2 exists to damage and to remove.
    PackageSettings settings = FullSettings();
    settings.splitParts = 2;
    AssembledPackage package = Assemble(settings);
    // "capital digits" needs a hexadecimal letter among the marker's eight
    // digits, and the checksum follows the fixture stub that this build's
    // compiler made: a longer browse title changes it until it has one.
    const auto hasHexLetter = [](const AssembledPackage& p) {
        // Offsets 7 to 14 after the image are the marker's eight digits, past its "CRC1,0x"
        // prefix. The digits are expected in lower case.
        return std::any_of(p.file.begin() + static_cast<ptrdiff_t>(p.stubBytes) + 7,
                           p.file.begin() + static_cast<ptrdiff_t>(p.stubBytes) + 15,
                           [](uint8_t c) { return c >= 'a' && c <= 'f'; });
    };
    for (int tries = 0; !hasHexLetter(package); ++tries) {
        ASSERT_LT(tries, 64) << "no checksum with a hexadecimal letter";
        // Each added character changes the browse title entry and so the checksum. After 64 tries
        // the test gives up.
        settings.browseTitle += ".";
        package = Assemble(settings);
    }
    struct DamageCase {
        const char* name;
        void (*damage)(std::vector<uint8_t>* file, std::map<std::string, std::vector<uint8_t>>* parts,
                       size_t stubBytes);
        const char* expected;  // in the verdict or a problem
        bool accepted;         // kestrel's verdict after the damage
    };
    // Byte 600 lies inside the image, and the file's last byte is in the payload head. Other cases
    // damage or drop part 2, upper-case the digits, or insert a zero byte between image and marker
    // so that the marker sits one byte later.
    const DamageCase cases[] = {
        {"byte in the stub", [](auto* file, auto*, size_t) { (*file)[600] ^= 0x01; }, "does not match", false},
        {"byte in the payload head", [](auto* file, auto*, size_t) { file->back() ^= 0x80; }, "does not match", false},
        {"byte in part 2", [](auto*, auto* parts, size_t) { (*parts)["package.002"][10] ^= 0x10; }, "does not match",
         false},
        {"part 2 missing", [](auto*, auto* parts, size_t) { parts->erase("package.002"); },
         "\"package.002\", is missing", false},
        {"capital digits",
         [](auto* file, auto*, size_t stub) {
             // Upper-cases the eight marker digits in place. The digits 0 to 9 are unchanged by
             // this, which is why a letter among them was forced above.
             std::transform(file->begin() + stub + 7, file->begin() + stub + 15, file->begin() + stub + 7,
                            [](uint8_t c) { return static_cast<uint8_t>(std::toupper(c)); });
         },
         "capital", false},
        {"byte appended to the stub",
         [](auto* file, auto*, size_t stub) { file->insert(file->begin() + static_cast<ptrdiff_t>(stub), 0); },
         "marker lies at offset", true},  // kestrel does not cover the gap, so it accepts
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh copies of the file and parts, so one case's damage never
        // reaches the next.
        std::vector<uint8_t> file = package.file;
        auto parts = PartFiles(package, "package");
        c.damage(&file, &parts, package.stubBytes);
        const VerifyReport report = VerifyPackageBytes(file, MemoryBeside(&parts));
        // Every case must fail the full check; accepted states only whether kestrel itself would
        // take the package.
        EXPECT_FALSE(report.Passed());
        EXPECT_EQ(report.accepted, c.accepted) << report.verdict;
        std::string all = report.verdict;
        for (const std::string& problem : report.problems) all += "\n" + problem;
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    }
}

TEST_P(PackageTest, VerifyExtractsThePayload) {
    struct PayloadCase {
        const char* name;
        void (*damage)(std::vector<uint8_t>* cabinet);
        const char* expected;
    };
    // The third case sets a bit at byte 30 of the cabinet header, so the cabinet claims to belong
    // to a set, which verify will not extract.
    const PayloadCase cases[] = {
        // The first data block starts after the header, one folder and two file
        // entries; a byte near the end lies in the last block's data.
        {"byte in a data block", [](auto* c) { (*c)[c->size() - 100] ^= 0x01; }, "damaged"},
        {"no cabinet at all", [](auto* c) { (*c)[0] = 'X'; }, "does not begin with a cabinet"},
        {"cabinet of a set", [](auto* c) { (*c)[30] |= 0x02; }, "does not extract"},
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> broken = payload;
        c.damage(&broken);
        AssembledPackage package;
        std::string error;
        // The packer packs what it is given; the checksum then matches.
        ASSERT_TRUE(AssemblePackage(stub, broken, FullSettings(), &package, &error)) << error;
        const auto beside = PartFiles(package, "package");
        const VerifyReport report = VerifyPackageBytes(package.file, MemoryBeside(&beside));
        // So kestrel accepts the package, yet it fails verify because the payload does not
        // extract.
        EXPECT_TRUE(report.accepted) << report.verdict;
        EXPECT_FALSE(report.Passed());
        EXPECT_FALSE(report.extracted);
        std::string all;
        for (const std::string& problem : report.problems) all += problem + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    }
}

// Damage anywhere in the image or the payload, including the headers and the
// resource directory that verify itself parses, is found and never makes
// verify read outside the file (the sanitizer build runs this too).
TEST_P(PackageTest, VerifyFindsEveryScatteredDamage) {
    const AssembledPackage package = Assemble(FullSettings());
    const auto beside = PartFiles(package, "package");
    const std::vector<uint8_t> noise = RandomBytes(99, 400);
    // Each round takes two noise bytes, so the 200 rounds use exactly the first 400. Given the
    // same seed, the offsets are the same on every run.
    for (size_t round = 0; round < 200; ++round) {
        std::vector<uint8_t> file = package.file;
        // A 16-bit value built from two noise bytes is multiplied by a constant to spread it, then
        // taken modulo the file size.
        const size_t pick = (size_t(noise[2 * round]) << 8 | noise[2 * round + 1]) * 2654435761u;
        size_t offset = pick % file.size();
        // An offset inside the marker is moved 15 bytes back, into the image.
        if (offset >= package.stubBytes && offset < package.stubBytes + 15) offset -= 15;  // not the marker
        // Setting the low bit makes the XOR value nonzero, so the chosen byte always changes.
        const uint8_t change = static_cast<uint8_t>(noise[(round * 7) % noise.size()] | 1);
        file[offset] ^= change;
        // In rounds 9, 19, 29 and so on, the file is also cut at the offset, which drops the
        // changed byte and everything after it.
        if (round % 10 == 9) file.resize(offset);  // and now and then cut the file there
        const VerifyReport report = VerifyPackageBytes(file, MemoryBeside(&beside));
        EXPECT_FALSE(report.verdict.empty());
        EXPECT_FALSE(report.Passed()) << "offset " << offset << " round " << round;
    }
}

// A stub with string tables in two languages gets the package entries in
// both, and keeps each language's own texts.
TEST_P(PackageTest, EveryStringTableLanguageGetsTheEntries) {
    const uint16_t german = 0x0407;
    ResourceTree tree = TreeOfImage(stub);
    std::string error;
    // German texts for 103, 460 and 250. After packing, 103 must keep its German text and 250 must
    // be gone.
    ASSERT_TRUE(WriteStringUnits(&tree, german, {{103, u"Testprogramm"}, {460, u"alt"}, {250, u"alt.exe"}}, &error));
    PeImage image;
    size_t index = 0;
    ASSERT_TRUE(ParsePeImage(stub, &image, &error) && FindResourceSection(image, &index, &error)) << error;
    std::vector<uint8_t> resources, twoLanguages;
    // The tree is serialised for the resource section's original address, then that section is
    // swapped into the stub to give a stub with two languages.
    ASSERT_TRUE(SerializeResourceTree(tree, image.sections[index].virtualAddress, &resources, &error)) << error;
    ASSERT_TRUE(ReplaceResourceSection(stub, image, resources, &twoLanguages, &error)) << error;

    AssembledPackage package;
    ASSERT_TRUE(AssemblePackage(twoLanguages, payload, FullSettings(), &package, &error)) << error;
    const ResourceTree packed = TreeOfImage(package.file);
    // The packed image lists the German table before the English one.
    ASSERT_EQ(StringTableLanguages(packed), (std::vector<uint16_t>{german, 0x0409}));
    StringEntries english, deutsch;
    bool lossy = false;
    ASSERT_TRUE(ReadStringTable(packed, 0x0409, &english, &lossy, &error));
    ASSERT_TRUE(ReadStringTable(packed, german, &deutsch, &lossy, &error));
    EXPECT_EQ(deutsch.at(103), "Testprogramm");
    EXPECT_EQ(english.at(103), "Kestrel Fixture");
    EXPECT_EQ(deutsch.count(250), 0u);
    // Every package entry the English table holds must read the same in the German table.
    for (const auto& [id, text] : english) {
        if (IsPackageEntry(id)) {
            EXPECT_EQ(deutsch[id], text) << id;
        }
    }
    const auto beside = PartFiles(package, "package");
    const VerifyReport report = VerifyPackageBytes(package.file, MemoryBeside(&beside));
    EXPECT_TRUE(report.Passed()) << (report.problems.empty() ? report.verdict : report.problems[0]);

    // A German table whose program differs: which program runs would depend
    // on the user's language.
    StringUnits changed;
    // The packed tree is edited so that only the German table names a different first program.
    ResourceTree broken = packed;
    ASSERT_TRUE(ReadStringUnits(broken, german, &changed, &error));
    changed[200] = u"other.exe";
    ASSERT_TRUE(WriteStringUnits(&broken, german, changed, &error));
    // Only the packed image's resources are rewritten; the original marker and payload are then
    // appended after it unchanged.
    const std::vector<uint8_t> packedStub(package.file.begin(), package.file.begin() + package.stubBytes);
    PeImage packedImage;
    ASSERT_TRUE(ParsePeImage(packedStub, &packedImage, &error) && FindResourceSection(packedImage, &index, &error));
    ASSERT_TRUE(SerializeResourceTree(broken, packedImage.sections[index].virtualAddress, &resources, &error));
    std::vector<uint8_t> file;
    ASSERT_TRUE(ReplaceResourceSection(packedStub, packedImage, resources, &file, &error)) << error;
    file.insert(file.end(), package.file.begin() + package.stubBytes, package.file.end());
    const VerifyReport disagreeing = VerifyPackageBytes(file, MemoryBeside(&beside));
    std::string all;
    for (const std::string& problem : disagreeing.problems) all += problem + "\n";
    // Only the disagreement between the tables is looked for, not the verdict.
    EXPECT_NE(all.find("differ from the others"), std::string::npos) << all;
}

TEST_P(PackageTest, CheckOffMarkerIsAcceptedUnchecked) {
    PackageSettings settings = FullSettings();
    // checkOff makes the marker start with "CRC0,0x", and kestrel then skips the check, so a
    // flipped image byte still passes.
    settings.checkOff = true;
    const AssembledPackage package = Assemble(settings);
    EXPECT_EQ(package.marker.substr(0, 7), "CRC0,0x");
    std::vector<uint8_t> file = package.file;
    file[600] ^= 0x01;  // kestrel does not look, so the verdict stands
    const auto beside = PartFiles(package, "package");
    const VerifyReport report = VerifyPackageBytes(file, MemoryBeside(&beside));
    EXPECT_TRUE(report.accepted);
    EXPECT_TRUE(report.Passed());
    ASSERT_EQ(report.notes.size(), 2u);
    EXPECT_NE(report.notes[1].find("/crc:on"), std::string::npos);
}

TEST_P(PackageTest, OverridesWinOverComputedValues) {
    PackageSettings settings = FullSettings();
    // The marker override is written verbatim, and its capital digits are why verify rejects the
    // package below.
    settings.hasMarker = true;
    settings.marker = "CRC1,0xDEADBEEF";
    // Overriding EntryPayloadSizeEcho changes entry 468 only; 469 keeps the computed payload size.
    settings.overrides[EntryPayloadSizeEcho] = "12";
    settings.overrides[103] = "Another Title";
    settings.overrides[EntryBrowseTitle] = "";  // removes the stub's own entry
    // A program outside the payload, named on purpose through its entry.
    settings.overrides[201] = "..\\..\\system32\\msiexec.exe";
    const AssembledPackage package = Assemble(settings);
    EXPECT_EQ(std::string(package.file.begin() + static_cast<ptrdiff_t>(package.stubBytes),
                          package.file.begin() + static_cast<ptrdiff_t>(package.stubBytes + 15)),
              "CRC1,0xDEADBEEF");
    const StringEntries entries = StringsOfImage(package.file);
    EXPECT_EQ(entries.at(468), "12");
    EXPECT_EQ(entries.at(469), std::to_string(payload.size()));
    EXPECT_EQ(entries.at(103), "Another Title");
    EXPECT_EQ(entries.at(201), "..\\..\\system32\\msiexec.exe");
    EXPECT_EQ(entries.count(115), 0u);
    // No files beside the package at all: the reader answers false for every name.
    const VerifyReport report = VerifyPackageBytes(package.file, MemoryBeside(nullptr));
    EXPECT_FALSE(report.accepted);
    EXPECT_NE(report.problems.at(0).find("capital"), std::string::npos);
}

TEST_P(PackageTest, StubSizeOverrideIsStoredAndCovered) {
    PackageSettings settings = FullSettings();
    settings.overrides[EntryStubSize] = "4096";
    const AssembledPackage package = Assemble(settings);
    EXPECT_EQ(StringsOfImage(package.file).at(461), "4096");
    // The checksum covers only the first 4096 bytes, as kestrel's would, so a
    // change after them goes unnoticed by kestrel; verify reports the layout.
    std::vector<uint8_t> file = package.file;
    // Byte 5000 lies past the 4096 covered bytes, so flipping it leaves the checksum intact.
    file[5000] ^= 0xFF;
    const auto beside = PartFiles(package, "package");
    const VerifyReport report = VerifyPackageBytes(file, MemoryBeside(&beside));
    EXPECT_TRUE(report.accepted) << report.verdict;
    EXPECT_FALSE(report.Passed());
    EXPECT_NE(report.problems.at(0).find("entry 461 says the stub is 4096 bytes"), std::string::npos);
}

// kestrel loads entry 461 into 10 characters and reads "000000409" of this
// text; the marker and verify must both go by that, not by the whole text.
TEST_P(PackageTest, OverlongStubSizeReadsAsKestrelCutsIt) {
    PackageSettings settings = FullSettings();
    settings.overrides[EntryStubSize] = "00000040967";
    const AssembledPackage package = Assemble(settings);
    ASSERT_FALSE(package.warnings.empty());
    EXPECT_NE(package.warnings[0].find("reads only the first 9"), std::string::npos) << package.warnings[0];

    uint32_t expected = 0;
    // The checksum is expected over the first 409 bytes of the file, the size kestrel reads, and
    // then over the payload.
    for (size_t i = 0; i < 409; ++i) expected = ChecksumStep(expected, package.file[i], 0x1021);
    for (uint8_t byte : payload) expected = ChecksumStep(expected, byte, 0x1021);
    char digits[checksumDigitChars];
    FormatChecksum(expected, digits);
    EXPECT_EQ(package.marker, std::string("CRC1,0x") + digits);

    const auto beside = PartFiles(package, "package");
    const VerifyReport report = VerifyPackageBytes(package.file, MemoryBeside(&beside));
    EXPECT_TRUE(report.accepted) << report.verdict;
    // report.computed holds the digits verify computed, and they must match those from the
    // 409-byte cut.
    EXPECT_EQ(report.computed, digits);
    std::string all;
    for (const std::string& problem : report.problems) all += problem + "\n";
    EXPECT_NE(all.find("entry 461 says the stub is 409 bytes"), std::string::npos) << all;
}

// Assembling twice from the same stub, payload and settings must give the same file and the same
// parts, so no value that changes between calls may enter the output.
TEST_P(PackageTest, SameInputsGiveTheSameBytes) {
    PackageSettings settings = FullSettings();
    settings.splitParts = 2;
    const AssembledPackage first = Assemble(settings);
    const AssembledPackage second = Assemble(settings);
    EXPECT_EQ(first.file, second.file);
    EXPECT_EQ(first.parts, second.parts);
}

TEST_P(PackageTest, RefusesWhatCannotMakeAPackage) {
    struct RefusalCase {
        const char* name;
        void (*change)(PackageSettings* settings, std::vector<uint8_t>* stub);
        const char* expected;
    };
    // The short marker has 7 plus 7 characters, one short of 15. The commas inside these lambdas
    // are the comma operator, so both assignments run.
    const RefusalCase cases[] = {
        {"short marker", [](auto* s, auto*) { s->hasMarker = true, s->marker = "CRC1,0x1234567"; }, "exactly 15"},
        {"stub already packed", [](auto*, auto* stub) { stub->push_back('M'); }, "already a package"},
        {"head larger than payload",
         [](auto* s, auto*) { s->splitParts = 1, s->hasHeadBytes = true, s->headBytes = 1u << 30; },
         "larger than the payload"},
        {"part base name too long", [](auto* s, auto*) { s->partBaseName = std::string(260, 'p'); }, "entry 465"},
        {"too many programs",
         [](auto* s, auto*) {
             // 101 programs is one more than the limit of 100 that the error names.
             s->programs.resize(101, PackageProgram{"x.exe", ""});
         },
         "at most 100 programs"},
        {"not an image", [](auto*, auto* stub) { (*stub)[0] = 'Z'; }, "not a Windows executable"},
        // Program entries that leave the work folder.
        {"program climbs out", [](auto* s, auto*) { s->programs[0].file = "..\\escape.exe"; },
         "\"..\\escape.exe\" lies outside the payload"},
        {"program climbs out late", [](auto* s, auto*) { s->programs[1].file = "docs/../../readme.txt"; },
         "entry 201 with --string"},
        {"program with a drive", [](auto* s, auto*) { s->programs[0].file = "C:\\Windows\\notepad.exe"; },
         "not a file inside the payload"},
        {"program on a drive", [](auto* s, auto*) { s->programs[0].file = "C:setup.exe"; }, "inside the payload"},
        {"program absolute", [](auto* s, auto*) { s->programs[0].file = "\\setup.exe"; }, "inside the payload"},
        {"program device", [](auto* s, auto*) { s->programs[0].file = "COM\xB9.exe"; }, "inside the payload"},
    };
    // Each case starts from FullSettings and a copy of the stub, so only that case's own change is
    // refused.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        PackageSettings settings = FullSettings();
        std::vector<uint8_t> changedStub = stub;
        c.change(&settings, &changedStub);
        AssembledPackage package;
        std::string error;
        EXPECT_FALSE(AssemblePackage(changedStub, payload, settings, &package, &error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

#ifdef FIXTURE_STUB_X64
// Built only when FIXTURE_STUB_X64 is defined. In that case the macro adds a third case with its
// own leading comma; otherwise it expands to nothing.
std::vector<uint8_t> FixtureStubX64() { return ReadTestFile(FIXTURE_STUB_X64); }
#define X64_STUB_CASE \
    , StubCase { "X64", FixtureStubX64 }
#else
#define X64_STUB_CASE
#endif

// Each test runs once per stub and is named after that stub's name, such as LinkerLayout or
// ResourcesLast.
INSTANTIATE_TEST_SUITE_P(Stubs, PackageTest,
                         ::testing::Values(StubCase{"LinkerLayout", FixtureStub},
                                           StubCase{"ResourcesLast", FixtureStubLast} X64_STUB_CASE),
                         [](const ::testing::TestParamInfo<StubCase>& info) { return std::string(info.param.name); });

}  // namespace
