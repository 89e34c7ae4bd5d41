// decoder_api.cpp: creating, probing and destroying a decoder.
//
// The extraction itself is file_walk.cpp. None of these opens a file of its
// own; the probe reads from a handle the caller already holds.
#include <cstring>

#include "engine_steps.h"

CabDecoder* CabDecoderCreate(CabAllocFn alloc, CabFreeFn free, CabOpenFn open, CabReadFn read, CabWriteFn write,
                             CabCloseFn close, CabSeekFn seek, CabError* error) {
    // No decoder exists to fail through, so these two failures go straight
    // into the caller's record.
    if (alloc == nullptr || free == nullptr || open == nullptr || read == nullptr || write == nullptr ||
        close == nullptr || seek == nullptr) {
        CabRecordError(error, CabErrMemory, 0);
        return nullptr;
    }
    CabDecoder* decoder = static_cast<CabDecoder*>(alloc(sizeof(CabDecoder)));
    if (decoder == nullptr) {
        CabRecordError(error, CabErrMemory, 0);
        return nullptr;
    }
    std::memset(decoder, 0, sizeof(CabDecoder));
    decoder->error = error;
    decoder->io = CabIo{alloc, free, open, read, write, close, seek};
    decoder->decompressor = nullptr;
    decoder->inBuffer = nullptr;
    decoder->outBuffer = nullptr;
    decoder->folderEntry = nullptr;
    decoder->blockHeader = nullptr;
    decoder->cabinetReserve = nullptr;
    decoder->compressionType = CompressionUnset;
    decoder->cabinetReserveSize = cabReserveUnfixed;
    decoder->folderEntrySize = cabSizeUnfixed;
    decoder->blockHeaderSize = cabSizeUnfixed;
    decoder->dataHandle = cabNoHandle;
    decoder->listHandle = cabNoHandle;
    decoder->outputHandle = cabNoHandle;
    decoder->currentFolder = cabNoFolder;
    return decoder;
}

int CabDecoderProbe(CabDecoder* decoder, int32_t handle, CabInfo* info) {
    if (decoder == nullptr || info == nullptr) return 0;
    uint8_t bytes[cabHeaderBytes];
    int32_t got = decoder->io.read(handle, bytes, cabHeaderBytes);
    // A file too short or with another signature is simply not a cabinet.
    if (got != static_cast<int32_t>(cabHeaderBytes)) return 0;
    CabinetHeader header;
    ParseCabinetHeader(bytes, &header);
    if (std::memcmp(header.signature, cabSignature, cabSignatureBytes) != 0) return 0;
    if (header.versionWord != cabVersionWord) {
        // Written straight into the caller's record: the probe leaves every
        // field of the decoder as it was.
        CabRecordError(decoder->error, CabErrVersion, header.versionWord);
        return 0;
    }
    info->cabinetSize = static_cast<int32_t>(header.cabinetSize);
    info->folderCount = header.folderCount;
    info->fileCount = header.fileCount;
    info->setId = header.setId;
    info->cabinetIndex = header.cabinetIndex;
    info->hasReserve = (header.flags & FlagHasReserve) ? 1 : 0;
    info->hasPrevious = (header.flags & FlagHasPrevious) ? 1 : 0;
    info->hasNext = header.flags & FlagHasNext;
    return 1;
}

int CabDecoderDestroy(CabDecoder* decoder) {
    if (decoder == nullptr) return 1;
    // A decompressor that refuses to be destroyed still gives its buffers
    // back here: the record goes away, so nothing could free them later.
    DiscardDecompressor(decoder);
    if (decoder->cabinetReserve != nullptr) decoder->io.free(decoder->cabinetReserve);
    if (decoder->folderEntry != nullptr) decoder->io.free(decoder->folderEntry);
    if (decoder->blockHeader != nullptr) decoder->io.free(decoder->blockHeader);
    CloseCabinetHandles(decoder, true);
    CabFreeFn freeRecord = decoder->io.free;
    freeRecord(decoder);
    return 1;
}
