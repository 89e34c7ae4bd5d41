// memory_cab_io.h: the decoder's CabIo callbacks over in-memory files, for every
// test, fuzz target and benchmark that runs the decoder or a decompressor.
//
// What it gives:
//   files     named files: cabinets are opened from here by name, and what the
//             decoder writes to an output handle lands here under its name;
//   scratch   "*" (then NUL and the window size, 6 bytes in all) opens a fresh
//             scratch file of its own, as the paged Quantum window asks;
//   heap      blocks are counted and filled with garbage; the heap policy
//             refuses blocks by size ("refuse the window", so that the paged
//             store takes over), limits the page buffers of the paged store
//             and caps the bytes alive together;
//   faults    the k-th call of a kind (counting from 1) fails or, for read,
//             write and seek, comes up short;
//   records   every call is counted, every open of the decoder recorded,
//             every transfer logged, and misuse noticed (a free of an unknown
//             block, a call on a closed handle, a write to a cabinet).
//
// The callbacks are plain function pointers without a context, so they reach
// the MemoryIo that was made last and is still alive (one per test, or one
// for a whole program; a newer one hides an older one until it ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cabdecode.h"
#include "sample_data.h"

enum class IoCall { Alloc, Open, Read, Write, Seek, Close, Count };
const char* IoCallName(IoCall call);

// How a chosen call misbehaves.
enum class IoFault {
    Fail,   // alloc answers null, the others -1; a failed close releases the
            // handle all the same, as the C runtime's close does
    Short,  // read and write move half the bytes asked for; seek lands one
            // byte past the asked position and answers that position
};

// The heap's policy; MemoryIo::Reset() restores these defaults.
struct HeapPolicy {
    uint32_t refuseAbove = 0xFFFFFFFF;  // blocks of more bytes are refused
    uint32_t refuseSize = 0;            // blocks of exactly this many bytes are refused (0: none)
    int32_t pageBufferLimit = -1;       // page buffers of the paged store granted at most (-1: no limit)
    uint64_t liveBytesLimit = ~0ull;    // the bytes of all live blocks together stay within this
    bool garbage = true;                // fresh blocks hold 0xA5 bytes, as a real allocator's may hold anything
    bool keepFreed = false;             // freed blocks stay readable (Freed()) until Reset() or the end
};

// Bounds of what writes may store; a write beyond them answers -1.
struct FileLimits {
    uint64_t outputBytes = ~0ull;      // all output writes together
    size_t scratchBytes = ~size_t(0);  // each scratch file
    bool keepOutputs = true;           // false: output bytes are counted and dropped
    bool logEvents = true;             // false: Events() stays empty, for long runs
};

enum class HandleKind { Cabinet, Output, Scratch };

// A handle as it was given out; the record stays after its close.
struct HandleRecord {
    int32_t handle = -1;
    HandleKind kind = HandleKind::Cabinet;
    std::string name;  // as passed; a scratch file's 6 bytes
    int32_t flags = 0;
    int32_t mode = 0;
    bool open = true;
    int64_t position = 0;
    Bytes bytes;  // a scratch file's contents (cabinets and outputs live in files)
};

// One call on a handle (or a failed open, with handle -1).
struct IoEvent {
    IoCall call;
    int32_t handle;
    int64_t position;  // the file position before the call; for a seek the asked offset
    uint32_t count;
    int32_t result;
};

class MemoryIo {
public:
    MemoryIo();
    ~MemoryIo();
    MemoryIo(const MemoryIo&) = delete;
    MemoryIo& operator=(const MemoryIo&) = delete;

    // The MemoryIo the callbacks reach; ends the program when none is alive.
    static MemoryIo& Current();

    // Forgets files, handles, counts, faults, records and policies, and gives
    // back the kept freed blocks; blocks still alive stay counted (they are
    // what a test checks for leaks).
    void Reset();

    // The named files; cabinets are opened from here, outputs land here.
    std::map<std::string, Bytes> files;
    HeapPolicy heap;
    FileLimits limits;

    // Makes the k-th call (counting from 1) of this kind misbehave once; k = 0
    // clears the fault. FailFrom makes every call from the k-th on fail.
    void FailAt(IoCall call, uint32_t k, IoFault fault = IoFault::Fail);
    void FailFrom(IoCall call, uint32_t k);
    uint32_t Calls(IoCall call) const { return calls_[int(call)]; }

    // Opens a fresh output file for a NoticeOpenOutput answer, and closes it
    // for the callback; neither counts as a call of the decoder.
    int32_t OpenOutput(const std::string& name);
    void CloseOutput(int32_t handle);

    size_t LiveBlocks() const { return blocks_.size(); }
    const std::map<void*, uint32_t>& Blocks() const { return blocks_; }
    // Blocks refused by size or by the live-bytes limit.
    uint32_t Refusals() const { return refusals_; }
    uint32_t PageBuffersGiven() const { return pageBuffersGiven_; }
    // Frees of allocated blocks, and with heap.keepFreed those blocks in order.
    uint32_t Frees() const { return frees_; }
    const std::vector<void*>& Freed() const { return freed_; }

    size_t OpenHandles() const;
    size_t OpenHandles(HandleKind kind) const;
    bool IsOpen(int32_t handle) const;
    const std::vector<HandleRecord>& Handles() const { return handles_; }
    size_t ScratchOpens() const;

    // Every open call of the decoder: path, flags and mode (a scratch file's
    // path up to its NUL).
    struct OpenRecord {
        std::string path;
        int32_t flags;
        int32_t mode;
    };
    const std::vector<OpenRecord>& Opens() const { return opens_; }
    const std::vector<IoEvent>& Events() const { return events_; }
    int CountEvents(IoCall call) const;
    const std::vector<std::string>& Misuse() const { return misuse_; }
    // No live block, no open handle, no misuse; what is left is described in
    // *problem.
    bool AllReleased(std::string* problem) const;

    static CabIo Callbacks();
    CabDecoder* CreateDecoder(CabError* error);

    static void* Alloc(uint32_t size);
    static void Free(void* block);
    static int32_t Open(const char* path, int32_t flags, int32_t mode);
    static int32_t Read(int32_t handle, void* buffer, uint32_t count);
    static int32_t Write(int32_t handle, const void* buffer, uint32_t count);
    static int32_t Close(int32_t handle);
    static int32_t Seek(int32_t handle, int32_t offset, int32_t origin);

private:
    // Counts the call; true when this one is to misbehave, with *fault.
    bool Faulted(IoCall call, IoFault* fault = nullptr);
    HandleRecord* Find(int32_t handle, const char* what);
    int32_t NewHandle(HandleRecord record);
    void Log(IoCall call, int32_t handle, int64_t position, uint32_t count, int32_t result);

    MemoryIo* previous_ = nullptr;
    std::map<void*, uint32_t> blocks_;
    uint64_t liveBytes_ = 0;
    uint32_t refusals_ = 0;
    uint32_t pageBuffersGiven_ = 0;
    uint32_t frees_ = 0;
    std::vector<void*> freed_;
    std::vector<HandleRecord> handles_;  // handle = 100 + index; never 0, which means "skip"
    uint64_t outputBytes_ = 0;
    uint32_t calls_[int(IoCall::Count)] = {};
    uint32_t faultAt_[int(IoCall::Count)] = {};
    bool faultOnward_[int(IoCall::Count)] = {};
    IoFault faultKind_[int(IoCall::Count)] = {};
    std::vector<OpenRecord> opens_;
    std::vector<IoEvent> events_;
    std::vector<std::string> misuse_;
};
