// decoder_state.h: the CabDecoder record, the whole state of one decoder.
//
// The record is allocated through the caller's alloc callback and holds no
// pointer to anything the decoder does not own, apart from the caller's error
// record and callbacks. It is plain data: CabDecoderCreate fills every field
// explicitly, so no constructor runs.
#pragma once

#include <cstdint>

#include "cab_format.h"
#include "cabdecode.h"

const int32_t cabNoHandle = -1;
const int32_t cabNoFolder = 0xFFFF;
const int32_t cabSizeUnfixed = 0xFFFF;  // entry sizes before the first cabinet fixes them
// The cabinet reserve size before the first cabinet fixes it. Not 0xFFFF:
// that is a size a cabinet may store, and taking it for "not fixed yet" would
// allocate the area again at every cabinet and lose the earlier one.
const int32_t cabReserveUnfixed = -1;

struct CabDecoder {
    CabError* error;    // the caller's error record
    int32_t lastError;  // the code most recently recorded, also when error is null

    CabIo io;  // the caller's callbacks

    // Callbacks of the extraction in progress.
    CabNotify notify;
    CabBlockHook hook;

    int32_t folderEntriesOffset;  // position of the first FolderEntry in the open cabinet
    uint32_t blockStart;          // folder offset of the first byte in outBuffer
    void* decompressor;           // MszipContext or QuantumContext, by compressionType
    void* user;                   // the caller's value for this extraction

    uint8_t* inBuffer;   // stored bytes of the block at hand (both parts of a split block)
    uint8_t* outBuffer;  // what they decompress to; also the MSZIP window
    // The current FolderEntry and block header as stored, reserved bytes
    // included, so that the hook sees them; read through the cabFolder...At
    // and cabBlock...At offsets of cab_format.h.
    uint8_t* folderEntry;     // folderEntrySize bytes
    uint8_t* blockHeader;     // blockHeaderSize bytes
    uint8_t* cabinetReserve;  // cabinetReserveSize bytes, or null

    CabinetHeader header;    // the open cabinet's header, as read
    CabFileEntry fileEntry;  // the fixed bytes of the FileEntry at hand, as read

    int32_t dataHandle;     // folder entries and data blocks; -1 when closed
    int32_t listHandle;     // header, strings and file entries; -1 when closed
    int32_t outputHandle;   // from NoticeOpenOutput for the file being written; -1 when none
    int32_t currentFolder;  // index of the folder being read; cabNoFolder when none

    uint32_t outBufferSize;
    uint32_t inBufferSize;

    int32_t continuing;  // 1 once the walk has entered a cabinet by continuation

    // Fixed by the first cabinet this decoder opens; cabReserveUnfixed and
    // cabSizeUnfixed until then.
    int32_t cabinetReserveSize;
    int32_t folderEntrySize;  // 8 + folderReserveSize
    int32_t blockHeaderSize;  // 8 + blockReserveSize

    uint16_t filesLeft;         // FileEntry records of the open cabinet not read yet
    uint16_t declinedSpanning;  // declined files that continue into the next cabinet
    uint16_t blocksLeft;        // blocks of the current folder in the open cabinet not read yet
    uint16_t compressionType;   // word of the existing decompressor; CompressionUnset when none

    char fileName[cabNameBufferBytes];
    char prevCabinet[cabNameBufferBytes];
    char prevDisk[cabNameBufferBytes];
    char nextCabinet[cabNameBufferBytes];
    char nextDisk[cabNameBufferBytes];
    char cabinetDir[cabNameBufferBytes];  // the folder in which cabinets are opened
    char openPath[cabNameBufferBytes];    // cabinetDir followed by the cabinet being opened

    // The names of a NoticeNextCabinet request. They are kept apart from
    // nextCabinet and nextDisk because a failed attempt reads the offered
    // cabinet's own names into those, while a repeated request must carry the
    // names of the request before it (as the callback may have rewritten them).
    char requestCabinet[cabNameBufferBytes];
    char requestDisk[cabNameBufferBytes];

    CabNotice notice;
    CabHookRecord hookRecord;
};
