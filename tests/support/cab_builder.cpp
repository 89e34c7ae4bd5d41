// cab_builder.cpp: lays out a CabinetSpec as cabinet bytes, with the block
// checksums of the reference model.
#include "cab_builder.h"

#include <algorithm>

#include "reference_checksum.h"

namespace {

// Copies at most size bytes of the input, then pads with zeros to exactly size, so reserve bytes
// longer than the declared reserve size are cut and shorter ones are filled. For example, 3 bytes
// with size 5 give the 3 bytes and two zeros, and size 0 always gives an empty result.
Bytes Padded(const Bytes& bytes, size_t size) {
    Bytes out(bytes.begin(), bytes.begin() + std::min(bytes.size(), size));
    out.resize(size, 0);
    return out;
}

}  // namespace

// Writes every section in one pass. Three fields are known only later (cabinetSize, filesOffset
// and each folder's dataOffset), so they are written as 0, their positions are remembered, and
// Patch32 fills them in once the writer reaches the place they point to. A non-negative override
// replaces the computed value.
Bytes BuildCabinet(const CabinetSpec& spec) {
    ByteWriter w;
    uint16_t flags = spec.extraFlags;
    // These bits are ORed on top of extraFlags, so a bit already set in extraFlags stays set even
    // when its boolean is false, and then the matching fields below are not written.
    if (spec.hasPrevious) flags |= 0x0001;
    if (spec.hasNext) flags |= 0x0002;
    if (spec.hasReserve) flags |= 0x0004;

    // CabinetHeader, 36 bytes.
    w.PutString(spec.signature.substr(0, 4), false);  // 0: signature
    // Zero-fills a signature shorter than four bytes, so the header stays 36 bytes. A longer one
    // was already cut by substr.
    for (size_t i = spec.signature.size(); i < 4; i++) w.Put8(0);
    w.Put32(0);  // 4: reserved
    size_t cabinetSizeAt = w.Size();
    w.Put32(0);  // 8: cabinetSize, patched below
    w.Put32(0);  // 12: reserved
    size_t filesOffsetAt = w.Size();
    w.Put32(0);                 // 16: filesOffset, patched below
    w.Put32(0);                 // 20: reserved
    w.Put16(spec.versionWord);  // 24: versionMinor, versionMajor
    w.Put16(spec.folderCountOverride >= 0 ? uint16_t(spec.folderCountOverride)
                                          : uint16_t(spec.folders.size()));  // 26: folderCount
    w.Put16(spec.fileCountOverride >= 0 ? uint16_t(spec.fileCountOverride)
                                        : uint16_t(spec.files.size()));  // 28: fileCount
    w.Put16(flags);                                                      // 30: flags
    w.Put16(spec.setId);                                                 // 32: setId
    w.Put16(spec.cabinetIndex);                                          // 34: cabinetIndex

    // With hasReserve, four bytes of sizes come before the reserve area. The bytes written are
    // always cabinetReserve itself, so an override makes the stored size disagree with the area
    // that follows it.
    if (spec.hasReserve) {
        uint16_t storedSize = spec.cabinetReserveSizeOverride >= 0 ? uint16_t(spec.cabinetReserveSizeOverride)
                                                                   : uint16_t(spec.cabinetReserve.size());
        w.Put16(storedSize);              // cabinetReserveSize
        w.Put8(spec.folderReserveSize);   // folderReserveSize
        w.Put8(spec.blockReserveSize);    // blockReserveSize
        w.PutBytes(spec.cabinetReserve);  // the cabinet reserve area
    }
    if (spec.hasPrevious) {
        w.PutString(spec.prevCabinet);  // previous cabinet's file name
        w.PutString(spec.prevDisk);     // its disk
    }
    if (spec.hasNext) {
        w.PutString(spec.nextCabinet);  // next cabinet's file name
        w.PutString(spec.nextDisk);     // its disk
    }
    // Without hasReserve, the folder and block reserve areas are zero bytes long whatever sizes
    // the spec holds, which matches a header that wrote no sizes.
    uint8_t folderReserve = spec.hasReserve ? spec.folderReserveSize : 0;
    uint8_t blockReserve = spec.hasReserve ? spec.blockReserveSize : 0;

    // FolderEntry records; dataOffset is patched once the blocks are placed.
    std::vector<size_t> dataOffsetAt;
    // Pushes one remembered position per folder, in spec order. The block loop below reads it back
    // by the same folder number f.
    for (const CabFolderSpec& folder : spec.folders) {
        dataOffsetAt.push_back(w.Size());
        w.Put32(0);  // dataOffset
        w.Put16(folder.blockCountOverride >= 0 ? uint16_t(folder.blockCountOverride)
                                               : uint16_t(folder.blocks.size()));  // blockCount
        w.Put16(folder.compression);                                               // compression word
        w.PutBytes(Padded(folder.reserve, folderReserve));                         // reserved bytes
    }

    // FileEntry records.
    w.Patch32(filesOffsetAt, spec.filesOffsetOverride >= 0 ? uint32_t(spec.filesOffsetOverride) : uint32_t(w.Size()));
    for (const CabFileSpec& file : spec.files) {
        w.Put32(file.fileSize);      // fileSize
        w.Put32(file.folderOffset);  // folderOffset
        w.Put16(file.folderIndex);   // folderIndex
        w.Put16(file.date);          // date
        w.Put16(file.time);          // time
        w.Put16(file.attributes);    // attributes
        // With nameUnterminated, no NUL is written, so the name runs straight into the next entry
        // or the first data block.
        w.PutString(file.name, !file.nameUnterminated);
    }

    // Data blocks, folder after folder.
    for (size_t f = 0; f < spec.folders.size(); f++) {
        const CabFolderSpec& folder = spec.folders[f];
        // Points dataOffset at this folder's first block header, which is the writer's position
        // before its blocks are written.
        w.Patch32(dataOffsetAt[f],
                  folder.dataOffsetOverride >= 0 ? uint32_t(folder.dataOffsetOverride) : uint32_t(w.Size()));
        for (const CabBlockSpec& block : folder.blocks) {
            Bytes reserve = Padded(block.reserve, blockReserve);
            // The computed checksum is given the packedSize as written (possibly overridden) and
            // the padded reserve. BlockChecksum::None leaves it 0.
            uint16_t packedSize =
                block.packedSizeOverride >= 0 ? uint16_t(block.packedSizeOverride) : uint16_t(block.stored.size());
            uint32_t checksum = 0;
            if (block.checksum == BlockChecksum::Computed)
                checksum = ReferenceBlockChecksum(block.stored, packedSize, block.unpackedSize, reserve);
            else if (block.checksum == BlockChecksum::Given) checksum = block.checksumValue;
            w.Put32(checksum);            // checksum
            w.Put16(packedSize);          // packedSize
            w.Put16(block.unpackedSize);  // unpackedSize
            w.PutBytes(reserve);          // reserved bytes
            w.PutBytes(block.stored);     // stored bytes
        }
    }
    // Patched last, so cabinetSize is the length of everything written, data blocks included.
    w.Patch32(cabinetSizeAt, uint32_t(w.Size()));
    return w.Get();
}

// unpackedSize is cut to 16 bits, so more than 65535 bytes would wrap. cab_build passes at most
// 32768.
CabBlockSpec StoredBlock(const Bytes& bytes) {
    CabBlockSpec block;
    block.stored = bytes;
    block.unpackedSize = uint16_t(bytes.size());
    return block;
}

// firstPartBytes must not exceed whole.size(). Joined in order, the two parts give back whole, and
// only the second carries the full length as unpackedSize.
CabBlockSpec SplitFirstPart(const Bytes& whole, size_t firstPartBytes) {
    CabBlockSpec block;
    block.stored.assign(whole.begin(), whole.begin() + firstPartBytes);
    block.unpackedSize = 0;
    return block;
}

CabBlockSpec SplitSecondPart(const Bytes& whole, size_t firstPartBytes) {
    CabBlockSpec block;
    block.stored.assign(whole.begin() + firstPartBytes, whole.end());
    block.unpackedSize = uint16_t(whole.size());
    return block;
}
