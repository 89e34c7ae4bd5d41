// host_files.cpp: file reading and writing on the host.
#include "host_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Goes through u8path so the UTF-8 bytes of every path are decoded as UTF-8, including on Windows,
// where the native path is UTF-16.
fs::path PathOf(const std::string& text) { return fs::u8path(text); }

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// A C stream on the file; paths are UTF-8, which Windows takes only as UTF-16.
FILE* OpenHostFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(PathOf(path).c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace

bool ReadHostFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    FILE* stream = OpenHostFile(path, "rb");
    if (stream == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Cleared only after the open succeeds, so on an open failure the caller's vector keeps what
    // it held.
    bytes->clear();
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

bool WriteHostFile(const std::string& path, const uint8_t* data, size_t count, std::string* error) {
    FILE* stream = OpenHostFile(path, "wb");
    if (stream == nullptr) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // A short count means the disk refused the bytes; the file is still closed below before it is
    // removed.
    const bool written = std::fwrite(data, 1, count, stream) == count;
    // fclose is checked as well because buffered bytes are written only then, so a full disk can
    // show up only here.
    if (std::fclose(stream) != 0 || !written) {
        std::error_code ignored;
        // Removes the partly written file; an error from the removal is ignored, since the write
        // error is the one reported.
        fs::remove(PathOf(path), ignored);
        *error = "cannot write " + path + " (is the disk full?)";
        return false;
    }
    return true;
}

bool HostFileExists(const std::string& path) {
    std::error_code code;
    return fs::is_regular_file(PathOf(path), code);
}

bool HostFolderExists(const std::string& path) {
    std::error_code code;
    return fs::is_directory(PathOf(path), code);
}

bool HostFileSize(const std::string& path, uint64_t* size) {
    std::error_code code;
    const uintmax_t bytes = fs::file_size(PathOf(path), code);
    // A missing path or one that is not a regular file sets code, so *size stays untouched.
    if (code) return false;
    *size = bytes;
    return true;
}

bool HostPathIsInside(const std::string& path, const std::string& folder) {
    std::error_code code;
    // weakly_canonical resolves the existing leading part of the path (links, ".", "..") and
    // normalises the rest, so a path that does not exist yet can still be judged.
    const fs::path resolvedPath = fs::weakly_canonical(PathOf(path), code);
    if (code) return false;
    const fs::path resolvedFolder = fs::weakly_canonical(PathOf(folder), code);
    if (code) return false;
    // Compares whole components rather than text, so folder "/a/b" does not contain "/a/bc": the
    // components "b" and "bc" differ. A path with fewer components than the folder reaches end()
    // and fails.
    auto p = resolvedPath.begin();
    for (auto f = resolvedFolder.begin(); f != resolvedFolder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == resolvedPath.end() || *p != *f) return false;
    }
    return true;
}

std::string HostFolderOf(const std::string& path) {
    // Scans back to the last separator. Example: "a/b/c.txt" gives "a/b/", and "name" gives "".
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) return path.substr(0, i);
    }
    return "";
}

// Whatever follows the folder part: "a/b/c.txt" gives "c.txt", and a path ending in a separator
// gives "".
std::string HostNameOf(const std::string& path) { return path.substr(HostFolderOf(path).size()); }

std::string HostJoin(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare name ("" and "x" give "x"), and a folder that already ends
    // in a separator gets none added ("out/" and "x" give "out/x").
    if (folder.empty() || IsSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

bool HostSameFile(const std::string& a, const std::string& b) {
    std::error_code code;
    // equivalent fails with an error when either path is missing; the code check turns that into
    // false.
    return fs::equivalent(PathOf(a), PathOf(b), code) && !code;
}

bool RemoveHostFile(const std::string& path) {
    std::error_code code;
    // The result of the removal is not used; the test below decides.
    fs::remove(PathOf(path), code);
    // symlink_status does not follow links, so a dangling link left at path still counts as
    // present.
    return !fs::exists(fs::symlink_status(PathOf(path), code));
}

std::vector<std::string> HostFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code code;
    // An empty folder string lists the current folder. directory_iterator does not yield "." and
    // "..", and iteration stops at the first error, keeping the names gathered so far.
    for (fs::directory_iterator it(PathOf(folder.empty() ? "." : folder), code), end; !code && it != end;
         it.increment(code)) {
        names.push_back(it->path().filename().u8string());
    }
    return names;
}

// An object that was never committed removes its temporary file here; Commit clears temporary_, so
// a renamed output is kept.
HostAtomicFile::~HostAtomicFile() { Discard(); }

void HostAtomicFile::Discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    // Runs only while temporary_ is set; it is cleared after a failed Open and after a successful
    // Commit, which keeps this from deleting a file the object does not own.
    if (!temporary_.empty()) RemoveHostFile(temporary_);
    temporary_.clear();
}

bool HostAtomicFile::Open(const std::string& path, std::string* error) {
    Discard();
    path_ = path;
    failed_ = false;
    // The process id keeps two builds of the same output apart.
    temporary_ = HostFolderOf(path) + "." + HostNameOf(path) + ".tmp" + std::to_string(static_cast<long>(getpid()));
    // "w+b" opens the file for reading and writing, and it is opened fresh, so an earlier
    // temporary of the same name is truncated.
    stream_ = OpenHostFile(temporary_, "w+b");
    if (stream_ == nullptr) {
        *error = "cannot create " + temporary_ + " beside the output: " + std::strerror(errno);
        temporary_.clear();
        return false;
    }
    return true;
}

bool HostAtomicFile::Write(const uint8_t* data, size_t count) {
    if (stream_ == nullptr || failed_) return false;
    // failed_ is sticky: once a write fails, every later Write, WriteAt and Finish reports
    // failure.
    if (count > 0 && std::fwrite(data, 1, count, stream_) != count) failed_ = true;
    return !failed_;
}

bool HostAtomicFile::WriteAt(uint64_t offset, const uint8_t* data, size_t count) {
    if (stream_ == nullptr || failed_) return false;
    // Remembers the current position so that, after patching bytes at offset, the stream returns
    // there and later Write calls keep appending.
    const long end = std::ftell(stream_);
    if (end < 0 || std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fwrite(data, 1, count, stream_) != count || std::fseek(stream_, end, SEEK_SET) != 0) {
        failed_ = true;
    }
    return !failed_;
}

bool HostAtomicFile::Finish(std::string* error) {
    if (stream_ == nullptr) {
        // A closed stream with temporary_ still set means Finish has already succeeded, so a
        // Commit after Finish does not flush twice.
        if (!temporary_.empty()) return true;  // finished before
        *error = "no output is open";
        return false;
    }
    // fflush comes before fclose so that a buffered write error is seen; an earlier Write failure
    // also fails here.
    const bool flushed = std::fflush(stream_) == 0 && !failed_;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!flushed || !closed) {
        *error = "cannot write " + path_ + " (is the disk full?); an existing file of that name is left as it was";
        // Removes the temporary file, so only the existing output of the final name remains.
        Discard();
        return false;
    }
    return true;
}

bool HostAtomicFile::Commit(std::string* error) {
    if (!Finish(error)) return false;
    std::error_code code;
    // rename replaces an existing file of the final name.
    fs::rename(PathOf(temporary_), PathOf(path_), code);
    if (code) {
        *error = "cannot rename " + temporary_ + " to " + path_ + ": " + code.message();
        Discard();
        return false;
    }
    // From here the file belongs to the final path, so Discard and the destructor must not remove
    // it.
    temporary_.clear();
    return true;
}

bool MakeHostFolders(const std::string& folder, std::string* error) {
    std::error_code code;
    fs::create_directories(PathOf(folder), code);
    // create_directories can report an error even when the folder ends up existing; that case
    // still counts as success.
    if (code && !fs::is_directory(PathOf(folder), code)) {
        *error = "cannot create the folder " + folder;
        return false;
    }
    return true;
}
