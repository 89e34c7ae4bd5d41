// qenc_support.cpp: the encode and decode helpers of the Quantum encoder's
// tests.
#include "qenc_support.h"

#include <gtest/gtest.h>

#include "memory_cab_io.h"

const char* QencDataName(QencData kind) {
    switch (kind) {
        case QencData::Random: return "random";
        case QencData::Text: return "text";
        case QencData::Binary: return "binary";
    }
    return "?";
}

Bytes QencMake(QencData kind, uint32_t seed, size_t count) {
    switch (kind) {
        case QencData::Random: return RandomBytes(seed, count);
        case QencData::Text: return WordText(seed, count);
        case QencData::Binary: return CodeLikeBytes(seed, count);
    }
    return {};
}

QencFolder QencEncode(uint32_t windowBits, const Bytes& data, uint32_t blockBytes, QuantumMatchFinderLimits limits) {
    QencFolder folder;
    QuantumCompressor compressor(windowBits, limits);
    // Recording starts before the first block, so items holds every item of the folder in coding
    // order.
    compressor.RecordItems(&folder.items);
    // A 150000-byte input cut at 32768 gives four full blocks and a last one of 150000 - 131072 =
    // 18928 bytes; empty data gives a folder with no blocks.
    for (size_t start = 0; start < data.size(); start += blockBytes) {
        const uint32_t size =
            static_cast<uint32_t>(data.size() - start < blockBytes ? data.size() - start : blockBytes);
        Bytes stored;
        const CabCompressStatus status = compressor.CompressBlock(data.data() + start, size, &stored);
        EXPECT_EQ(status, CabCompressOk) << "block at " << start;
        folder.blocks.push_back(stored);
        folder.sizes.push_back(size);
        // The running count lets a check split items by block: block b owns items from
        // itemEnds[b-1] up to itemEnds[b].
        folder.itemEnds.push_back(folder.items.size());
    }
    return folder;
}

int QencDecode(uint32_t windowBits, const std::vector<QencFolder>& folders, std::vector<Bytes>* outputs) {
    uint32_t maxBlockSize = cabMaxBlockBytes;
    uint32_t inputBufferSize = 0;
    QuantumContext* context = nullptr;
    const QuantumConfig config = {static_cast<int32_t>(windowBits)};
    // QuantumCreate reports the input buffer size it sets up, which the check below holds each
    // stored block against.
    int status = QuantumCreate(&maxBlockSize, &config, MemoryIo::Alloc, MemoryIo::Free, &inputBufferSize, &context,
                               MemoryIo::Open, MemoryIo::Read, MemoryIo::Write, MemoryIo::Close, MemoryIo::Seek);
    if (status != QuantumOk) return status;
    // The loops stop at the first failing status, so outputs gets no entry for folders after a
    // failure.
    for (size_t f = 0; f < folders.size() && status == QuantumOk; f++) {
        // The context is reset before every folder but the first, so no folder sees window
        // contents from an earlier one.
        if (f > 0) status = QuantumReset(context);
        Bytes output;
        const QencFolder& folder = folders[f];
        for (size_t b = 0; b < folder.blocks.size() && status == QuantumOk; b++) {
            EXPECT_LE(folder.blocks[b].size(), inputBufferSize) << "folder " << f << " block " << b;
            // An exactly sized copy: a read past the block's end shows under
            // the address sanitizer.
            const Bytes input(folder.blocks[b]);
            Bytes block(folder.sizes[b]);
            status = QuantumDecompress(context, input.data(), static_cast<uint32_t>(input.size()), block.data(),
                                       &folder.sizes[b]);
            output.insert(output.end(), block.begin(), block.end());
        }
        outputs->push_back(output);
    }
    const int destroyed = QuantumDestroy(context);
    // A decompression failure is reported ahead of the destroy result, but the context is
    // destroyed either way.
    return status != QuantumOk ? status : destroyed;
}
