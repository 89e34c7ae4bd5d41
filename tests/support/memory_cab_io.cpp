// memory_cab_io.cpp: the in-memory CabIo of the tests, fuzz targets and
// benchmarks.
#include "memory_cab_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "quantum_state.h"  // the size of a page buffer of the paged store

namespace {

// Innermost live MemoryIo. Each constructor pushes itself and each destructor restores previous_,
// so the static callbacks, which take no context, reach the most recently built instance.
MemoryIo* current = nullptr;
// A handle is firstHandle plus its index in handles_ (100 is the first, 101 the second). Find and
// IsOpen reverse this mapping, and closed handles are never reused.
const int32_t firstHandle = 100;

}  // namespace

// Indexes the array by the IoCall value, so the enum's values 0 to 5 must follow this order.
const char* IoCallName(IoCall call) {
    static const char* const names[] = {"alloc", "open", "read", "write", "seek", "close"};
    return names[int(call)];
}

MemoryIo::MemoryIo() : previous_(current) { current = this; }

// Releases both live blocks and blocks held back by keepFreed, then makes the previous instance
// current again.
MemoryIo::~MemoryIo() {
    for (auto& block : blocks_) std::free(block.first);
    for (void* block : freed_) std::free(block);
    current = previous_;
}

MemoryIo& MemoryIo::Current() {
    if (current == nullptr) {
        // A callback without a MemoryIo alive: a fault of the test itself.
        std::fprintf(stderr, "MemoryIo: a callback was called while no MemoryIo is alive\n");
        std::abort();
    }
    return *current;
}

// blocks_ and liveBytes_ are kept, so freeing a block allocated before Reset still succeeds and is
// still counted by AllReleased.
void MemoryIo::Reset() {
    files.clear();
    heap = HeapPolicy();
    limits = FileLimits();
    refusals_ = 0;
    pageBuffersGiven_ = 0;
    frees_ = 0;
    for (void* block : freed_) std::free(block);
    freed_.clear();
    handles_.clear();
    outputBytes_ = 0;
    for (int i = 0; i < int(IoCall::Count); i++) {
        calls_[i] = 0;
        faultAt_[i] = 0;
        faultOnward_[i] = false;
        faultKind_[i] = IoFault::Fail;
    }
    opens_.clear();
    events_.clear();
    misuse_.clear();
}

// Only the k-th call of that kind faults. Since calls_ is not cleared here, k counts every call
// since Reset: after two reads, FailAt(Read, 3) faults the next read. k 0 turns faults off.
void MemoryIo::FailAt(IoCall call, uint32_t k, IoFault fault) {
    faultAt_[int(call)] = k;
    faultOnward_[int(call)] = false;
    faultKind_[int(call)] = fault;
}

// The k-th call and every later call of that kind fail outright.
void MemoryIo::FailFrom(IoCall call, uint32_t k) {
    faultAt_[int(call)] = k;
    faultOnward_[int(call)] = true;
    faultKind_[int(call)] = IoFault::Fail;
}

// Counts every call, faulted or not. With at 3, only call 3 faults, or calls 3, 4, 5 and on when
// faultOnward_ is set.
bool MemoryIo::Faulted(IoCall call, IoFault* fault) {
    const uint32_t n = ++calls_[int(call)];
    const uint32_t at = faultAt_[int(call)];
    if (fault != nullptr) *fault = faultKind_[int(call)];
    return at != 0 && (n == at || (faultOnward_[int(call)] && n > at));
}

// A handle below firstHandle, one never given out, or one already closed is logged as misuse and
// yields null.
HandleRecord* MemoryIo::Find(int32_t handle, const char* what) {
    const int64_t index = int64_t(handle) - firstHandle;
    if (index < 0 || index >= int64_t(handles_.size()) || !handles_[size_t(index)].open) {
        misuse_.push_back(std::string(what) + " on handle " + std::to_string(handle) + " that is not open");
        return nullptr;
    }
    return &handles_[size_t(index)];
}

// Computes the number from the size before the push, so it matches the index the record will take.
int32_t MemoryIo::NewHandle(HandleRecord record) {
    record.handle = firstHandle + int32_t(handles_.size());
    record.open = true;
    handles_.push_back(std::move(record));
    return handles_.back().handle;
}

void MemoryIo::Log(IoCall call, int32_t handle, int64_t position, uint32_t count, int32_t result) {
    if (limits.logEvents) events_.push_back(IoEvent{call, handle, position, count, result});
}

// Does not go through Faulted or opens_. With keepOutputs, the named file is created or emptied.
int32_t MemoryIo::OpenOutput(const std::string& name) {
    if (limits.keepOutputs) files[name].clear();
    HandleRecord record;
    record.kind = HandleKind::Output;
    record.name = name;
    return NewHandle(std::move(record));
}

void MemoryIo::CloseOutput(int32_t handle) {
    if (HandleRecord* file = Find(handle, "output close")) file->open = false;
}

size_t MemoryIo::OpenHandles() const {
    size_t count = 0;
    for (const HandleRecord& record : handles_) count += record.open;
    return count;
}

size_t MemoryIo::OpenHandles(HandleKind kind) const {
    size_t count = 0;
    for (const HandleRecord& record : handles_) count += record.open && record.kind == kind;
    return count;
}

bool MemoryIo::IsOpen(int32_t handle) const {
    const int64_t index = int64_t(handle) - firstHandle;
    return index >= 0 && index < int64_t(handles_.size()) && handles_[size_t(index)].open;
}

// Closed handles count too, so this is the number of scratch files ever opened.
size_t MemoryIo::ScratchOpens() const {
    size_t count = 0;
    for (const HandleRecord& record : handles_) count += record.kind == HandleKind::Scratch;
    return count;
}

int MemoryIo::CountEvents(IoCall call) const {
    int count = 0;
    for (const IoEvent& event : events_) count += event.call == call;
    return count;
}

// Collects every open handle, unfreed block and misuse, and returns true only when there is
// nothing to report.
bool MemoryIo::AllReleased(std::string* problem) const {
    static const char* const kinds[] = {"cabinet", "output", "scratch"};
    problem->clear();
    for (const HandleRecord& record : handles_) {
        if (record.open) *problem += std::string("a ") + kinds[int(record.kind)] + " handle was left open; ";
    }
    if (!blocks_.empty()) *problem += std::to_string(blocks_.size()) + " block(s) were not freed; ";
    for (const std::string& misuse : misuse_) *problem += misuse + "; ";
    return problem->empty();
}

CabIo MemoryIo::Callbacks() { return CabIo{Alloc, Free, Open, Read, Write, Close, Seek}; }

CabDecoder* MemoryIo::CreateDecoder(CabError* error) {
    return CabDecoderCreate(Alloc, Free, Open, Read, Write, Close, Seek, error);
}

// Checks run in order. An injected fault is not counted in refusals_, a size-policy refusal is,
// and the page-buffer limit is checked last. A size of 0 still gets a distinct non-null block with
// a recorded size of 0.
void* MemoryIo::Alloc(uint32_t size) {
    MemoryIo& io = Current();
    if (io.Faulted(IoCall::Alloc)) return nullptr;
    const HeapPolicy& heap = io.heap;
    if (size > heap.refuseAbove || (heap.refuseSize != 0 && size == heap.refuseSize) ||
        io.liveBytes_ + size > heap.liveBytesLimit) {
        io.refusals_++;
        return nullptr;
    }
    // Page buffers are recognised only by their size, so any allocation of that size counts. A
    // negative pageBufferLimit means no limit.
    if (size == sizeof(PageBuffer)) {
        if (heap.pageBufferLimit >= 0 && io.pageBuffersGiven_ >= uint32_t(heap.pageBufferLimit)) return nullptr;
        io.pageBuffersGiven_++;
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    // Fresh blocks hold garbage, as a real allocator's may.
    if (heap.garbage) std::memset(block, 0xA5, size);
    io.blocks_[block] = size;
    io.liveBytes_ += size;
    return block;
}

// Null is ignored and not counted. A pointer not in blocks_ is logged as misuse. With keepFreed,
// the memory stays reserved until Reset or destruction, so malloc cannot hand out that address
// again.
void MemoryIo::Free(void* block) {
    MemoryIo& io = Current();
    if (block == nullptr) return;
    auto found = io.blocks_.find(block);
    if (found == io.blocks_.end()) {
        io.misuse_.push_back("free of a block that is not allocated");
        return;
    }
    io.frees_++;
    io.liveBytes_ -= found->second;
    io.blocks_.erase(found);
    if (io.heap.keepFreed) {
        io.freed_.push_back(block);
    } else {
        std::free(block);
    }
}

// Every attempt goes into opens_, even when it fails. Exactly "*" opens a scratch file, and then 6
// bytes are copied from path. Any other name must already be a key of files, because opening never
// creates one. Flags and mode are stored but not acted on.
int32_t MemoryIo::Open(const char* path, int32_t flags, int32_t mode) {
    MemoryIo& io = Current();
    io.opens_.push_back(OpenRecord{path, flags, mode});
    if (io.Faulted(IoCall::Open)) {
        io.Log(IoCall::Open, -1, 0, 0, -1);
        return -1;
    }
    HandleRecord record;
    record.flags = flags;
    record.mode = mode;
    if (path[0] == '*' && path[1] == '\0') {
        // The scratch file's name is "*", NUL and the window size: 6 bytes.
        record.kind = HandleKind::Scratch;
        record.name.assign(path, 6);
    } else {
        if (io.files.count(path) == 0) {
            io.Log(IoCall::Open, -1, 0, 0, -1);
            return -1;
        }
        record.name = path;
    }
    const int32_t handle = io.NewHandle(std::move(record));
    io.Log(IoCall::Open, handle, 0, 0, handle);
    return handle;
}

// Faulted runs before Find, so a read on a bad handle still uses up a call number. A partial fault
// halves the count: with 10 bytes left and count 8, 4 are read. Reading at or past the end returns
// 0.
int32_t MemoryIo::Read(int32_t handle, void* buffer, uint32_t count) {
    MemoryIo& io = Current();
    IoFault fault;
    const bool faulted = io.Faulted(IoCall::Read, &fault);
    HandleRecord* file = io.Find(handle, "read");
    if (file == nullptr) return -1;
    const int64_t position = file->position;
    int32_t result = -1;
    if (file->kind == HandleKind::Output) {
        io.misuse_.push_back("read from an output handle");
    } else if (!(faulted && fault == IoFault::Fail)) {
        const Bytes& bytes = file->kind == HandleKind::Scratch ? file->bytes : io.files[file->name];
        const uint64_t available = uint64_t(position) < bytes.size() ? bytes.size() - uint64_t(position) : 0;
        uint32_t n = available < count ? uint32_t(available) : count;
        if (faulted) n /= 2;
        if (n > 0) std::memcpy(buffer, bytes.data() + position, n);
        file->position += n;
        result = int32_t(n);
    }
    io.Log(IoCall::Read, handle, position, count, result);
    return result;
}

// A write that would pass a bound returns -1 and writes nothing. outputBytes_ adds up the writes
// to every output handle. Without keepOutputs, output bytes are counted and the position moves,
// but the data is dropped. Writing past the end grows the file, zero-filling the gap.
int32_t MemoryIo::Write(int32_t handle, const void* buffer, uint32_t count) {
    MemoryIo& io = Current();
    IoFault fault;
    const bool faulted = io.Faulted(IoCall::Write, &fault);
    HandleRecord* file = io.Find(handle, "write");
    if (file == nullptr) return -1;
    const int64_t position = file->position;
    int32_t result = -1;
    const uint32_t n = faulted ? count / 2 : count;
    if (file->kind == HandleKind::Cabinet) {
        io.misuse_.push_back("write to a cabinet handle");
    } else if (faulted && fault == IoFault::Fail) {
        // result stays -1
    } else if (file->kind == HandleKind::Output && io.outputBytes_ + n > io.limits.outputBytes) {
        // beyond the output bound
    } else if (file->kind == HandleKind::Scratch && size_t(position) + n > io.limits.scratchBytes) {
        // beyond the scratch bound
    } else {
        if (file->kind == HandleKind::Output) io.outputBytes_ += n;
        if (file->kind == HandleKind::Scratch || io.limits.keepOutputs) {
            Bytes& bytes = file->kind == HandleKind::Scratch ? file->bytes : io.files[file->name];
            if (bytes.size() < size_t(position) + n) bytes.resize(size_t(position) + n);
            if (n > 0) std::memcpy(bytes.data() + position, buffer, n);
        }
        file->position += n;
        result = int32_t(n);
    }
    io.Log(IoCall::Write, handle, position, count, result);
    return result;
}

// The handle is closed even when the call faults, so a second close is logged as misuse.
int32_t MemoryIo::Close(int32_t handle) {
    MemoryIo& io = Current();
    const bool faulted = io.Faulted(IoCall::Close);
    HandleRecord* file = io.Find(handle, "close");
    if (file == nullptr) return -1;
    file->open = false;
    const int32_t result = faulted ? -1 : 0;
    io.Log(IoCall::Close, handle, file->position, 0, result);
    return result;
}

// Origins 0, 1 and 2 count from the start, the current position and the end, and any other origin
// gives -1. Positions past the end are allowed. For example, with size 100, origin 2 and offset
// -10 the result is 90, and a partial fault makes it 91. The offset is logged in the position
// field.
int32_t MemoryIo::Seek(int32_t handle, int32_t offset, int32_t origin) {
    MemoryIo& io = Current();
    IoFault fault;
    const bool faulted = io.Faulted(IoCall::Seek, &fault);
    HandleRecord* file = io.Find(handle, "seek");
    if (file == nullptr) return -1;
    int32_t result = -1;
    if (file->kind == HandleKind::Output) {
        io.misuse_.push_back("seek on an output handle");
    } else if (!(faulted && fault == IoFault::Fail)) {
        const size_t size = file->kind == HandleKind::Scratch ? file->bytes.size() : io.files[file->name].size();
        const int64_t base = origin == 0 ? 0 : origin == 1 ? file->position : origin == 2 ? int64_t(size) : -1;
        int64_t target = base + offset;
        if (faulted) target += 1;
        if (base >= 0 && target >= 0 && target <= 0x7FFFFFFF) {
            file->position = target;
            result = int32_t(target);
        }
    }
    io.Log(IoCall::Seek, handle, offset, 0, result);
    return result;
}
