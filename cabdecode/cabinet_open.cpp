// cabinet_open.cpp: opening a cabinet and reading everything in front of its
// folder entries: header, reserve areas, the names of the neighbouring
// cabinets, and the positions of the folder and file lists (the layout is
// cab_format.h's). The reserve sizes are fixed by the first cabinet that the
// decoder opens, and every later cabinet of a set must agree with them.
#include <cstring>

#include "byte_reader.h"
#include "engine_steps.h"
#include "text_buffer.h"

// Allocates a zeroed buffer through the caller's alloc.
static uint8_t* AllocZeroed(CabDecoder* decoder, uint32_t bytes) {
    uint8_t* buffer = static_cast<uint8_t*>(decoder->io.alloc(bytes));
    if (buffer != nullptr) std::memset(buffer, 0, bytes);
    return buffer;
}

// The cabinet reserve area: its size is fixed by the first cabinet opened
// (0 for one without FlagHasReserve) and every later cabinet must agree, as
// its folder and block reserve sizes must.
static bool ReadCabinetReserve(CabDecoder* decoder, uint16_t storedSize) {
    if (decoder->cabinetReserveSize == cabReserveUnfixed) {
        if (storedSize != 0) {
            decoder->cabinetReserve = AllocZeroed(decoder, storedSize);
            // The size stays unfixed, so no later read goes into a missing buffer.
            if (decoder->cabinetReserve == nullptr) return CabFail(decoder, CabErrMemory);
        }
        decoder->cabinetReserveSize = storedSize;
    } else if (decoder->cabinetReserveSize != storedSize) {
        return CabFail(decoder, CabErrReserve);
    }
    if (decoder->cabinetReserveSize != 0 && !ReadExact(decoder, decoder->listHandle, decoder->cabinetReserve,
                                                       static_cast<uint32_t>(decoder->cabinetReserveSize))) {
        return CabFail(decoder, CabErrNotCabinet);
    }
    return true;
}

// Fixes an entry size at the first cabinet (allocating its buffer) or checks
// that a later cabinet has the same.
static bool FixEntrySize(CabDecoder* decoder, uint8_t** buffer, int32_t* fixedSize, int32_t size) {
    if (*buffer == nullptr) {
        *buffer = AllocZeroed(decoder, static_cast<uint32_t>(size));
        if (*buffer == nullptr) return CabFail(decoder, CabErrMemory);
        *fixedSize = size;
        return true;
    }
    if (*fixedSize != size) return CabFail(decoder, CabErrReserve);
    return true;
}

static bool ReadNamePair(CabDecoder* decoder, bool present, char* name, char* disk) {
    if (!present) {
        name[0] = '\0';
        disk[0] = '\0';
        return true;
    }
    return ReadCabString(decoder, name) && ReadCabString(decoder, disk);
}

bool OpenCabinet(CabDecoder* decoder, const char* name, bool expectSet, uint16_t expectedSetId, int32_t expectedIndex) {
    if (!CabJoinText(decoder->openPath, cabNameBufferBytes, cabMaxPathChars, decoder->cabinetDir, name)) {
        return CabFail(decoder, CabErrOpen);
    }
    decoder->listHandle = decoder->io.open(decoder->openPath, cabCabinetOpenFlags, cabCabinetOpenMode);
    if (decoder->listHandle == cabNoHandle) return CabFail(decoder, CabErrOpen);
    decoder->dataHandle = decoder->io.open(decoder->openPath, cabCabinetOpenFlags, cabCabinetOpenMode);
    if (decoder->dataHandle == cabNoHandle) return CabFail(decoder, CabErrOpen);

    uint8_t headerBytes[cabHeaderBytes];
    CabinetHeader header;
    if (!ReadExact(decoder, decoder->listHandle, headerBytes, cabHeaderBytes)) {
        return CabFail(decoder, CabErrNotCabinet);
    }
    ParseCabinetHeader(headerBytes, &header);
    if (std::memcmp(header.signature, cabSignature, cabSignatureBytes) != 0) return CabFail(decoder, CabErrNotCabinet);
    if (header.versionWord != cabVersionWord) return CabFail(decoder, CabErrVersion, header.versionWord);
    if (expectSet && (header.setId != expectedSetId || header.cabinetIndex != expectedIndex)) {
        return CabFail(decoder, CabErrWrongCabinet);
    }
    decoder->header = header;

    uint16_t cabinetReserveSize = 0;
    uint8_t folderReserveSize = 0;
    uint8_t blockReserveSize = 0;
    if (header.flags & FlagHasReserve) {
        uint8_t sizes[cabReserveSizesBytes];
        if (!ReadExact(decoder, decoder->listHandle, sizes, cabReserveSizesBytes)) {
            return CabFail(decoder, CabErrNotCabinet);
        }
        CabByteReader reader = CabReaderOver(sizes, cabReserveSizesBytes);
        cabinetReserveSize = CabRead16(&reader);
        folderReserveSize = CabRead8(&reader);
        blockReserveSize = CabRead8(&reader);
    }
    if (!ReadCabinetReserve(decoder, cabinetReserveSize)) return false;
    if (!FixEntrySize(decoder, &decoder->folderEntry, &decoder->folderEntrySize,
                      static_cast<int32_t>(cabFolderEntryFixedBytes + folderReserveSize)))
        return false;
    if (!FixEntrySize(decoder, &decoder->blockHeader, &decoder->blockHeaderSize,
                      static_cast<int32_t>(cabBlockHeaderFixedBytes + blockReserveSize)))
        return false;

    if (!ReadNamePair(decoder, (header.flags & FlagHasPrevious) != 0, decoder->prevCabinet, decoder->prevDisk))
        return false;
    if (!ReadNamePair(decoder, (header.flags & FlagHasNext) != 0, decoder->nextCabinet, decoder->nextDisk))
        return false;

    decoder->folderEntriesOffset = decoder->io.seek(decoder->listHandle, 0, cabSeekFromCurrent);
    if (decoder->folderEntriesOffset < 0 || !SeekTo(decoder, decoder->listHandle, header.filesOffset)) {
        return CabFail(decoder, CabErrCorrupt);
    }
    decoder->filesLeft = header.fileCount;
    return NotifyCabinetOpened(decoder);
}

bool NotifyCabinetOpened(CabDecoder* decoder) {
    CabNotice* notice = &decoder->notice;
    notice->text1 = decoder->nextCabinet;
    notice->text2 = decoder->nextDisk;
    notice->text3 = decoder->cabinetDir;
    notice->setId = decoder->header.setId;
    notice->cabinetIndex = decoder->header.cabinetIndex;
    if (SendNotice(decoder, NoticeCabinetOpened) == -1) return CabFail(decoder, CabErrAborted);
    // The hook is never handed a size without its buffer.
    bool haveReserve = decoder->cabinetReserve != nullptr && decoder->cabinetReserveSize > 0;
    decoder->hookRecord.setId = decoder->header.setId;
    decoder->hookRecord.cabinetIndex = decoder->header.cabinetIndex;
    if (CallHook(decoder, HookCabinet, haveReserve ? decoder->cabinetReserve : nullptr,
                 haveReserve ? static_cast<uint16_t>(decoder->cabinetReserveSize) : 0) == -1) {
        return CabFail(decoder, CabErrAborted);
    }
    return true;
}
