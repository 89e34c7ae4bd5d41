// host_cabinet.cpp: the request for the writer and the streaming content
// source; with several jobs, the folders come from the pipeline.
#include "host_cabinet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cabdecode.h"
#include "folder_pipeline.h"

namespace {

// Any method other than Quantum cuts its folders after 4 MB of input.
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
        // A new file index, or no open stream, closes the previous file and opens the new one;
        // reads of the same index continue from where the last read stopped.
        if (stream_ == nullptr || fileIndex != fileIndex_) {
            Close();
            fileIndex_ = fileIndex;
            stream_ = std::fopen(files_[fileIndex].path.c_str(), "rb");
            // stream_ stays null after a failed open, so a later call tries to open the file
            // again.
            if (stream_ == nullptr) {
                problem_ = "cannot open " + files_[fileIndex].path + ": " + std::strerror(errno);
                return false;
            }
        }
        // A short read means the file shrank after it was listed; problem_ keeps the reason for
        // WriteHostCabinets to add to the writer's message.
        if (std::fread(buffer, 1, count, stream_) != count) {
            problem_ = files_[fileIndex].path + " is shorter than when the folder was listed";
            return false;
        }
        // Progress counts the bytes actually read against total_, the sum of the listed sizes.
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
        // The buffer is left unfilled: PipelineCompressor ignores the data pointer and returns the
        // worker's blocks.
        counter_->Count(count);
        return true;
    }

private:
    StreamSource* counter_;
};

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
    // Every entry has the archive bit; a read-only file gets 0x21, any other 0x20.
    entry.attributes = static_cast<uint16_t>(cabAttrArchive | (file.readOnly ? cabAttrReadOnly : 0));
    return entry;
}

bool WriteHostCabinets(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options,
                       CabCabinetSink* sink, CabWriteResult* result, std::string* error) {
    uint64_t total = 0;
    for (const HostCabinetFile& file : files) {
        // Sizes are checked before anything is written, so the uint32_t casts below never lose
        // bits.
        if (file.size > 0xFFFFFFFFull) {
            *error = file.path + " is larger than the 4 GB that a cabinet holds";
            return false;
        }
        total += file.size;
    }
    const std::vector<FolderSpan> spans = CutFolders(files, options.folderBytes);
    CabWriteRequest request;
    // Files are listed folder by folder from the same spans the pipeline compresses, each tagged
    // with its folder index, so the writer's blocks and the workers' blocks line up.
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
    // The pipeline runs only with several jobs, several folders and a single cabinet; otherwise
    // the writer compresses from the stream itself.
    const bool pipelined = options.jobs > 1 && spans.size() > 1 && options.maxCabinetBytes == 0;
    if (pipelined) {
        std::string compressorError;
        // The probe compressor learns MaxStoredBytes and reports a method error before any worker
        // thread starts.
        std::unique_ptr<CabBlockCompressor> probe = CreateBlockCompressor(options.method, &compressorError);
        if (!probe) {
            *error = compressorError;
            return false;
        }
        const uint32_t maxStored = probe->MaxStoredBytes();
        // Workers are capped at the number of folders: 8 jobs for 3 folders start 3 workers.
        FolderPipeline pipeline(files, spans, options.method,
                                static_cast<unsigned>(std::min<size_t>(options.jobs, spans.size())));
        // The lambda holds pipeline and problem by reference; both outlive WriteCabinets, and the
        // pipeline's destructor stops and joins its workers when this block ends.
        request.compressorFor = [&pipeline, maxStored, &problem](uint32_t folder) {
            return std::unique_ptr<CabBlockCompressor>(new PipelineCompressor(&pipeline, folder, maxStored, &problem));
        };
        CountingSource counter(&source);
        *result = WriteCabinets(request, &counter, sink);
    } else {
        *result = WriteCabinets(request, &source, sink);
    }
    if (result->status != CabWriteOk) {
        *error =
            std::string("the cabinet writer failed (") + CabWriteStatusName(result->status) + "): " + result->message;
        // problem carries a worker's message from TakeBlock, and the source's problem names the
        // file that could not be read, so the error says which input failed.
        if (!problem.empty()) *error += " (" + problem + ")";
        if (!source.Problem().empty()) *error += " (" + source.Problem() + ")";
        return false;
    }
    return true;
}
