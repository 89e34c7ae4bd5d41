// cabinet_check.cpp: CabIo callbacks over one cabinet in memory, output
// handles that count and discard.
#include "cabinet_check.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cabdecode.h"

namespace {

// The only name Open accepts; CheckPayloadCabinet passes it to both its own probe and the extract
// call, so the decoder never reaches a real file.
const char* const cabinetName = "payload.cab";
const int maxCabinetHandles = 4;  // the decoder holds two on one cabinet
// Every output file the decoder opens gets this one handle, which lies outside the cabinet handles
// 1 to 4; Write only counts bytes sent to it, so extracted content is discarded.
const int32_t outputHandle = 100;
// The origin value that Seek treats as relative to the cabinet's end, beside the decoder's start
// and current origins.
const int32_t seekFromEnd = 2;

// The cabinet being checked and the state of its handles; set up and torn
// down by each CheckPayloadCabinet call.
struct MemoryCabinet {
    const std::vector<uint8_t>* bytes = nullptr;
    bool open[maxCabinetHandles] = {};
    int64_t position[maxCabinetHandles] = {};
    CabinetCheck totals;
    bool wantedNextCabinet = false;
};
// Global because the callbacks carry no context, so one check runs at a time; CheckPayloadCabinet
// resets it before and after each use.
MemoryCabinet current;

// Index of an open cabinet handle, or -1.
int HandleIndex(int32_t handle) {
    // Handle 1 maps to slot 0; handle 0, values past 4 such as outputHandle, and closed slots all
    // give -1.
    const int index = handle - 1;
    return index >= 0 && index < maxCabinetHandles && current.open[index] ? index : -1;
}

// A zero-byte request still asks malloc for one byte.
void* Alloc(uint32_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void Free(void* block) { std::free(block); }

int32_t Open(const char* path, int32_t flags, int32_t) {
    // Any other name, or any write flag, is refused with -1.
    if (std::strcmp(path, cabinetName) != 0 || (flags & (CabOpenWriteOnly | CabOpenReadWrite)) != 0) return -1;
    for (int i = 0; i < maxCabinetHandles; ++i) {
        if (!current.open[i]) {
            current.open[i] = true;
            current.position[i] = 0;
            return i + 1;
        }
    }
    return -1;
}

int32_t Read(int32_t handle, void* buffer, uint32_t count) {
    const int index = HandleIndex(handle);
    if (index < 0) return -1;
    const int64_t size = static_cast<int64_t>(current.bytes->size());
    // This copies what is left from this handle's position, capped at count. For example, with
    // size 100, position 90 and count 32, it copies 10; at or past the end it returns 0.
    const int64_t got = std::min<int64_t>(count, size - current.position[index]);
    if (got <= 0) return 0;
    std::memcpy(buffer, current.bytes->data() + current.position[index], static_cast<size_t>(got));
    current.position[index] += got;
    return static_cast<int32_t>(got);
}

int32_t Write(int32_t handle, const void*, uint32_t count) {
    // Only the shared output handle accepts writes; the data is dropped and its length added to
    // fileBytes.
    if (handle != outputHandle) return -1;
    current.totals.fileBytes += count;
    return static_cast<int32_t>(count);
}

int32_t Close(int32_t handle) {
    if (handle == outputHandle) return 0;
    const int index = HandleIndex(handle);
    if (index < 0) return -1;
    current.open[index] = false;
    return 0;
}

int32_t Seek(int32_t handle, int32_t offset, int32_t origin) {
    const int index = HandleIndex(handle);
    if (index < 0) return -1;
    const int64_t size = static_cast<int64_t>(current.bytes->size());
    // An unknown origin makes base -1, which is refused below.
    const int64_t base = origin == cabSeekFromStart     ? 0
                         : origin == cabSeekFromCurrent ? current.position[index]
                         : origin == seekFromEnd        ? size
                                                        : -1;
    const int64_t target = base + offset;
    // A target before the start or past the end fails without moving, while the exact end is
    // allowed. For example, with size 100, origin end and offset -10, the position becomes 90.
    if (base < 0 || target < 0 || target > size) return -1;
    current.position[index] = target;
    return static_cast<int32_t>(target);
}

int32_t Notify(int32_t type, CabNotice* notice) {
    switch (type) {
        case NoticeOpenOutput:
            // Each file the decoder starts counts once, and its name is kept even when empty.
            ++current.totals.fileCount;
            current.totals.names.push_back(notice->text1 != nullptr ? notice->text1 : "");
            return outputHandle;
        case NoticeCloseOutput: return 1;
        // A request for a following cabinet is recorded and refused, so extraction fails and the
        // message says a file continues elsewhere.
        case NoticeNextCabinet: current.wantedNextCabinet = true; return -1;
        default: return 0;
    }
}

std::string Reason(const CabError& error) {
    switch (error.code) {
        case CabErrNotCabinet: return "it is not a cabinet";
        case CabErrVersion: return "its cabinet version is not 1.3";
        case CabErrCorrupt: return "it is damaged (a checksum, a size or a name does not hold)";
        case CabErrMemory: return "the decoder ran out of memory";
        case CabErrCompression: return "a folder uses an unknown compression";
        case CabErrDecompress: return "a data block does not decompress";
        case CabErrOpen: return "it cannot be opened";
        default: return "the decoder failed with code " + std::to_string(error.code);
    }
}

}  // namespace

bool CheckPayloadCabinet(const std::vector<uint8_t>& cabinet, CabinetCheck* check, std::string* error) {
    // Larger inputs cannot fit the 32-bit positions that Read and Seek return.
    if (cabinet.size() > 0x7FFFFFFF) {
        *error = "the cabinet is larger than the decoder's 2 GB limit";
        return false;
    }
    // A fresh state keeps counts from an earlier check out; the cabinet vector must outlive the
    // decoder calls.
    current = MemoryCabinet();
    current.bytes = &cabinet;
    CabError cabError = {};
    CabDecoder* decoder = CabDecoderCreate(Alloc, Free, Open, Read, Write, Close, Seek, &cabError);
    if (decoder == nullptr) {
        *error = "the decoder could not be created";
        return false;
    }
    const int32_t probeHandle = Open(cabinetName, cabCabinetOpenFlags, cabCabinetOpenMode);
    CabInfo info = {};
    const bool isCabinet = CabDecoderProbe(decoder, probeHandle, &info) != 0;
    Close(probeHandle);
    bool ok = false;
    if (!isCabinet) {
        *error = cabError.failed ? Reason(cabError) : "it is not a cabinet";
    } else if (info.hasPrevious || info.hasNext) {
        // The set flags reach check even on this failure path; the totals are copied only on
        // success.
        check->firstOfSet = info.hasNext && !info.hasPrevious;
        check->laterOfSet = info.hasPrevious;
        *error = "it belongs to a set of cabinets; the payload must be one whole cabinet";
    } else if (CabDecoderExtract(decoder, cabinetName, "", Notify, nullptr, nullptr) == 0) {
        *error = current.wantedNextCabinet ? "a file continues into another cabinet" : Reason(cabError);
    } else {
        ok = true;
        *check = current.totals;
    }
    CabDecoderDestroy(decoder);
    // Cleared again so no pointer to the caller's vector outlives the call.
    current = MemoryCabinet();
    return ok;
}
