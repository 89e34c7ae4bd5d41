// folder_pipeline.h: folders of a cabinet compressed ahead of the writer on
// worker threads (used by host_cabinet.cpp and spooled_cabinet.cpp only).
//
// Workers take folders in order and compress each one's files in the
// writer's block cut: blocks of cabMaxBlockBytes across the folder's files,
// the last one shorter, a folder of empty files one padding byte. They run
// at most jobs + 1 folders ahead of the folder the writer takes, so memory
// holds a few folders' compressed blocks whatever the input's size.
#pragma once

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "block_compressor.h"
#include "cabdecode.h"
#include "compression_method.h"
#include "host_cabinet.h"

// One folder of the request: its files, in order.
struct FolderSpan {
    size_t firstFile = 0;
    size_t fileCount = 0;
};

// The folders of files: a new one begins at the first file boundary after
// folderBytes of input (0: one folder). It depends on the files alone.
std::vector<FolderSpan> CutFolders(const std::vector<HostCabinetFile>& files, uint64_t folderBytes);

struct CompressedFolder {
    bool done = false;
    bool failed = false;
    std::string problem;
    std::deque<std::vector<uint8_t>> blocks;
    std::deque<uint32_t> sizes;  // unpacked bytes of each block
};

// Compresses folders on worker threads, in folder order, at most `ahead`
// folders beyond the one the writer is taking, and hands the blocks to the
// writer through PipelineCompressor.
class FolderPipeline {
public:
    FolderPipeline(const std::vector<HostCabinetFile>& files, const std::vector<FolderSpan>& spans,
                   const CabMethod& method, unsigned jobs)
        : files_(files), spans_(spans), method_(method), ahead_(jobs + 1) {
        for (unsigned n = 0; n < jobs; ++n) workers_.emplace_back([this] { Work(); });
    }
    ~FolderPipeline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
    }

    // The next block of folder, waiting for its worker. False with the
    // worker's problem when it failed.
    bool TakeBlock(uint32_t folder, uint32_t size, std::vector<uint8_t>* stored, std::string* problem) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (folder > taken_) {
            // The writer takes folders in order: every earlier one is done
            // with, even when its worker had not yet said so.
            results_.erase(results_.begin(), results_.lower_bound(folder));
            taken_ = folder;
            changed_.notify_all();
        }
        CompressedFolder& slot = results_[folder];
        changed_.wait(lock, [&] { return slot.failed || !slot.blocks.empty() || slot.done || stopping_; });
        if (slot.failed || slot.blocks.empty() || slot.sizes.front() != size) {
            *problem = slot.failed ? slot.problem : "the folder's blocks differ from the writer's (internal error)";
            return false;
        }
        *stored = std::move(slot.blocks.front());
        slot.blocks.pop_front();
        slot.sizes.pop_front();
        if (slot.done && slot.blocks.empty()) {
            results_.erase(folder);
            taken_ = std::max<size_t>(taken_, folder + 1);
            changed_.notify_all();
        }
        return true;
    }

private:
    void Work() {
        for (;;) {
            size_t folder = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || next_ >= spans_.size() || next_ < taken_ + ahead_; });
                if (stopping_ || next_ >= spans_.size()) return;
                folder = next_++;
                results_[static_cast<uint32_t>(folder)];
            }
            Compress(static_cast<uint32_t>(folder));
        }
    }

    void Publish(uint32_t folder, std::vector<uint8_t>* stored, uint32_t size) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder < taken_) return;
        results_[folder].blocks.push_back(std::move(*stored));
        results_[folder].sizes.push_back(size);
        changed_.notify_all();
    }

    void Finish(uint32_t folder, const std::string& problem) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folder < taken_) return;  // the writer has moved past it already
        CompressedFolder& slot = results_[folder];
        slot.done = true;
        slot.failed = !problem.empty();
        slot.problem = problem;
        changed_.notify_all();
    }

    // The writer's cut: blocks of cabMaxBlockBytes across the folder's files,
    // the last one shorter; a folder of empty files gets one padding byte.
    void Compress(uint32_t folder) {
        std::string error;
        std::unique_ptr<CabBlockCompressor> compressor = CreateBlockCompressor(method_, &error);
        if (!compressor) return Finish(folder, error);
        std::vector<uint8_t> pending, stored;
        pending.reserve(cabMaxBlockBytes);
        uint64_t streamBytes = 0;
        auto flush = [&]() {
            if (compressor->CompressBlock(pending.data(), static_cast<uint32_t>(pending.size()), &stored) !=
                CabCompressOk) {
                return false;
            }
            Publish(folder, &stored, static_cast<uint32_t>(pending.size()));
            pending.clear();
            return true;
        };
        const FolderSpan& span = spans_[folder];
        for (size_t i = span.firstFile; i < span.firstFile + span.fileCount; ++i) {
            const HostCabinetFile& file = files_[i];
            FILE* stream = std::fopen(file.path.c_str(), "rb");
            if (stream == nullptr) return Finish(folder, "cannot open " + file.path + ": " + std::strerror(errno));
            uint64_t left = file.size;
            while (left > 0) {
                const size_t count = static_cast<size_t>(std::min<uint64_t>(left, cabMaxBlockBytes - pending.size()));
                const size_t at = pending.size();
                pending.resize(at + count);
                if (std::fread(pending.data() + at, 1, count, stream) != count) {
                    std::fclose(stream);
                    return Finish(folder, file.path + " is shorter than when the folder was listed");
                }
                left -= count;
                streamBytes += count;
                if (pending.size() == cabMaxBlockBytes && !flush()) {
                    std::fclose(stream);
                    return Finish(folder, "a block of " + file.path + " could not be compressed");
                }
            }
            std::fclose(stream);
        }
        if (streamBytes == 0) pending.assign(1, 0);
        if (!pending.empty() && !flush()) return Finish(folder, "a block could not be compressed");
        Finish(folder, "");
    }

    const std::vector<HostCabinetFile>& files_;
    const std::vector<FolderSpan>& spans_;
    CabMethod method_;
    size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint32_t, CompressedFolder> results_;
    size_t next_ = 0;   // the next folder a worker takes
    size_t taken_ = 0;  // folders the writer has taken whole
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The writer's compressor for one folder: it passes over the bytes it is
// given and returns the worker's blocks of that folder.
class PipelineCompressor : public CabBlockCompressor {
public:
    PipelineCompressor(FolderPipeline* pipeline, uint32_t folder, uint32_t maxStored, std::string* problem)
        : pipeline_(pipeline), folder_(folder), maxStored_(maxStored), problem_(problem) {}
    CabCompressStatus CompressBlock(const uint8_t*, uint32_t size, std::vector<uint8_t>* stored) override {
        return pipeline_->TakeBlock(folder_, size, stored, problem_) ? CabCompressOk : CabCompressFailed;
    }
    uint32_t MaxStoredBytes() const override { return maxStored_; }

private:
    FolderPipeline* pipeline_;
    uint32_t folder_;
    uint32_t maxStored_;
    std::string* problem_;
};
