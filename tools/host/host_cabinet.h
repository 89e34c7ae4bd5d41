// host_cabinet.h: the folder-to-cabinet module of the tools: host files
// become a cabinet (or a set) through the writer, read as a stream.
//
// Files are cut into cabinet folders at file boundaries once a folder holds
// folderBytes of input: the cut depends on the files alone, never on the
// number of jobs, so the cabinet's bytes are the same whatever jobs is. With
// more than one job and more than one folder, a single cabinet's folders are
// compressed ahead of the writer on worker threads, at most jobs + 1 folders
// ahead of it, so memory stays a few folders' worth whatever the input size.
// File content is read in blocks and never held whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cab_writer.h"
#include "dos_time.h"
#include "folder_walk.h"

struct HostCabinetFile {
    std::string path;        // on the host
    std::string storedName;  // as the cabinet stores it (checked by the caller)
    uint64_t size = 0;
    DosStamp stamp;
    uint16_t attributes = 0;
};

const uint16_t cabAttrReadOnly = 0x01;
const uint16_t cabAttrArchive = 0x20;

struct HostCabinetOptions {
    CabMethod method;
    uint64_t folderBytes = 0;  // 0: one folder for every file
    unsigned jobs = 1;
    uint32_t maxCabinetBytes = 0;  // 0: one cabinet; otherwise a set
    uint16_t setId = 0;
    std::function<std::string(uint32_t index)> cabinetName;
    // Called from the writer's thread with the input bytes consumed so far.
    std::function<void(uint64_t doneBytes, uint64_t totalBytes)> progress;
};

// The input bytes after which a folder is cut for a method: large enough
// that Quantum's window and MSZIP's history lose little at a cut.
uint64_t DefaultFolderBytes(const CabMethod& method);

// A cabinet entry for a walked file: its name as listed, the stamp given,
// archive set and read-only as on the host.
HostCabinetFile CabinetFileOf(const HostInputFile& file, const DosStamp& stamp);

// One cabinet of host files whose data blocks wait in an unnamed scratch
// file: memory holds the head (header and entries) and a few folders being
// compressed, whatever the input's size. Read it back once, in order.
class SpooledCabinet {
public:
    SpooledCabinet() = default;
    ~SpooledCabinet();
    SpooledCabinet(const SpooledCabinet&) = delete;
    SpooledCabinet& operator=(const SpooledCabinet&) = delete;

    uint64_t TotalBytes() const { return head_.size() + spoolBytes_; }
    // The next count bytes of the cabinet; false past its end or on a read failure.
    bool Read(uint8_t* buffer, size_t count);

private:
    friend bool WriteSpooledCabinet(const std::vector<HostCabinetFile>&, const HostCabinetOptions&, SpooledCabinet*,
                                    std::string*);
    std::vector<uint8_t> head_;
    FILE* spool_ = nullptr;
    uint64_t spoolBytes_ = 0;
    uint64_t position_ = 0;
};

// A single cabinet (options.maxCabinetBytes must be 0), byte for byte the one
// that WriteHostCabinets writes, with its blocks spooled. False with a
// message as WriteHostCabinets.
bool WriteSpooledCabinet(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options,
                         SpooledCabinet* cabinet, std::string* error);

// Writes the cabinets and hands each to sink. False with a message naming
// the file or the limit that failed; *result carries the writer's status.
bool WriteHostCabinets(const std::vector<HostCabinetFile>& files, const HostCabinetOptions& options,
                       CabCabinetSink* sink, CabWriteResult* result, std::string* error);
