// host_files.h: the file-system calls of the tools: whole files, files
// written through a temporary file beside them, and path texts.
//
// It uses std::filesystem and C streams, so the tools cross-build unchanged.
// Paths are UTF-8 byte strings on every host.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <cstdio>
#include <vector>

// Reads the whole file. False with a message naming the path on failure.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Writes count bytes as the whole file, replacing it. False with a message on
// failure; a partly written file is removed. (Outputs that must not be lost
// on a failure go through HostAtomicFile instead.)
bool WriteHostFile(const std::string& path, const uint8_t* data, size_t count, std::string* error);

// True when path names an existing regular file.
bool HostFileExists(const std::string& path);

// True when path names an existing folder.
bool HostFolderExists(const std::string& path);

// Size of the file in bytes, as the folder reports it; false when absent.
bool HostFileSize(const std::string& path, uint64_t* size);

// True when path names folder or something below it (after resolving "..",
// links and the current folder); false when either cannot be resolved.
bool HostPathIsInside(const std::string& path, const std::string& folder);

// Folder part of a path, with its trailing separator ("" for a bare name).
std::string HostFolderOf(const std::string& path);

// Name part of a path (after the last separator).
std::string HostNameOf(const std::string& path);

// Joins a folder (with or without trailing separator) and a name.
std::string HostJoin(const std::string& folder, const std::string& name);

// True when a and b name the same existing file (same device and inode, so
// links and different spellings of one path are seen through).
bool HostSameFile(const std::string& a, const std::string& b);

// Removes a file; true when it is gone afterwards (also when it never was).
bool RemoveHostFile(const std::string& path);

// Names of the entries of folder (files and others, not "." and ".."); empty
// when it cannot be read.
std::vector<std::string> HostFolderNames(const std::string& folder);

// An output written to a temporary file beside its final path and renamed
// over it by Commit, so a failure (a full disk, a refused check) leaves an
// existing file of that name as it was. Destroying an uncommitted one removes
// the temporary file.
class HostAtomicFile {
public:
    HostAtomicFile() = default;
    ~HostAtomicFile();
    HostAtomicFile(const HostAtomicFile&) = delete;
    HostAtomicFile& operator=(const HostAtomicFile&) = delete;

    // Creates the temporary file beside path. False with a message.
    bool Open(const std::string& path, std::string* error);
    bool Write(const uint8_t* data, size_t count);
    // Overwrites count bytes at offset (the file keeps its length beyond).
    bool WriteAt(uint64_t offset, const uint8_t* data, size_t count);
    // Flushes and closes the temporary file, which stays under its temporary
    // name (to be worked on, say signed) until Commit. False with a message;
    // the temporary file is then removed.
    bool Finish(std::string* error);
    // Finishes (when not done yet) and renames over the final path. False
    // with a message; the temporary file is then removed.
    bool Commit(std::string* error);
    const std::string& TemporaryPath() const { return temporary_; }

private:
    void Discard();
    FILE* stream_ = nullptr;
    std::string path_;
    std::string temporary_;
    bool failed_ = false;
};

// Creates folder and its parents, like mkdir -p. False with a message.
bool MakeHostFolders(const std::string& folder, std::string* error);
