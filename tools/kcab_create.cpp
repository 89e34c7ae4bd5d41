// kcab_create.cpp: writes a cabinet, or a set of cabinets, from files and
// folders.
//
// Folders are walked recursively; a file's name in the cabinet is its path
// relative to the folder given, with '\' between components, and a file given
// directly is stored under its own name. All names are sorted bytewise, so the
// same files give the same cabinet whatever order the file system lists them
// in. Only regular files and folders are taken; links and devices are left out
// with a note.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cab_writer.h"
#include "compression_method.h"
#include "dos_time.h"
#include "extract_output.h"
#include "kcab.h"
#include "name_codepage.h"

namespace {

struct InputFile {
    std::string path;  // on disk
    std::string name;  // in the cabinet
    uint64_t size = 0;
    uint16_t date = 0, time = 0, attributes = 0;
};

const uint16_t attrReadOnly = 0x01;
const uint16_t attrArchive = 0x20;

std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

InputFile Describe(const std::string& path, const std::string& name, const struct stat& info) {
    InputFile file;
    file.path = path;
    file.name = name;
    file.size = static_cast<uint64_t>(info.st_size);
    DosFromTime(info.st_mtime, &file.date, &file.time);
    file.attributes = attrArchive | ((info.st_mode & S_IWUSR) ? 0 : attrReadOnly);
    return file;
}

bool WalkFolder(const std::string& folder, const std::string& prefix, std::vector<InputFile>* files) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        std::fprintf(stderr, "kcab: cannot read folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            std::fprintf(stderr, "kcab: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            if (!WalkFolder(path, prefix + name + "\\", files)) return false;
        } else if (S_ISREG(info.st_mode)) {
            files->push_back(Describe(path, prefix + name, info));
        } else {
            std::fprintf(stderr, "kcab: note: %s is not a regular file or folder; left out\n", path.c_str());
        }
    }
    return true;
}

bool CollectInputs(const std::vector<std::string>& inputs, std::vector<InputFile>* files) {
    for (const std::string& input : inputs) {
        struct stat info;
        if (stat(input.c_str(), &info) != 0) {
            std::fprintf(stderr, "kcab: cannot read %s: %s\n", input.c_str(), std::strerror(errno));
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            std::string folder = input;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            if (!WalkFolder(folder, "", files)) return false;
        } else if (S_ISREG(info.st_mode)) {
            files->push_back(Describe(input, BaseName(input), info));
        } else {
            std::fprintf(stderr, "kcab: %s is not a regular file or folder\n", input.c_str());
            return false;
        }
    }
    std::sort(files->begin(), files->end(), [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    for (size_t i = 0; i < files->size(); ++i) {
        const InputFile& file = (*files)[i];
        if (i > 0 && file.name == (*files)[i - 1].name) {
            std::fprintf(stderr, "kcab: two inputs would both be stored as \"%s\" (%s and %s)\n", file.name.c_str(),
                         (*files)[i - 1].path.c_str(), file.path.c_str());
            return false;
        }
        if (file.name.size() > 255) {
            std::fprintf(stderr, "kcab: the name \"%s\" is longer than 255 characters\n", file.name.c_str());
            return false;
        }
        if (file.size > 0xFFFFFFFFull) {
            std::fprintf(stderr, "kcab: %s is larger than 4 GB, which a cabinet cannot hold\n", file.path.c_str());
            return false;
        }
    }
    return true;
}

// Reads the input files in order, checking that none has changed size.
class FileContentSource : public CabContentSource {
public:
    explicit FileContentSource(const std::vector<InputFile>* files) : files_(files) {}
    ~FileContentSource() override { CloseCurrent(); }

    bool ReadContent(uint32_t fileIndex, uint8_t* buffer, uint32_t count) override {
        if (stream_ == nullptr || fileIndex != fileIndex_) {
            CloseCurrent();
            fileIndex_ = fileIndex;
            stream_ = std::fopen((*files_)[fileIndex].path.c_str(), "rb");
            if (stream_ == nullptr) {
                problem_ = (*files_)[fileIndex].path + ": " + std::strerror(errno);
                return false;
            }
        }
        if (std::fread(buffer, 1, count, stream_) != count) {
            problem_ = (*files_)[fileIndex].path + ": shorter than when it was listed";
            return false;
        }
        return true;
    }
    const std::string& Problem() const { return problem_; }

private:
    void CloseCurrent() {
        if (stream_ != nullptr) std::fclose(stream_);
        stream_ = nullptr;
    }
    const std::vector<InputFile>* files_;
    FILE* stream_ = nullptr;
    uint32_t fileIndex_ = 0;
    std::string problem_;
};

// Writes each cabinet beside the first one, under a temporary name; only
// when the whole set is written are the cabinets given their names, so a
// failed run leaves no cabinet (and no earlier one) damaged.
class FileCabinetSink : public CabCabinetSink {
public:
    explicit FileCabinetSink(const std::string& folder) : folder_(folder) {}
    ~FileCabinetSink() override { Discard(); }

    bool TakeCabinet(uint32_t, const std::string& name, const std::vector<uint8_t>& bytes) override {
        const std::string path = folder_ + name;
        std::string temporaryPath;
        const int fd = CreateTemporaryBeside(path, &temporaryPath, &problem_);
        if (fd < 0) return false;
        pending_.push_back(Pending{temporaryPath, path, bytes.size()});
        FILE* stream = fdopen(fd, "wb");
        if (stream == nullptr) {
            close(fd);
            problem_ = "cannot write " + temporaryPath + ": " + std::strerror(errno);
            return false;
        }
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
        const bool flushed = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
        fchmod(fileno(stream), fileMode_);
        if (std::fclose(stream) != 0 || !written || !flushed) {
            problem_ = "writing " + path + " failed: " + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Gives every cabinet its name; false (the rest discarded) on a failure.
    bool Commit() {
        for (size_t i = 0; i < pending_.size(); ++i) {
            if (!CommitTemporary(pending_[i].temporaryPath, pending_[i].path, true, &problem_)) {
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(i) + 1);
                Discard();
                return false;
            }
            std::printf("%s: %zu bytes\n", pending_[i].path.c_str(), pending_[i].bytes);
        }
        pending_.clear();
        return true;
    }

    void Discard() {
        for (const Pending& cabinet : pending_) unlink(cabinet.temporaryPath.c_str());
        pending_.clear();
    }
    void SetFileMode(mode_t mode) { fileMode_ = mode; }
    const std::string& Problem() const { return problem_; }

private:
    struct Pending {
        std::string temporaryPath, path;
        size_t bytes;
    };
    std::string folder_;
    std::string problem_;
    std::vector<Pending> pending_;
    mode_t fileMode_ = 0644;
};

// FNV-1a over the names and sizes: the same inputs give the same set id.
uint16_t SetIdFor(const std::vector<InputFile>& files) {
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const void* data, size_t count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    };
    for (const InputFile& file : files) {
        mix(file.name.data(), file.name.size() + 0);
        const uint8_t size[4] = {static_cast<uint8_t>(file.size), static_cast<uint8_t>(file.size >> 8),
                                 static_cast<uint8_t>(file.size >> 16), static_cast<uint8_t>(file.size >> 24)};
        mix(size, sizeof size);
    }
    return static_cast<uint16_t>(hash ^ (hash >> 16));
}

// True when path would be one of the cabinets that this run writes, so that a
// cabinet left by an earlier run is not packed into the new one.
bool IsOwnOutput(const std::string& path, const std::string& outputPath) {
    char* realInput = realpath(path.c_str(), nullptr);
    std::string folder = FolderOf(outputPath);
    char* realFolder = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    bool own = false;
    if (realInput != nullptr && realFolder != nullptr && FolderOf(realInput) == std::string(realFolder) + "/") {
        const std::string name = BaseName(realInput);
        const std::string first = BaseName(outputPath);
        for (uint32_t index = 0; index < 1000 && !own; ++index) {
            own = name == CabSetMemberName(first, index);
        }
    }
    std::free(realInput);
    std::free(realFolder);
    return own;
}

// The names of the files in the cabinet's code page; a name that the code
// page cannot hold is stored as UTF-8 and flagged so. False when a name is
// no text at all (not UTF-8).
bool StoreNames(const std::string& codepage, std::vector<CabWriteFile>* entries) {
    NameCodepage names;
    std::string error;
    if (!names.Open(codepage.empty() ? defaultNameCodepage : codepage, &error)) {
        std::fprintf(stderr, "kcab: %s\n", error.c_str());
        return false;
    }
    for (CabWriteFile& entry : *entries) {
        std::string stored, reason;
        bool nameIsUtf8 = false;
        if (!names.Utf8ToStored(entry.name, &stored, &nameIsUtf8, &reason)) {
            std::fprintf(stderr, "kcab: the file name \"%s\" cannot be stored: %s\n", entry.name.c_str(),
                         reason.c_str());
            return false;
        }
        if (nameIsUtf8) entry.attributes |= cabAttrNameIsUtf8;
        entry.name = stored;
    }
    return true;
}

}  // namespace

int RunCreate(const CreateOptions& options) {
    CabMethod method;
    std::string error;
    if (!ParseCabMethod(options.method, &method, &error)) {
        std::fprintf(stderr, "kcab: %s\n", error.c_str());
        return kcabExitUsage;
    }
    if (!CreateBlockCompressor(method, &error)) {
        std::fprintf(stderr, "kcab: %s\n", error.c_str());
        return kcabExitUsage;
    }
    if (options.setSizeBytes > 0x7FFFFFFF) {
        std::fprintf(stderr, "kcab: --set-size is limited to 2147483647 bytes\n");
        return kcabExitUsage;
    }

    const std::string outputFolder = FolderOf(options.outputPath);
    struct stat folderInfo;
    if (!outputFolder.empty() && (stat(outputFolder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))) {
        std::fprintf(stderr, "kcab: the output folder %s does not exist; create it first\n", outputFolder.c_str());
        return kcabExitPartial;
    }
    // An input that is also an output would be destroyed by its own run.
    for (const std::string& input : options.inputs) {
        struct stat info;
        if (stat(input.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsOwnOutput(input, options.outputPath)) {
            std::fprintf(stderr, "kcab: %s is both an input and an output of this run; nothing was written\n",
                         input.c_str());
            return kcabExitPartial;
        }
    }
    std::vector<InputFile> found;
    if (!CollectInputs(options.inputs, &found)) {
        return kcabExitPartial;
    }
    std::vector<InputFile> files;
    for (const InputFile& file : found) {
        if (IsOwnOutput(file.path, options.outputPath)) {
            std::fprintf(stderr, "kcab: note: %s is an output of this run; left out\n", file.path.c_str());
        } else {
            files.push_back(file);
        }
    }

    CabWriteRequest request;
    request.folders.push_back(CabWriteFolder{method});
    for (const InputFile& file : files) {
        CabWriteFile entry;
        entry.name = file.name;
        entry.size = static_cast<uint32_t>(file.size);
        entry.date = file.date;
        entry.time = file.time;
        entry.attributes = file.attributes;
        entry.folder = 0;
        request.files.push_back(entry);
    }
    if (!StoreNames(options.codepage, &request.files)) return kcabExitPartial;
    request.maxCabinetBytes = static_cast<uint32_t>(options.setSizeBytes);
    request.setId = SetIdFor(files);
    const std::string firstName = BaseName(options.outputPath);
    request.cabinetName = [firstName](uint32_t index) { return CabSetMemberName(firstName, index); };

    FileContentSource source(&files);
    FileCabinetSink sink(outputFolder);
    const mode_t mask = umask(0);
    umask(mask);
    sink.SetFileMode(0666 & ~mask);
    const CabWriteResult result = WriteCabinets(request, &source, &sink);
    if (result.status == CabWriteOk && !sink.Commit()) {
        std::fprintf(stderr, "kcab: %s\n", sink.Problem().c_str());
        return kcabExitPartial;
    }
    if (result.status != CabWriteOk) {
        std::string detail = result.message;
        if (result.status == CabWriteReadFailed && !source.Problem().empty()) detail += " (" + source.Problem() + ")";
        if (result.status == CabWriteSinkFailed && !sink.Problem().empty()) detail += " (" + sink.Problem() + ")";
        if (result.status == CabWriteSetTooSmall) detail += "; choose a larger --set-size";
        std::fprintf(stderr, "kcab: %s: %s\n", CabWriteStatusName(result.status), detail.c_str());
        // A partial set is of no use; nothing was given a cabinet's name.
        sink.Discard();
        return kcabExitPartial;
    }
    std::printf("%zu file(s) in %u cabinet(s), method %s\n", files.size(), result.cabinetCount,
                CabMethodName(method).c_str());
    return kcabExitOk;
}
