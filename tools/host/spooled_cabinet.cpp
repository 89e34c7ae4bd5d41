// spooled_cabinet.cpp: a single cabinet whose block records wait in a
// scratch file while the head is kept in memory.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cab_serialize.h"
#include "cabdecode.h"
#include "folder_pipeline.h"
#include "host_cabinet.h"

SpooledCabinet::~SpooledCabinet() {
    if (spool_ != nullptr) std::fclose(spool_);
}

bool SpooledCabinet::Read(uint8_t* buffer, size_t count) {
    // Refuses a read that would run past the end, so no partial copy happens.
    if (count > TotalBytes() - position_) return false;
    while (count > 0 && position_ < head_.size()) {
        *buffer++ = head_[static_cast<size_t>(position_++)];
        --count;
    }
    if (count == 0) return true;
    // The spool holds only the bytes after the head, so crossing from the head into it starts at
    // spool offset 0. Later reads take the stream wherever the previous read left it, so reads
    // must be sequential.
    if (position_ == head_.size() && std::fseek(spool_, 0, SEEK_SET) != 0) return false;
    if (std::fread(buffer, 1, count, spool_) != count) return false;
    position_ += count;
    return true;
}

bool WriteSpooledCabinet(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options,
                         SpooledCabinet* cabinet, std::string* error) {
    // maxCabinetBytes of 0 means a single cabinet; any limit would ask for a set, which this path
    // does not build.
    if (options.maxCabinetBytes != 0) {
        *error = "a spooled cabinet is a single cabinet (internal error)";
        return false;
    }
    uint64_t total = 0;
    for (const HostCabinetFile& file : files) {
        // A stored entry size is 32-bit, so larger files are refused here rather than truncated by
        // the cast below.
        if (file.size > 0xFFFFFFFFull) {
            *error = file.path + " is larger than the 4 GB that a cabinet holds";
            return false;
        }
        total += file.size;
    }
    // This compressor is built only to learn the largest stored size a block may take for the
    // method.
    std::unique_ptr<CabBlockCompressor> probe = CreateBlockCompressor(options.method, error);
    if (!probe) return false;
    const uint32_t maxStored = probe->MaxStoredBytes();
    // tmpfile's file is removed automatically when it is closed, which the destructor does.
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
            // A file's offset is where it starts in its folder's uncompressed stream, the running
            // sum of the sizes before it.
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
            // Each folder is cut into blocks of at most cabMaxBlockBytes uncompressed bytes, and
            // the last block takes the remainder.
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
            // The min keeps the padding byte of an empty folder (size 1, streamBytes 0) from
            // counting as progress.
            done += std::min<uint64_t>(size, streamBytes);
            if (options.progress) options.progress(done, total);
        }
    }
    uint64_t totalBytes = 0;
    // The head is built last because it needs every folder's block count and record bytes to place
    // the folders' data.
    if (!SerializeCabinetHead(out, extents, reserve, &cabinet->head_, &totalBytes)) {
        *error = "the files do not fit one cabinet (2 GB, 65535 files or 65535 blocks a folder)";
        return false;
    }
    // Flushing surfaces a write error that is still buffered, and puts the records in the file
    // before Read fetches them.
    if (std::fflush(cabinet->spool_) != 0) {
        *error = "cannot write the scratch file of the compressed blocks (is the disk full?)";
        return false;
    }
    return true;
}
