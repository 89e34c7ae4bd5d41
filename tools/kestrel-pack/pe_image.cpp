// pe_image.cpp: PE32 header parsing and the resource-section rewrite.
#include "pe_image.h"

#include <algorithm>
#include <cstdio>

#include "byte_io.h"

namespace {

// Offsets inside the headers.
//   DOS header:   0x00 "MZ"          0x3C u32 offset of "PE\0\0"
//   COFF header (after "PE\0\0"):
//     +0 u16 machine  +2 u16 section count  +4 u32 time stamp
//     +8 u32 symbol table pointer  +12 u32 symbol count
//     +16 u16 optional header size  +18 u16 characteristics
//   Optional header (PE32; PE32+ where it differs):
//     +0 u16 magic 0x10B (PE32+: 0x20B)   +8 u32 SizeOfInitializedData
//     +32 u32 SectionAlignment   +36 u32 FileAlignment
//     +56 u32 SizeOfImage        +60 u32 SizeOfHeaders   +64 u32 CheckSum
//     +92 u32 NumberOfRvaAndSizes (PE32+: +108)
//     +96 data directories, 8 bytes each (PE32+: +112)
//   Section header, 40 bytes:
//     +0 name[8]  +8 VirtualSize  +12 VirtualAddress  +16 SizeOfRawData
//     +20 PointerToRawData  +24 PointerToRelocations  +28 PointerToLinenumbers
//     +32 u16 relocation count  +34 u16 line-number count  +36 Characteristics
const size_t dosLfanewOffset = 0x3C;
const size_t coffHeaderBytes = 20;
const uint16_t machineI386 = 0x14C;
const uint16_t machineAmd64 = 0x8664;
const uint16_t magicPe32 = 0x10B;
const uint16_t magicPe32Plus = 0x20B;
const size_t optInitializedData = 8;
const size_t optSectionAlignment = 32;
const size_t optFileAlignment = 36;
const size_t optSizeOfImage = 56;
const size_t optSizeOfHeaders = 60;
const size_t optDirectoryCount = 92;
const size_t optDirectories = 96;
const size_t optPlusExtraBytes = 16;  // PE32+ widens four stack and heap fields
const size_t sectionHeaderBytes = 40;
const size_t symbolRecordBytes = 18;
const uint16_t relocTypeAbsolute = 0;  // padding entry of a relocation block
const uint16_t relocTypeDir64 = 10;    // patches 8 bytes; every other type at most 4

// Maps a data-directory index to its name for error messages; any index of 16 or more gives
// "unknown".
const char* DirectoryName(size_t index) {
    static const char* const names[] = {
        "export",         "import",       "resource",       "exception", "certificate", "base relocation",
        "debug",          "architecture", "global pointer", "TLS",       "load config", "bound import",
        "import address", "delay import", "CLR runtime",    "reserved"};
    return index < sizeof names / sizeof names[0] ? names[index] : "unknown";
}

// Stores text in *error and returns false, so a caller can end with `return Fail(...)`; error must
// not be null.
bool Fail(std::string* error, const std::string& text) {
    *error = text;
    return false;
}

// Formats a value as lowercase hexadecimal with a 0x prefix, for example 0x14c for the i386
// machine number.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Describe(const PeSection& section) { return "section \"" + section.name + "\""; }

// Checks that every base relocation patches an address below limitRva, so
// that moving what lies at limitRva and above changes no patched value.
bool RelocationsStayBelow(const std::vector<uint8_t>& file, const PeImage& image, uint32_t limitRva,
                          std::string* error) {
    // The caller checks that this directory exists and is non-empty before calling, so indexing it
    // here is within range.
    const PeDirectory& directory = image.directories[PeDirBaseReloc];
    const PeSection* holder = nullptr;
    // When more than one section holds the directory's address, the last one in the table wins.
    for (const PeSection& section : image.sections) {
        if (section.Holds(directory.rva)) holder = &section;
    }
    if (holder == nullptr) return Fail(error, "the base relocation directory lies in no section");
    // Turns the directory's RVA into a file offset through its section; with VirtualAddress
    // 0x5000, PointerToRawData 0x3000 and RVA 0x5200, the blocks start at file offset 0x3200.
    const uint64_t start = uint64_t(holder->rawPointer) + (directory.rva - holder->virtualAddress);
    // The number of raw bytes from the directory's start to the end of the section's file data; 0
    // when the directory starts in the section's virtual-only tail.
    const uint64_t available = holder->rawSize > directory.rva - holder->virtualAddress
                                   ? holder->rawSize - (directory.rva - holder->virtualAddress)
                                   : 0;
    if (directory.size > available || start + directory.size > file.size()) {
        return Fail(error, "the base relocation directory runs past its section");
    }
    LeReader reader(file.data() + start, directory.size);
    // Blocks: u32 page RVA, u32 block size (header included), u16 entries
    // (type in bits 12-15, offset in the page in bits 0-11).
    size_t offset = 0;
    // Reads blocks while a full 8-byte block header remains; fewer trailing bytes are ignored.
    while (offset + 8 <= directory.size) {
        uint32_t page = 0, blockBytes = 0;
        reader.U32(offset, &page);
        reader.U32(offset + 4, &blockBytes);
        // A block size below 8 is refused, because a size of 0 would never advance offset and
        // would loop forever.
        if (blockBytes < 8 || !reader.Has(offset, blockBytes)) {
            return Fail(error, "a base relocation block runs past the directory");
        }
        for (size_t at = offset + 8; at + 2 <= offset + blockBytes; at += 2) {
            uint16_t entry = 0;
            reader.U16(at, &entry);
            const uint32_t width = (entry >> 12) == relocTypeDir64 ? 8 : 4;
            // Padding entries are skipped; any other patch must end at or below limitRva. For
            // example, page 0x6000, in-page offset 0xFFC and width 4 end at 0x7000, which passes
            // when limitRva is 0x7000.
            if ((entry >> 12) != relocTypeAbsolute && uint64_t(page) + (entry & 0xFFF) + width > limitRva) {
                return Fail(error, "a base relocation patches the resource section or a section after it (at " +
                                       Hex(page + (entry & 0xFFF)) + "), so they cannot be moved");
            }
        }
        offset += blockBytes;
    }
    return true;
}

}  // namespace

// Starts from a default PeImage, so no earlier contents remain; on failure the fields filled so
// far are kept.
bool ParsePeImage(const std::vector<uint8_t>& file, PeImage* image, std::string* error) {
    *image = PeImage();
    LeReader reader(file);
    uint16_t dosMagic = 0;
    uint32_t peOffset = 0;
    // 0x5A4D is "MZ" read as a little-endian u16; e_lfanew at 0x3C gives the offset of the PE
    // signature.
    if (!reader.U16(0, &dosMagic) || dosMagic != 0x5A4D || !reader.U32(dosLfanewOffset, &peOffset)) {
        return Fail(error, "not a Windows executable (no \"MZ\" header)");
    }
    uint32_t signature = 0;
    // 0x00004550 is "PE\0\0" read as a little-endian u32.
    if (!reader.U32(peOffset, &signature) || signature != 0x00004550) {
        return Fail(error, "not a Windows executable (no \"PE\" header at " + Hex(peOffset) + ")");
    }
    const size_t coff = size_t(peOffset) + 4;
    uint16_t machine = 0, sectionCount = 0, optionalBytes = 0;
    if (!reader.U16(coff, &machine) || !reader.U16(coff + 2, &sectionCount) ||
        !reader.U32(coff + 8, &image->symbolTablePointer) || !reader.U32(coff + 12, &image->symbolCount) ||
        !reader.U16(coff + 16, &optionalBytes)) {
        return Fail(error, "the file ends inside its COFF header");
    }
    // Only i386 and AMD64 are accepted, and each must carry its own optional-header magic, which
    // is checked below.
    if (machine != machineI386 && machine != machineAmd64) {
        return Fail(error,
                    "not an x86 image (machine " + Hex(machine) + "); kestrel stubs are i386 (or x86-64) images");
    }
    image->optionalOffset = coff + coffHeaderBytes;
    const size_t opt = image->optionalOffset;
    uint16_t magic = 0;
    uint32_t directoryCount = 0;
    // The whole declared optional header must lie in the file, so the later reads inside it can
    // ignore their results.
    if (!reader.Has(opt, optionalBytes) || !reader.U16(opt, &magic)) {
        return Fail(error, "the file ends inside its optional header");
    }
    const uint16_t expectedMagic = machine == machineI386 ? magicPe32 : magicPe32Plus;
    if (magic != expectedMagic) {
        return Fail(error, std::string("not a ") + (machine == machineI386 ? "PE32" : "PE32+") +
                               " image (optional header magic " + Hex(magic) + " for machine " + Hex(machine) + ")");
    }
    image->pe32Plus = magic == magicPe32Plus;
    const size_t extra = image->pe32Plus ? optPlusExtraBytes : 0;
    image->directoriesOffset = opt + optDirectories + extra;
    // With at least 96 (PE32) or 112 (PE32+) bytes, every fixed field read below lies inside the
    // bytes checked above.
    if (optionalBytes < optDirectories + extra) return Fail(error, "the optional header is too short");
    reader.U32(opt + optInitializedData, &image->sizeOfInitializedData);
    reader.U32(opt + optSectionAlignment, &image->sectionAlignment);
    reader.U32(opt + optFileAlignment, &image->fileAlignment);
    reader.U32(opt + optSizeOfImage, &image->sizeOfImage);
    reader.U32(opt + optSizeOfHeaders, &image->sizeOfHeaders);
    reader.U32(opt + 64, &image->checksum);
    reader.U32(opt + optDirectoryCount + extra, &directoryCount);
    // Zero is refused explicitly, because 0 & (0 - 1) is also 0.
    const auto isPowerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    if (!isPowerOfTwo(image->fileAlignment) || !isPowerOfTwo(image->sectionAlignment) ||
        image->sectionAlignment < image->fileAlignment) {
        return Fail(error, "the image's alignments (file " + Hex(image->fileAlignment) + ", section " +
                               Hex(image->sectionAlignment) + ") are not valid");
    }
    // The number of 8-byte directories the declared header can hold; for a 224-byte PE32 header,
    // (224 - 96) / 8 = 16.
    const size_t directoriesFitting = (optionalBytes - optDirectories - extra) / 8;
    if (directoryCount > directoriesFitting) return Fail(error, "the data directories run past the optional header");
    for (size_t i = 0; i < directoryCount; ++i) {
        PeDirectory directory;
        reader.U32(image->directoriesOffset + 8 * i, &directory.rva);
        reader.U32(image->directoriesOffset + 8 * i + 4, &directory.size);
        image->directories.push_back(directory);
    }
    // The section table follows the optional header at its declared size, not right after the last
    // directory that was read.
    image->sectionTableOffset = opt + optionalBytes;
    if (!reader.Has(image->sectionTableOffset, size_t(sectionCount) * sectionHeaderBytes)) {
        return Fail(error, "the file ends inside its section table");
    }
    // end tracks the furthest byte that belongs to the image: headers, section table, each
    // section's raw data and the COFF symbols. Bytes past it are not counted in imageEnd.
    uint64_t end =
        std::max<uint64_t>(image->sizeOfHeaders, image->sectionTableOffset + sectionCount * sectionHeaderBytes);
    for (size_t i = 0; i < sectionCount; ++i) {
        const size_t header = image->sectionTableOffset + i * sectionHeaderBytes;
        PeSection section;
        const uint8_t* name = reader.Bytes(header, 8);
        section.name.assign(reinterpret_cast<const char*>(name), 8);
        // The name stops at its first NUL; a name of all 8 characters with no NUL is kept whole.
        section.name.resize(section.name.find('\0') == std::string::npos ? 8 : section.name.find('\0'));
        reader.U32(header + 8, &section.virtualSize);
        reader.U32(header + 12, &section.virtualAddress);
        reader.U32(header + 16, &section.rawSize);
        reader.U32(header + 20, &section.rawPointer);
        reader.U32(header + 36, &section.characteristics);
        // Sections with no raw data have no file bytes to check and do not extend end.
        if (section.rawSize > 0) {
            if (!reader.Has(section.rawPointer, section.rawSize)) {
                return Fail(error, Describe(section) + " runs past the end of the file (the file is cut short)");
            }
            end = std::max<uint64_t>(end, uint64_t(section.rawPointer) + section.rawSize);
        }
        image->sections.push_back(section);
    }
    if (image->symbolTablePointer != 0) {
        // COFF symbols, then the string table whose first u32 is its own size.
        const uint64_t strings = uint64_t(image->symbolTablePointer) + uint64_t(image->symbolCount) * symbolRecordBytes;
        uint32_t stringBytes = 0;
        if (strings > file.size() || !reader.U32(static_cast<size_t>(strings), &stringBytes) ||
            !reader.Has(static_cast<size_t>(strings), stringBytes)) {
            return Fail(error, "the COFF symbol table runs past the end of the file");
        }
        // The string table's size field counts itself, so even a stated size below 4 still
        // occupies its 4 bytes.
        end = std::max<uint64_t>(end, strings + std::max<uint32_t>(stringBytes, 4));
    }
    image->imageEnd = end;
    return true;
}

// Returns the index of the section holding the resource directory. That directory must begin
// exactly at the section's start and the section must have file bytes; otherwise the section
// cannot be swapped whole.
bool FindResourceSection(const PeImage& image, size_t* index, std::string* error) {
    if (image.directories.size() <= PeDirResource || image.directories[PeDirResource].rva == 0) {
        return Fail(error, "the image has no resources (its resource directory is empty)");
    }
    const uint32_t rva = image.directories[PeDirResource].rva;
    for (size_t i = 0; i < image.sections.size(); ++i) {
        if (image.sections[i].Holds(rva)) {
            if (image.sections[i].virtualAddress != rva) {
                return Fail(error, "the resources share " + Describe(image.sections[i]) +
                                       " with other data; only a section of their own can be rewritten");
            }
            if (image.sections[i].rawSize == 0) return Fail(error, "the resource section has no bytes in the file");
            *index = i;
            return true;
        }
    }
    return Fail(error, "the resource directory points outside every section");
}

bool ReplaceResourceSection(const std::vector<uint8_t>& file, const PeImage& image,
                            const std::vector<uint8_t>& resourceBytes, std::vector<uint8_t>* output,
                            std::string* error) {
    size_t r = 0;
    if (!FindResourceSection(image, &r, error)) return false;
    const std::vector<PeSection>& sections = image.sections;
    const PeSection& resources = sections[r];
    const uint64_t resourcesRawEnd = uint64_t(resources.rawPointer) + resources.rawSize;

    // Each section must start at or after the previous one's VirtualAddress plus Extent; later
    // checks depend on table order matching memory order.
    for (size_t i = 1; i < sections.size(); ++i) {
        if (sections[i].virtualAddress < uint64_t(sections[i - 1].virtualAddress) + sections[i - 1].Extent()) {
            return Fail(error, "the sections are not in ascending address order");
        }
    }
    // A stub with a certificate table is refused, and the message tells the user to sign the
    // finished package instead.
    if (image.directories.size() > PeDirSecurity && image.directories[PeDirSecurity].rva != 0) {
        return Fail(error, "the stub carries a certificate table (it is signed); sign the finished package instead");
    }
    // File order must match memory order around the resources. Earlier sections must end before
    // the old resource bytes and later ones must start after them, so that only bytes after the
    // resources move in the file.
    for (size_t i = 0; i < sections.size(); ++i) {
        const PeSection& section = sections[i];
        if (i == r || section.rawSize == 0) continue;
        const uint64_t rawEnd = uint64_t(section.rawPointer) + section.rawSize;
        if (i < r && rawEnd > resources.rawPointer) {
            return Fail(error, Describe(section) + " comes before the resources in memory but after them in the file");
        }
        if (i > r && section.rawPointer < resourcesRawEnd) {
            return Fail(error, Describe(section) + " comes after the resources in memory but before them in the file");
        }
    }
    // Sections after the resources move; only those nothing can address may.
    for (size_t i = r + 1; i < sections.size(); ++i) {
        // Only the section holding the base relocation directory, or discardable sections, may
        // follow the resources, because their addresses will shift.
        const bool holdsRelocations = image.directories.size() > PeDirBaseReloc &&
                                      image.directories[PeDirBaseReloc].rva != 0 &&
                                      sections[i].Holds(image.directories[PeDirBaseReloc].rva);
        if (!holdsRelocations && !(sections[i].characteristics & peSectionDiscardable)) {
            return Fail(error, Describe(sections[i]) +
                                   " follows the resources and may be addressed by code; the resource section must be "
                                   "last, or followed only by relocations and discardable sections");
        }
    }
    // Any other directory in the resource section or after it would need its address or contents
    // changed, so its presence is refused. Resources, certificates and relocations are handled
    // separately.
    for (size_t d = 0; d < image.directories.size(); ++d) {
        const PeDirectory& directory = image.directories[d];
        if (directory.rva == 0 || d == PeDirResource || d == PeDirSecurity || d == PeDirBaseReloc) continue;
        for (size_t i = r; i < sections.size(); ++i) {
            if (sections[i].Holds(directory.rva)) {
                return Fail(error, std::string("the ") + DirectoryName(d) + " directory lies in " +
                                       Describe(sections[i]) + ", which the rewrite would have to change or move");
            }
        }
    }
    // Relocations inside the resource section would be overwritten. Relocations patching at or
    // above the resources' address would patch addresses that are about to move.
    if (image.directories.size() > PeDirBaseReloc && image.directories[PeDirBaseReloc].rva != 0) {
        if (resources.Holds(image.directories[PeDirBaseReloc].rva)) {
            return Fail(error, "the base relocation directory lies inside the resource section");
        }
        if (!RelocationsStayBelow(file, image, resources.virtualAddress, error)) return false;
    }
    // A symbol table overlapping the old resource bytes would be replaced by the new resources.
    if (image.symbolTablePointer != 0 && image.symbolTablePointer < resourcesRawEnd &&
        image.symbolTablePointer + uint64_t(image.symbolCount) * symbolRecordBytes > resources.rawPointer) {
        return Fail(error, "the COFF symbol table overlaps the resource section");
    }

    // Raw size of the new resources rounded up to FileAlignment; 0x1234 bytes with FileAlignment
    // 0x200 become 0x1400.
    const uint64_t newRawBytes = AlignUp(resourceBytes.size(), image.fileAlignment);
    // Memory span rounded up to SectionAlignment. The max with 1 makes empty resources still
    // reserve one aligned span, for example 0x1000.
    const uint64_t newSpan = AlignUp(std::max<size_t>(resourceBytes.size(), 1), image.sectionAlignment);
    // The old span runs up to the next section's address when one exists; otherwise it is the
    // resource section's own extent, aligned.
    const uint64_t oldSpan = r + 1 < sections.size() ? sections[r + 1].virtualAddress - resources.virtualAddress
                                                     : AlignUp(resources.Extent(), image.sectionAlignment);
    // Each later section moves by these amounts; an old span of 0x2000 and a new span of 0x3000
    // shift them up by 0x1000.
    const int64_t addressShift = static_cast<int64_t>(newSpan) - static_cast<int64_t>(oldSpan);
    const int64_t fileShift = static_cast<int64_t>(newRawBytes) - static_cast<int64_t>(resources.rawSize);
    // The end of the last section after shifting. When the resources are last, no shift is added,
    // and the check below adds newSpan on top.
    const uint64_t lastEnd = uint64_t(sections.back().virtualAddress) + sections.back().Extent() +
                             (r + 1 < sections.size() ? addressShift : 0);
    // RVAs and file offsets are 32-bit, so both the memory end and the file end must stay below 4
    // GB.
    if (resourceBytes.size() > 0x7FFFFFFF || lastEnd + newSpan > 0xFFFFFFFFull ||
        image.imageEnd + newRawBytes > 0xFFFFFFFFull) {
        return Fail(error, "the new resources make the image larger than 4 GB");
    }

    // Bytes: everything before the resources, the new resources padded to the
    // file alignment, then everything after the old resources up to imageEnd.
    std::vector<uint8_t>& out = *output;
    out.assign(file.begin(), file.begin() + resources.rawPointer);
    out.insert(out.end(), resourceBytes.begin(), resourceBytes.end());
    // Zero bytes pad the resources up to newRawBytes.
    out.resize(resources.rawPointer + newRawBytes, 0);
    // Copies only up to imageEnd, so any bytes after the image's last counted part are left out of
    // the output.
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(resourcesRawEnd),
               file.begin() + static_cast<ptrdiff_t>(image.imageEnd));

    // File-offset fields pointing at or past the old resources' raw end move by fileShift. A value
    // of 0 means no data and is left unchanged.
    const auto shiftOffset = [&](size_t field) {
        uint32_t value = 0;
        LeReader(out).U32(field, &value);
        if (value != 0 && value >= resourcesRawEnd) PutLe32(&out, field, static_cast<uint32_t>(value + fileShift));
    };
    // SizeOfImage is recomputed as the largest aligned end among the headers and all sections
    // after their changes.
    uint64_t sizeOfImage = AlignUp(image.sizeOfHeaders, image.sectionAlignment);
    for (size_t i = 0; i < sections.size(); ++i) {
        const size_t header = image.sectionTableOffset + i * sectionHeaderBytes;
        PeSection section = sections[i];
        // The resource section keeps its address and file pointer. VirtualSize becomes the exact
        // byte count and SizeOfRawData the aligned count.
        if (i == r) {
            section.virtualSize = static_cast<uint32_t>(resourceBytes.size());
            section.rawSize = static_cast<uint32_t>(newRawBytes);
            PutLe32(&out, header + 8, section.virtualSize);
            PutLe32(&out, header + 16, section.rawSize);
        } else if (i > r) {
            section.virtualAddress = static_cast<uint32_t>(section.virtualAddress + addressShift);
            PutLe32(&out, header + 12, section.virtualAddress);
            shiftOffset(header + 20);
        }
        // Relocation and line-number pointers of every section, earlier ones included, move if
        // they point past the old resources.
        shiftOffset(header + 24);
        shiftOffset(header + 28);
        sizeOfImage = std::max<uint64_t>(
            sizeOfImage, AlignUp(uint64_t(section.virtualAddress) + section.Extent(), image.sectionAlignment));
    }
    const size_t opt = image.optionalOffset;
    const size_t directories = image.directoriesOffset;
    // The resource directory's RVA stays, since the section does not move; only its size changes
    // to the new length.
    PutLe32(&out, directories + 8 * PeDirResource + 4, static_cast<uint32_t>(resourceBytes.size()));
    if (image.directories.size() > PeDirBaseReloc) {
        const uint32_t rva = image.directories[PeDirBaseReloc].rva;
        // The base relocation directory moves with its section when that section lies after the
        // resources.
        if (rva != 0 && rva >= resources.virtualAddress) {
            PutLe32(&out, directories + 8 * PeDirBaseReloc, static_cast<uint32_t>(rva + addressShift));
        }
    }
    PutLe32(&out, opt + optSizeOfImage, static_cast<uint32_t>(sizeOfImage));
    // SizeOfInitializedData changes by the same amount as the resource bytes in the file, and is
    // clamped at 0.
    const int64_t initializedData = static_cast<int64_t>(image.sizeOfInitializedData) + fileShift;
    PutLe32(&out, opt + optInitializedData, static_cast<uint32_t>(std::max<int64_t>(initializedData, 0)));
    // opt - 20 + 8 is the COFF header's symbol table pointer.
    shiftOffset(opt - coffHeaderBytes + 8);  // COFF symbol table pointer
    // The checksum is written last because it covers every byte of the finished output.
    PutLe32(&out, image.ChecksumOffset(), PeChecksum(out, image.ChecksumOffset()));
    return true;
}

// Sums the image as little-endian 16-bit words with end-around carry, treating the 4 checksum
// bytes as zero, then adds the file length. For bytes 01 02 03 outside the checksum field: 0x0201
// + 0x0003 = 0x0204, plus length 3 gives 0x0207.
uint32_t PeChecksum(const std::vector<uint8_t>& image, size_t checksumOffset) {
    const auto byteAt = [&](size_t i) -> uint32_t {
        return (i >= checksumOffset && i < checksumOffset + 4) ? 0 : image[i];
    };
    uint64_t sum = 0;
    for (size_t i = 0; i < image.size(); i += 2) {
        // An odd last byte counts as a word with only its low byte set.
        const uint32_t word = byteAt(i) | (i + 1 < image.size() ? byteAt(i + 1) << 8 : 0);
        sum += word;
        // Folding after each add keeps the running sum within 17 bits.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    // A last fold absorbs any carry left by the final step.
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + image.size());
}
