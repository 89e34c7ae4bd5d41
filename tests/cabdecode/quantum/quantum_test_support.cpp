// quantum_test_support.cpp: see quantum_test_support.h.
#include "quantum_test_support.h"

MemoryIo& TestIo() {
    // This is a function-local static, created on the first call and shared by every test for the
    // rest of the program.
    static MemoryIo io;
    return io;
}

QuantumSession::QuantumSession(int windowBits, uint32_t requestedMaxBlock) : maxBlockSize(requestedMaxBlock) {
    TestIo();  // the heap and files that the callbacks reach
    QuantumConfig config{windowBits};
    // maxBlockSize and inputBufferSize are passed by address. status keeps QuantumCreate's result,
    // and every test asserts it before decoding.
    status = QuantumCreate(&maxBlockSize, &config, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &handle,
                           MemoryIo::Open, MemoryIo::Read, MemoryIo::Write, MemoryIo::Close, MemoryIo::Seek);
}

QuantumSession::~QuantumSession() { Destroy(); }

int QuantumSession::Destroy() {
    // The handle is cleared after destroying, so an explicit Destroy followed by the destructor
    // calls QuantumDestroy only once.
    if (!handle) return QuantumOk;
    int result = QuantumDestroy(handle);
    handle = nullptr;
    return result;
}

int QuantumSession::Block(const std::vector<uint8_t>& input, uint32_t outputSize, std::vector<uint8_t>& output) {
    output.assign(outputSize, outputSentinel);
    // An exactly sized copy of the input, so that any read past its end is
    // seen by the address sanitizer.
    std::vector<uint8_t> exactInput(input);
    // outputSize is this function's own copy, so the caller's value is not changed. Empty buffers
    // are passed as null pointers.
    return QuantumDecompress(handle, exactInput.empty() ? nullptr : exactInput.data(),
                             static_cast<uint32_t>(exactInput.size()), output.empty() ? nullptr : output.data(),
                             &outputSize);
}

int QuantumSession::Stream(const RefStream& stream, std::vector<uint8_t>& output) {
    std::vector<uint8_t> block;
    for (size_t i = 0; i < stream.blocks.size(); i++) {
        int result = Block(stream.blocks[i], stream.blockSizes[i], block);
        // Each block's output is appended before its status is checked. On failure, the caller
        // still sees that block's bytes, sentinels included.
        output.insert(output.end(), block.begin(), block.end());
        if (result != QuantumOk) return result;
    }
    return QuantumOk;
}

// MemoryIo's heap is told to refuse allocations of exactly the window size.
void ForcePaging(uint32_t windowBits) { TestIo().heap.refuseSize = 1u << windowBits; }
