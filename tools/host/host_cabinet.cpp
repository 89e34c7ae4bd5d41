// host_cabinet.cpp: the request, the streaming content source, and the
// pipeline of folders compressed on worker threads.
#include "host_cabinet.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "cab_serialize.h"
#include "cabdecode.h"

namespace {

const uint64_t mszipFolderBytes = 4ull << 20;
const uint64_t quantumFolderBytes = 8ull << 20;  // four windows of 2 MB

// Reads one file after the other in the writer's order, in the writer's
// block sizes, and counts the bytes for the progress line.
class StreamSource : public CabContentSource {
public:
    StreamSource(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options, uint64_t total)
        : files_(files), options_(options), total_(total) {}
    ~StreamSource() override { Close(); }

    bool ReadContent(uint32_t fileIndex, uint8_t* buffer, uint32_t count) override {
        if (stream_ == nullptr || fileIndex != fileIndex_) {
            Close();
            fileIndex_ = fileIndex;
            stream_ = std::fopen(files_[fileIndex].path.c_str(), "rb");
            if (stream_ == nullptr) {
                problem_ = "cannot open " + files_[fileIndex].path + ": " + std::strerror(errno);
                return false;
            }
        }
        if (std::fread(buffer, 1, count, stream_) != count) {
            problem_ = files_[fileIndex].path + " is shorter than when the folder was listed";
            return false;
        }
        Count(count);
        return true;
    }
    // Counting alone: the workers have read the bytes already.
    void Count(uint32_t count) {
        done_ += count;
        if (options_.progress) options_.progress(done_, total_);
    }
    const std::string& Problem() const { return problem_; }

private:
    void Close() {
        if (stream_ != nullptr) std::fclose(stream_);
        stream_ = nullptr;
    }
    const std::vector<HostCabinetFile>& files_;
    const HostCabinetOptions& options_;
    uint64_t total_;
    uint64_t done_ = 0;
    FILE* stream_ = nullptr;
    uint32_t fileIndex_ = 0;
    std::string problem_;
};

// With the pipeline, the writer's reads only count: the bytes it would read
// are passed to the pipeline's compressors, which ignore them.
class CountingSource : public CabContentSource {
public:
    explicit CountingSource(StreamSource* counter) : counter_(counter) {}
    bool ReadContent(uint32_t, uint8_t*, uint32_t count) override {
        counter_->Count(count);
        return true;
    }

private:
    StreamSource* counter_;
};

// One folder of the request: its files, in order.
struct FolderSpan {
    size_t firstFile = 0;
    size_t fileCount = 0;
};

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

std::vector<FolderSpan> CutFolders(const std::vector<HostCabinetFile>& files, uint64_t folderBytes) {
    std::vector<FolderSpan> spans(1);
    uint64_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (folderBytes != 0 && bytes >= folderBytes) {
            spans.push_back(FolderSpan{i, 0});
            bytes = 0;
        }
        ++spans.back().fileCount;
        bytes += files[i].size;
    }
    return spans;
}

}  // namespace

uint64_t DefaultFolderBytes(const CabMethod& method) {
    return method.kind == CabMethodKind::Quantum ? quantumFolderBytes : mszipFolderBytes;
}

HostCabinetFile CabinetFileOf(const HostInputFile& file, const DosStamp& stamp) {
    HostCabinetFile entry;
    entry.path = file.path;
    entry.storedName = file.relativeName;
    entry.size = file.size;
    entry.stamp = stamp;
    entry.attributes = static_cast<uint16_t>(cabAttrArchive | (file.readOnly ? cabAttrReadOnly : 0));
    return entry;
}

bool WriteHostCabinets(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options,
                       CabCabinetSink* sink, CabWriteResult* result, std::string* error) {
    uint64_t total = 0;
    for (const HostCabinetFile& file : files) {
        if (file.size > 0xFFFFFFFFull) {
            *error = file.path + " is larger than the 4 GB that a cabinet holds";
            return false;
        }
        total += file.size;
    }
    const std::vector<FolderSpan> spans = CutFolders(files, options.folderBytes);
    CabWriteRequest request;
    for (size_t f = 0; f < spans.size(); ++f) {
        request.folders.push_back(CabWriteFolder{options.method});
        for (size_t i = spans[f].firstFile; i < spans[f].firstFile + spans[f].fileCount; ++i) {
            CabWriteFile entry;
            entry.name = files[i].storedName;
            entry.size = static_cast<uint32_t>(files[i].size);
            entry.date = files[i].stamp.date;
            entry.time = files[i].stamp.time;
            entry.attributes = files[i].attributes;
            entry.folder = static_cast<uint32_t>(f);
            request.files.push_back(entry);
        }
    }
    request.maxCabinetBytes = options.maxCabinetBytes;
    request.setId = options.setId;
    request.cabinetName = options.cabinetName;

    StreamSource source(files, options, total);
    std::string problem;
    const bool pipelined = options.jobs > 1 && spans.size() > 1 && options.maxCabinetBytes == 0;
    if (pipelined) {
        std::string compressorError;
        std::unique_ptr<CabBlockCompressor> probe = CreateBlockCompressor(options.method, &compressorError);
        if (!probe) {
            *error = compressorError;
            return false;
        }
        const uint32_t maxStored = probe->MaxStoredBytes();
        FolderPipeline pipeline(files, spans, options.method,
                                static_cast<unsigned>(std::min<size_t>(options.jobs, spans.size())));
        request.compressorFor = [&pipeline, maxStored, &problem](uint32_t folder) {
            return std::unique_ptr<CabBlockCompressor>(new PipelineCompressor(&pipeline, folder, maxStored, &problem));
        };
        CountingSource counter(&source);
        *result = WriteCabinets(request, &counter, sink);
    } else {
        *result = WriteCabinets(request, &source, sink);
    }
    if (result->status != CabWriteOk) {
        *error = std::string("the cabinet writer failed (") + CabWriteStatusName(result->status) + "): " +
                 result->message;
        if (!problem.empty()) *error += " (" + problem + ")";
        if (!source.Problem().empty()) *error += " (" + source.Problem() + ")";
        return false;
    }
    return true;
}

SpooledCabinet::~SpooledCabinet() {
    if (spool_ != nullptr) std::fclose(spool_);
}

bool SpooledCabinet::Read(uint8_t* buffer, size_t count) {
    if (count > TotalBytes() - position_) return false;
    while (count > 0 && position_ < head_.size()) {
        *buffer++ = head_[static_cast<size_t>(position_++)];
        --count;
    }
    if (count == 0) return true;
    if (position_ == head_.size() && std::fseek(spool_, 0, SEEK_SET) != 0) return false;
    if (std::fread(buffer, 1, count, spool_) != count) return false;
    position_ += count;
    return true;
}

bool WriteSpooledCabinet(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options,
                         SpooledCabinet* cabinet, std::string* error) {
    if (options.maxCabinetBytes != 0) {
        *error = "a spooled cabinet is a single cabinet (internal error)";
        return false;
    }
    uint64_t total = 0;
    for (const HostCabinetFile& file : files) {
        if (file.size > 0xFFFFFFFFull) {
            *error = file.path + " is larger than the 4 GB that a cabinet holds";
            return false;
        }
        total += file.size;
    }
    std::unique_ptr<CabBlockCompressor> probe = CreateBlockCompressor(options.method, error);
    if (!probe) return false;
    const uint32_t maxStored = probe->MaxStoredBytes();
    cabinet->spool_ = std::tmpfile();
    if (cabinet->spool_ == nullptr) {
        *error = std::string("cannot create a scratch file for the compressed blocks: ") + std::strerror(errno);
        return false;
    }
    const std::vector<FolderSpan> spans = CutFolders(files, options.folderBytes);
    FolderPipeline pipeline(files, spans, options.method,
                            static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>(options.jobs, spans.size()))));

    // The same records that the writer lays out for a single cabinet: folders
    // in order, each file's entry in its folder, blocks after all entries.
    CabOutCabinet out;
    out.setId = options.setId;
    std::vector<CabFolderExtent> extents(spans.size());
    const CabReserveLayout reserve;
    std::vector<uint8_t> record;
    uint64_t done = 0;
    for (size_t f = 0; f < spans.size(); ++f) {
        CabOutFolder folder;
        folder.compressionWord = CabCompressionWord(options.method);
        out.folders.push_back(folder);
        uint64_t streamBytes = 0;
        for (size_t i = spans[f].firstFile; i < spans[f].firstFile + spans[f].fileCount; ++i) {
            CabOutFile entry;
            entry.name = files[i].storedName;
            entry.size = static_cast<uint32_t>(files[i].size);
            entry.folderOffset = static_cast<uint32_t>(streamBytes);
            entry.folderIndex = static_cast<uint16_t>(f);
            entry.date = files[i].stamp.date;
            entry.time = files[i].stamp.time;
            entry.attributes = files[i].attributes;
            out.files.push_back(entry);
            streamBytes += files[i].size;
        }
        uint64_t left = streamBytes == 0 ? 1 : streamBytes;  // a folder of empty files has one padding byte
        while (left > 0) {
            const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(left, cabMaxBlockBytes));
            CabOutBlock block;
            std::string problem;
            if (!pipeline.TakeBlock(static_cast<uint32_t>(f), size, &block.stored, &problem)) {
                *error = problem;
                return false;
            }
            if (block.stored.size() > maxStored) {
                *error = "a block could not be compressed with method " + CabMethodName(options.method);
                return false;
            }
            block.unpackedSize = static_cast<uint16_t>(size);
            record.clear();
            AppendBlockRecord(block, reserve, true, &record);
            if (std::fwrite(record.data(), 1, record.size(), cabinet->spool_) != record.size()) {
                *error = "cannot write the scratch file of the compressed blocks (is the disk full?)";
                return false;
            }
            ++extents[f].blockCount;
            extents[f].recordBytes += record.size();
            cabinet->spoolBytes_ += record.size();
            left -= size;
            done += std::min<uint64_t>(size, streamBytes);
            if (options.progress) options.progress(done, total);
        }
    }
    uint64_t totalBytes = 0;
    if (!SerializeCabinetHead(out, extents, reserve, &cabinet->head_, &totalBytes)) {
        *error = "the files do not fit one cabinet (2 GB, 65535 files or 65535 blocks a folder)";
        return false;
    }
    if (std::fflush(cabinet->spool_) != 0) {
        *error = "cannot write the scratch file of the compressed blocks (is the disk full?)";
        return false;
    }
    return true;
}
