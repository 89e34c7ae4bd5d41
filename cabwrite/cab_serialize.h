// cab_serialize.h: a laid-out cabinet record becomes the bytes of a cabinet
// file.
#pragma once

#include <cstdint>
#include <vector>

#include "cab_records.h"

// Replaces *bytes with the cabinet file. Block checksums are computed when
// withChecksums is true and written as 0 (none) otherwise. Returns false when
// the cabinet would not fit the format's 32-bit sizes and 16-bit counts.
bool SerializeCabinet(const CabOutCabinet& cabinet, const CabReserveLayout& reserve, bool withChecksums,
                      std::vector<uint8_t>* bytes);

// The data-block records of one folder: how many and their bytes, headers
// included.
struct CabFolderExtent {
    uint32_t blockCount = 0;
    uint64_t recordBytes = 0;
};

// The bytes of a cabinet up to its first data block (header, reserve area,
// set names, folder and file entries), for a writer that streams the block
// records itself, folder by folder, after it: extents gives each folder's
// records (cabinet.folders' blocks are not looked at). *totalBytes is the
// size of the whole file. False as SerializeCabinet.
bool SerializeCabinetHead(const CabOutCabinet& cabinet, const std::vector<CabFolderExtent>& extents,
                          const CabReserveLayout& reserve, std::vector<uint8_t>* head, uint64_t* totalBytes);

// Appends the record of one data block (header with checksum, reserve, the
// stored bytes) to *out.
void AppendBlockRecord(const CabOutBlock& block, const CabReserveLayout& reserve, bool withChecksums,
                       std::vector<uint8_t>* out);
