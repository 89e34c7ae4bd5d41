// memory_io.cpp: the in-memory CabIo used by the decoder's tests.
#include "memory_io.h"

#include <cstdlib>
#include <cstring>

namespace {
// The one instance the static callbacks reach. Each constructor sets it and the destructor clears
// it, so a MemoryIo must stay alive while the decoder runs.
MemoryIo* current = nullptr;
}

const char* IoCallName(IoCall call) {
    // Indexed by IoCall, so this order must follow the enum's: alloc, open, read, write, seek,
    // close.
    static const char* const names[] = {"alloc", "open", "read", "write", "seek", "close"};
    return names[int(call)];
}

MemoryIo::MemoryIo() { current = this; }

MemoryIo::~MemoryIo() {
    // Blocks the decoder never freed are given back here, after a test has been able to read
    // LiveBlocks().
    for (auto& block : blocks_) std::free(block.first);
    current = nullptr;
}

bool MemoryIo::Faulted(IoCall call) {
    // Every call is counted, faulted or not, so k counts from the first call since construction; n
    // starts at 1, and a failAt_ of 0 is excluded explicitly.
    uint32_t n = ++calls_[int(call)];
    return failAt_[int(call)] != 0 && n == failAt_[int(call)];
}

MemoryIo::OpenFile* MemoryIo::Find(int32_t handle, const char* what) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        // The message names the call, so Misuse() tells which callback got a closed or never-given
        // handle.
        misuse_.push_back(std::string(what) + " on handle " + std::to_string(handle) + " that is not open");
        return nullptr;
    }
    return &it->second;
}

int32_t MemoryIo::OpenOutput(const std::string& name) {
    // Answering with an existing name empties that file first, so the handle writes a fresh output
    // from position 0.
    files[name].clear();
    // Handles count up from 3 and are never reused, so a stale handle never matches a newer one.
    int32_t handle = nextHandle_++;
    // The only writable kind of handle; the handles that Open gives out are read-only.
    handles_[handle] = OpenFile{name, 0, true};
    return handle;
}

void MemoryIo::CloseOutput(int32_t handle) {
    // An unknown handle is logged as misuse and nothing is erased.
    if (Find(handle, "output close")) handles_.erase(handle);
}

CabDecoder* MemoryIo::CreateDecoder(CabError* error) {
    return CabDecoderCreate(Alloc, Free, Open, Read, Write, Close, Seek, error);
}

void* MemoryIo::Alloc(uint32_t size) {
    // A faulted alloc returns null without touching blocks_, so LiveBlocks() stays as it was.
    if (current->Faulted(IoCall::Alloc)) return nullptr;
    // malloc(0) may answer null, so a zero-byte request gets one byte and still a distinct key in
    // blocks_.
    void* block = std::malloc(size == 0 ? 1 : size);
    // Fresh blocks hold garbage, as a real allocator's may.
    std::memset(block, 0xA5, size);
    current->blocks_[block] = size;
    return block;
}

void MemoryIo::Free(void* block) {
    if (block == nullptr) return;
    // Only blocks this instance handed out are freed; any other pointer is logged and left alone.
    if (current->blocks_.erase(block) == 0) {
        current->misuse_.push_back("free of a block that is not allocated");
        return;
    }
    std::free(block);
}

int32_t MemoryIo::Open(const char* path, int32_t flags, int32_t mode) {
    // Recorded before the fault check, so Opens() includes faulted and failed opens.
    current->opens_.push_back(OpenRecord{path, flags, mode});
    if (current->Faulted(IoCall::Open)) return -1;
    auto file = current->files.find(path);
    // A name absent from files fails like a missing file.
    if (file == current->files.end()) return -1;
    int32_t handle = current->nextHandle_++;
    current->handles_[handle] = OpenFile{path, 0, false};
    return handle;
}

int32_t MemoryIo::Read(int32_t handle, void* buffer, uint32_t count) {
    if (current->Faulted(IoCall::Read)) return -1;
    OpenFile* file = current->Find(handle, "read");
    if (file == nullptr) return -1;
    const Bytes& bytes = current->files[file->name];
    // A position past the end, after a seek, leaves 0 available, so the read answers 0. Example:
    // 10 bytes, pos 7, count 8 give available 3 and n 3.
    uint64_t available = file->pos < bytes.size() ? bytes.size() - file->pos : 0;
    uint32_t n = available < count ? uint32_t(available) : count;
    if (n > 0) std::memcpy(buffer, bytes.data() + file->pos, n);
    file->pos += n;
    return int32_t(n);
}

int32_t MemoryIo::Write(int32_t handle, const void* buffer, uint32_t count) {
    if (current->Faulted(IoCall::Write)) return -1;
    OpenFile* file = current->Find(handle, "write");
    if (file == nullptr) return -1;
    if (!file->writable) {
        current->misuse_.push_back("write to a cabinet handle");
        return -1;
    }
    Bytes& bytes = current->files[file->name];
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    // Writing past the end grows the file, and resize zero-fills a gap left by a seek beyond the
    // end.
    if (bytes.size() < file->pos + count) bytes.resize(file->pos + count);
    std::memcpy(bytes.data() + file->pos, p, count);
    file->pos += count;
    return int32_t(count);
}

int32_t MemoryIo::Close(int32_t handle) {
    // The call is counted first, and the handle is released even when this close is made to answer
    // -1.
    bool fault = current->Faulted(IoCall::Close);
    if (current->Find(handle, "close") == nullptr) return -1;
    current->handles_.erase(handle);
    return fault ? -1 : 0;
}

int32_t MemoryIo::Seek(int32_t handle, int32_t offset, int32_t origin) {
    if (current->Faulted(IoCall::Seek)) return -1;
    OpenFile* file = current->Find(handle, "seek");
    if (file == nullptr) return -1;
    // Only origins 0 (start) and 1 (current position) are accepted; any other origin answers -1.
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(file->pos) : -1;
    if (base < 0) return -1;
    int64_t target = base + offset;
    // Targets outside 0..0x7FFFFFFF are refused so the answer fits an int32_t; seeking past the
    // end is allowed.
    if (target < 0 || target > 0x7FFFFFFF) return -1;
    file->pos = uint64_t(target);
    return int32_t(target);
}
