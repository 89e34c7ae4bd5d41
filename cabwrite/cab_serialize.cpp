// cab_serialize.cpp: writes the records of cab_records.h as a cabinet file.
#include "cab_serialize.h"

#include <algorithm>

#include "byte_writer.h"
#include "cab_checksum.h"
#include "cab_format.h"

// Adds up the fixed header, then the reserve sizes field and the cabinet reserve content when
// present, then each previous or next name pair with a terminating NUL after each string.
// SerializeCabinetHead writes these parts in the same order before the folder entries. Example:
// hasNext only, with nextName "b.cab" and nextDisk "", gives cabHeaderBytes + 6 + 1.
uint32_t CabPrefixBytes(const CabOutCabinet& cabinet, const CabReserveLayout& reserve) {
    uint32_t bytes = cabHeaderBytes;
    if (reserve.present) {
        bytes += cabReserveSizesBytes + static_cast<uint32_t>(reserve.cabinetReserve.size());
    }
    if (cabinet.hasPrevious) {
        bytes += static_cast<uint32_t>(cabinet.previousName.size() + 1 + cabinet.previousDisk.size() + 1);
    }
    if (cabinet.hasNext) {
        bytes += static_cast<uint32_t>(cabinet.nextName.size() + 1 + cabinet.nextDisk.size() + 1);
    }
    return bytes;
}

uint32_t CabFolderEntryBytes(const CabReserveLayout& reserve) {
    return cabFolderEntryFixedBytes + reserve.folderReserveBytes;
}

// The name plus its terminating NUL, so "a.txt" adds 6 to the fixed entry size.
uint32_t CabFileEntryBytes(const std::string& name) {
    return cabFileEntryFixedBytes + static_cast<uint32_t>(name.size()) + 1;
}

uint32_t CabBlockHeaderBytes(const CabReserveLayout& reserve) {
    return cabBlockHeaderFixedBytes + reserve.blockReserveBytes;
}

// The layout engine's budget for a whole cabinet. It sums, in 64 bits, the same parts that
// SerializeCabinet writes, so many large blocks cannot wrap the total.
uint64_t CabTotalBytes(const CabOutCabinet& cabinet, const CabReserveLayout& reserve) {
    uint64_t bytes = CabPrefixBytes(cabinet, reserve);
    bytes += static_cast<uint64_t>(cabinet.folders.size()) * CabFolderEntryBytes(reserve);
    for (const CabOutFile& file : cabinet.files) {
        bytes += CabFileEntryBytes(file.name);
    }
    for (const CabOutFolder& folder : cabinet.folders) {
        for (const CabOutBlock& block : folder.blocks) {
            // Each block costs its header (the fixed part plus the block reserve) and its stored
            // bytes.
            bytes += CabBlockHeaderBytes(reserve) + block.stored.size();
        }
    }
    return bytes;
}

bool SerializeCabinetHead(const CabOutCabinet& cabinet, const std::vector<CabFolderExtent>& extents,
                          const CabReserveLayout& reserve, std::vector<uint8_t>* head, uint64_t* totalBytes) {
    // Each folder entry needs exactly one extent; on a mismatch nothing is written to *head.
    if (extents.size() != cabinet.folders.size()) {
        return false;
    }
    uint64_t bytes = CabPrefixBytes(cabinet, reserve);
    bytes += static_cast<uint64_t>(cabinet.folders.size()) * CabFolderEntryBytes(reserve);
    for (const CabOutFile& file : cabinet.files) {
        bytes += CabFileEntryBytes(file.name);
    }
    // headBytes covers everything before the first data block, and folder 0's data offset starts
    // here.
    const uint64_t headBytes = bytes;
    for (const CabFolderExtent& extent : extents) {
        bytes += extent.recordBytes;
        // The block count is written into a 16-bit field, so more than 0xFFFF blocks rejects the
        // whole cabinet.
        if (extent.blockCount > 0xFFFF) {
            return false;
        }
    }
    // CabInfo reports the size as a signed 32-bit number.
    if (bytes > 0x7FFFFFFF || cabinet.files.size() > 0xFFFF || cabinet.folders.size() >= FolderFromPrevious ||
        reserve.cabinetReserve.size() > cabMaxCabinetReserveBytes) {
        return false;
    }
    *totalBytes = bytes;

    head->clear();
    head->reserve(static_cast<size_t>(headBytes));
    ByteWriter out(head);
    const uint32_t folderEntriesOffset = CabPrefixBytes(cabinet, reserve);
    // The file entries come straight after the last folder entry.
    const uint32_t filesOffset =
        folderEntriesOffset + static_cast<uint32_t>(cabinet.folders.size()) * CabFolderEntryBytes(reserve);
    // Advances by each folder's recordBytes so that each folder entry points at its own first
    // block record. Example: headBytes 100 and folder 0 with recordBytes 5000 put folder 1's data
    // at 5100.
    uint32_t dataOffset = static_cast<uint32_t>(headBytes);

    uint16_t flags = 0;
    if (cabinet.hasPrevious) flags |= FlagHasPrevious;
    if (cabinet.hasNext) flags |= FlagHasNext;
    if (reserve.present) flags |= FlagHasReserve;

    out.Bytes(reinterpret_cast<const uint8_t*>(cabSignature), cabSignatureBytes);
    out.U32(0);                             // reserved
    out.U32(static_cast<uint32_t>(bytes));  // cabinetSize
    out.U32(0);                             // reserved
    out.U32(filesOffset);                   // filesOffset
    out.U32(0);                             // reserved
    out.U16(cabVersionWord);                // versionMinor 3, versionMajor 1
    // Both counts were checked above to fit in 16 bits.
    out.U16(static_cast<uint32_t>(cabinet.folders.size()));
    out.U16(static_cast<uint32_t>(cabinet.files.size()));
    out.U16(flags);
    out.U16(cabinet.setId);
    out.U16(cabinet.cabinetIndex);

    // The order here (reserve sizes, reserve content, previous names, next names) must match
    // CabPrefixBytes, or the offsets written above would be wrong.
    if (reserve.present) {
        out.U16(static_cast<uint32_t>(reserve.cabinetReserve.size()));  // cabinetReserveSize
        out.U8(reserve.folderReserveBytes);
        out.U8(reserve.blockReserveBytes);
        out.Bytes(reserve.cabinetReserve.data(), reserve.cabinetReserve.size());
    }
    if (cabinet.hasPrevious) {
        out.CString(cabinet.previousName);
        out.CString(cabinet.previousDisk);
    }
    if (cabinet.hasNext) {
        out.CString(cabinet.nextName);
        out.CString(cabinet.nextDisk);
    }

    for (size_t f = 0; f < cabinet.folders.size(); ++f) {
        out.U32(dataOffset);
        out.U16(extents[f].blockCount);
        out.U16(cabinet.folders[f].compressionWord);
        // Every folder reserve byte holds fillByte.
        out.Fill(reserve.fillByte, reserve.folderReserveBytes);
        dataOffset += static_cast<uint32_t>(extents[f].recordBytes);
    }

    for (const CabOutFile& file : cabinet.files) {
        out.U32(file.size);
        out.U32(file.folderOffset);
        out.U16(file.folderIndex);
        out.U16(file.date);
        out.U16(file.time);
        out.U16(file.attributes);
        out.CString(file.name);
    }
    // Returns true only when the written length equals the computed headBytes, so any mismatch
    // between the size functions and the writer is caught here.
    return out.Size() == headBytes;
}

// The header tail is built on its own first because the checksum is computed over it and the
// stored bytes before the record is written. The checksum is 0 when withChecksums is false.
void AppendBlockRecord(const CabOutBlock& block, const CabReserveLayout& reserve, bool withChecksums,
                       std::vector<uint8_t>* out) {
    // The checksum covers the header from packedSize on, reserve included.
    std::vector<uint8_t> headerTail;
    ByteWriter tail(&headerTail);
    tail.U16(static_cast<uint32_t>(block.stored.size()));  // packedSize
    tail.U16(block.unpackedSize);
    tail.Fill(reserve.fillByte, reserve.blockReserveBytes);
    const uint32_t checksum =
        withChecksums ? CabWriteBlockChecksum(block.stored.data(), static_cast<uint32_t>(block.stored.size()),
                                              headerTail.data(), static_cast<uint32_t>(headerTail.size()))
                      : 0;
    // The record is written as the checksum, then the header tail, then the stored bytes.
    ByteWriter record(out);
    record.U32(checksum);
    record.Bytes(headerTail.data(), headerTail.size());
    record.Bytes(block.stored.data(), block.stored.size());
}

bool SerializeCabinet(const CabOutCabinet& cabinet, const CabReserveLayout& reserve, bool withChecksums,
                      std::vector<uint8_t>* bytes) {
    std::vector<CabFolderExtent> extents;
    // Extents are taken from the folders' real blocks, so this path and a streaming writer share
    // the same head checks.
    for (const CabOutFolder& folder : cabinet.folders) {
        CabFolderExtent extent;
        // Clamping to 0x10000 keeps an oversize count above the 0xFFFF limit that
        // SerializeCabinetHead rejects, instead of letting it wrap on the narrowing cast.
        extent.blockCount = static_cast<uint32_t>(std::min<size_t>(folder.blocks.size(), 0x10000));
        for (const CabOutBlock& block : folder.blocks) {
            extent.recordBytes += CabBlockHeaderBytes(reserve) + block.stored.size();
        }
        extents.push_back(extent);
    }
    uint64_t totalBytes = 0;
    if (!SerializeCabinetHead(cabinet, extents, reserve, bytes, &totalBytes)) {
        return false;
    }
    // Reserves the whole file once the head is written, so appending the block records does not
    // reallocate again and again.
    bytes->reserve(static_cast<size_t>(totalBytes));
    for (const CabOutFolder& folder : cabinet.folders) {
        for (const CabOutBlock& block : folder.blocks) {
            AppendBlockRecord(block, reserve, withChecksums, bytes);
        }
    }
    // Succeeds only when the final size equals the total predicted by the head.
    return bytes->size() == totalBytes;
}
