// fuzz_extract.cpp: the extraction that every fuzz input goes through.
#include "fuzz_extract.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cabdecode.h"

namespace {

const uint64_t maxOutputBytes = 64ull << 20;  // all outputs of one input together
const size_t maxScratchBytes = 8u << 20;      // the paged window's scratch file
const uint64_t maxLiveBytes = 128ull << 20;
const uint32_t largeBlockBytes = 64u << 10;

// Per-extraction state that FuzzNotify reads through notice->user. nextRequests counts
// NoticeNextCabinet requests, and acceptFiles chooses between opening an output and declining each
// file.
struct FuzzSession {
    const char* nextName;
    int nextRequests;
    bool acceptFiles;
};

int32_t FuzzNotify(int32_t type, CabNotice* notice) {
    FuzzSession* session = static_cast<FuzzSession*>(notice->user);
    switch (type) {
        // When acceptFiles is false, 0 is returned, so the decoder skips every file in that pass.
        case NoticeOpenOutput: return session->acceptFiles ? MemoryIo::Current().OpenOutput("output") : 0;
        // MemoryIo::Close reporting 0 becomes 1 for the decoder; any other result becomes 0.
        case NoticeCloseOutput: return MemoryIo::Close(notice->handle) == 0 ? 1 : 0;
        case NoticeNextCabinet: {
            // Because of the post-increment, the first request sees 0 and is answered; every later
            // request gets -1, which ends chains of cabinets that keep naming a next one.
            if (session->nextRequests++ > 0) return -1;
            const size_t length = std::strlen(session->nextName);
            // The name and its terminator must fit in text1, so a length equal to
            // cabNameBufferBytes is already refused.
            if (length >= cabNameBufferBytes) return -1;
            std::memcpy(notice->text1, session->nextName, length + 1);
            notice->text3[0] = '\0';
            return 0;
        }
        default: return 0;
    }
}

int32_t FuzzHook(CabHookRecord* record) {
    // Touch what the hook is given, so that a wrong pointer or size shows.
    volatile uint8_t sum = 0;
    for (uint16_t i = 0; record->reserve != nullptr && i < record->reserveSize; ++i) sum += record->reserve[i];
    if (record->kind == HookDataBlock && record->data != nullptr && record->dataSize > record->partOffset) {
        sum += record->data[0];
        // The last byte is at dataSize - partOffset - 1; the test above keeps this index at 0 or
        // more.
        sum += record->data[record->dataSize - record->partOffset - 1];
    }
    (void)sum;
    return 0;
}

}  // namespace

MemoryIo& FuzzIo(bool pagedWindow) {
    static MemoryIo io;
    // The one static io serves every input, so Reset first empties what the last input left
    // behind.
    io.Reset();
    io.limits.keepOutputs = false;
    io.limits.outputBytes = maxOutputBytes;
    io.limits.scratchBytes = maxScratchBytes;
    io.heap.liveBytesLimit = maxLiveBytes;
    io.heap.garbage = false;
    // refuseAbove is set only for paged inputs; otherwise large blocks are allowed.
    if (pagedWindow) io.heap.refuseAbove = largeBlockBytes;
    return io;
}

void FuzzExtractCabinet(const char* firstName, const char* nextName) {
    MemoryIo& io = MemoryIo::Current();
    CabError error = {};
    CabDecoder* decoder = io.CreateDecoder(&error);
    if (decoder == nullptr) std::abort();

    FuzzSession session = {nextName, 0, true};
    CabDecoderExtract(decoder, firstName, "", FuzzNotify, FuzzHook, &session);
    // The second pass starts a fresh session, so its next-cabinet request counter starts again at
    // 0, and it runs without a hook.
    session = FuzzSession{nextName, 0, false};
    CabDecoderExtract(decoder, firstName, "", FuzzNotify, nullptr, &session);
    CabDecoderDestroy(decoder);
    std::string problem;
    // The check runs after CabDecoderDestroy, so anything still held at that point counts as
    // leaked.
    if (!io.AllReleased(&problem)) {
        std::fprintf(stderr, "fuzz: %s\n", problem.c_str());
        std::abort();
    }
}
