// cab_parser.cpp: the layout tests' own cabinet reader.
#include "cab_parser.h"

namespace {

// Reads forward through a borrowed byte vector. Any read past the end clears ok_ for good, after
// which reads return zero or empty, so callers check Ok() once after a run of reads.
class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, size_t position) : bytes_(bytes), position_(position) {}
    bool Ok() const { return ok_; }
    size_t Position() const { return position_; }
    uint32_t U8() { return Take(1) ? bytes_[position_ - 1] : 0; }
    uint32_t U16() { return U8() | U8() << 8; }
    uint32_t U32() { return U16() | U16() << 16; }
    std::vector<uint8_t> Bytes(size_t count) {
        if (!Take(count)) return {};
        // The range is taken after Take has moved position_, hence the span from position_ - count
        // to position_.
        return std::vector<uint8_t>(bytes_.begin() + static_cast<long>(position_ - count),
                                    bytes_.begin() + static_cast<long>(position_));
    }
    std::string CString() {
        std::string text;
        // At most 256 bytes including the NUL: 255 characters and a NUL return the text, while a
        // 256th non-NUL byte ends the loop and fails.
        for (size_t i = 0; i < 256; ++i) {
            uint32_t c = U8();
            // Running off the end returns the partial text with ok_ already cleared.
            if (!ok_) return text;
            if (c == 0) return text;
            text += static_cast<char>(c);
        }
        ok_ = false;
        return text;
    }

private:
    bool Take(size_t count) {
        // Failure is sticky: once ok_ is false, every later Take fails without moving position_.
        if (!ok_ || position_ + count > bytes_.size()) {
            ok_ = false;
            return false;
        }
        position_ += count;
        return true;
    }
    // A reference, so the vector must outlive the Reader.
    const std::vector<uint8_t>& bytes_;
    size_t position_;
    bool ok_ = true;
};

}  // namespace

// Checks a cabinet's layout piece by piece, filling cab as it goes. On a false return, problem
// names the first check that failed, and cab may be partly filled.
bool ParseCabinet(const std::vector<uint8_t>& bytes, ParsedCabinet* cab, std::string* problem) {
    Reader in(bytes, 0);
    std::vector<uint8_t> signature = in.Bytes(4);
    if (!in.Ok() || signature != std::vector<uint8_t>{'M', 'S', 'C', 'F'}) {
        *problem = "no MSCF signature";
        return false;
    }
    cab->reserved4 = in.U32();
    cab->cabinetSize = in.U32();
    cab->reserved12 = in.U32();
    cab->filesOffset = in.U32();
    cab->reserved20 = in.U32();
    cab->version = static_cast<uint16_t>(in.U16());
    cab->folderCount = static_cast<uint16_t>(in.U16());
    cab->fileCount = static_cast<uint16_t>(in.U16());
    cab->flags = static_cast<uint16_t>(in.U16());
    cab->setId = static_cast<uint16_t>(in.U16());
    cab->cabinetIndex = static_cast<uint16_t>(in.U16());
    // Flag bit 4 adds the three reserve sizes and the cabinet reserve bytes. Bits 1 and 2 each add
    // a pair of name and disk strings.
    if (cab->flags & 4) {
        cab->cabinetReserveSize = static_cast<uint16_t>(in.U16());
        cab->folderReserveSize = static_cast<uint8_t>(in.U8());
        cab->blockReserveSize = static_cast<uint8_t>(in.U8());
        cab->cabinetReserve = in.Bytes(cab->cabinetReserveSize);
    }
    if (cab->flags & 1) {
        cab->previousName = in.CString();
        cab->previousDisk = in.CString();
    }
    if (cab->flags & 2) {
        cab->nextName = in.CString();
        cab->nextDisk = in.CString();
    }
    // The folder entries begin right after the optional header parts.
    cab->folderEntriesOffset = static_cast<uint32_t>(in.Position());
    for (uint32_t i = 0; i < cab->folderCount; ++i) {
        ParsedFolder folder;
        folder.dataOffset = in.U32();
        folder.blockCount = static_cast<uint16_t>(in.U16());
        folder.compression = static_cast<uint16_t>(in.U16());
        folder.reserve = in.Bytes(cab->folderReserveSize);
        cab->folders.push_back(folder);
    }
    // The file entries must start exactly at filesOffset, with no gap or overlap after the folder
    // entries.
    if (!in.Ok() || in.Position() != cab->filesOffset) {
        *problem = "the file entries do not follow the folder entries";
        return false;
    }
    for (uint32_t i = 0; i < cab->fileCount; ++i) {
        ParsedFile file;
        file.size = in.U32();
        file.folderOffset = in.U32();
        file.folderIndex = static_cast<uint16_t>(in.U16());
        file.date = static_cast<uint16_t>(in.U16());
        file.time = static_cast<uint16_t>(in.U16());
        file.attributes = static_cast<uint16_t>(in.U16());
        file.name = in.CString();
        cab->files.push_back(file);
    }
    if (!in.Ok()) {
        *problem = "truncated header or entries";
        return false;
    }
    // The first folder's data must begin right after the last file entry, and each later folder
    // right where the one before it ended.
    size_t expectedData = in.Position();
    for (ParsedFolder& folder : cab->folders) {
        if (folder.dataOffset != expectedData) {
            *problem = "a folder's data does not start where the previous one ends";
            return false;
        }
        // Each folder gets its own Reader starting at dataOffset, so a short block shows in
        // blocks.Ok() rather than in.
        Reader blocks(bytes, folder.dataOffset);
        for (uint32_t b = 0; b < folder.blockCount; ++b) {
            ParsedBlock block;
            block.offset = static_cast<uint32_t>(blocks.Position());
            block.checksum = blocks.U32();
            block.packedSize = static_cast<uint16_t>(blocks.U16());
            block.unpackedSize = static_cast<uint16_t>(blocks.U16());
            // Each block's reserve takes the block reserve size from the header, and then
            // packedSize stored bytes follow.
            block.reserve = blocks.Bytes(cab->blockReserveSize);
            block.stored = blocks.Bytes(block.packedSize);
            folder.blocks.push_back(block);
        }
        if (!blocks.Ok()) {
            *problem = "truncated data block";
            return false;
        }
        expectedData = blocks.Position();
    }
    // endOfData is the offset just past the last folder's last block, or just past the file
    // entries when there are no folders.
    cab->endOfData = static_cast<uint32_t>(expectedData);
    return true;
}
