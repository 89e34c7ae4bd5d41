// list_readers.cpp: the records that the decoder reads through listHandle,
// one after the other in the cabinet's own order: the header, the strings
// and the file entries (their layouts are cab_format.h's).
//
// Everything here parses through a CabByteReader and never casts a record
// over the bytes read. These readers call nothing of the walk, so the walk's
// files (cabinet_open.cpp, file_walk.cpp, folder_blocks.cpp) all build on
// them and on nothing of each other's in a circle.
#include "byte_reader.h"
#include "engine_steps.h"

void ParseCabinetHeader(const uint8_t* bytes, CabinetHeader* header) {
    CabByteReader reader = CabReaderOver(bytes, cabHeaderBytes);
    CabReadBytes(&reader, header->signature, cabSignatureBytes);
    CabRead32(&reader);  // reserved
    header->cabinetSize = CabRead32(&reader);
    CabRead32(&reader);  // reserved
    header->filesOffset = CabRead32(&reader);
    CabRead32(&reader);  // reserved
    header->versionWord = CabRead16(&reader);
    header->folderCount = CabRead16(&reader);
    header->fileCount = CabRead16(&reader);
    header->flags = CabRead16(&reader);
    header->setId = CabRead16(&reader);
    header->cabinetIndex = CabRead16(&reader);
}

bool ReadCabString(CabDecoder* decoder, char* buffer) {
    const uint32_t maxBytes = cabMaxStringChars + 1;  // the string and its NUL
    buffer[0] = '\0';
    buffer[cabNameBufferBytes - 1] = '\0';
    int32_t start = decoder->io.seek(decoder->listHandle, 0, cabSeekFromCurrent);
    if (start < 0) return CabFail(decoder, CabErrCorrupt);
    // Fewer bytes than asked are fine here: a string may end near the end of
    // a small cabinet. Its NUL must lie within what was actually read.
    int32_t got = decoder->io.read(decoder->listHandle, buffer, maxBytes);
    if (got <= 0 || static_cast<uint32_t>(got) > maxBytes) {
        buffer[0] = '\0';
        return CabFail(decoder, CabErrCorrupt);
    }
    uint32_t length = 0;
    while (length < static_cast<uint32_t>(got) && buffer[length] != '\0') length++;
    if (length == static_cast<uint32_t>(got)) {
        buffer[0] = '\0';
        return CabFail(decoder, CabErrCorrupt);
    }
    if (!SeekTo(decoder, decoder->listHandle, static_cast<uint64_t>(start) + length + 1)) {
        return CabFail(decoder, CabErrCorrupt);
    }
    return true;
}

bool ReadFileEntry(CabDecoder* decoder) {
    uint8_t bytes[cabFileEntryFixedBytes];
    if (!ReadExact(decoder, decoder->listHandle, bytes, cabFileEntryFixedBytes)) {
        return CabFail(decoder, CabErrCorrupt);
    }
    CabByteReader reader = CabReaderOver(bytes, cabFileEntryFixedBytes);
    CabFileEntry* entry = &decoder->fileEntry;
    entry->fileSize = CabRead32(&reader);
    entry->folderOffset = CabRead32(&reader);
    entry->folderIndex = CabRead16(&reader);
    entry->date = CabRead16(&reader);
    entry->time = CabRead16(&reader);
    entry->attributes = CabRead16(&reader);
    return ReadCabString(decoder, decoder->fileName);
}
