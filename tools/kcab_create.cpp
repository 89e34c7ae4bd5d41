// kcab_create.cpp: writes a cabinet, or a set of cabinets, from files and
// folders, through the host layer's folder walk and folder-to-cabinet module.
//
// The walk's policy (host/folder_walk.h) decides what is packed; names are
// converted to the chosen code page and checked by the name rules that
// kestrel applies. Stamps are the files' modification times in local time.
// Every cabinet is written to a temporary file beside it and renamed only
// when the whole set has been written, so a failure leaves no partial set
// and no damaged older cabinet.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "compression_method.h"
#include "dos_time.h"
#include "folder_walk.h"
#include "host_cabinet.h"
#include "host_files.h"
#include "kcab.h"
#include "name_rules.h"

namespace {

// Holds each cabinet in a temporary file until the whole set is written.
class AtomicCabinetSink : public CabCabinetSink {
public:
    explicit AtomicCabinetSink(const std::string& folder) : folder_(folder) {}

    bool TakeCabinet(uint32_t, const std::string& name, const std::vector<uint8_t>& bytes) override {
        std::unique_ptr<HostAtomicFile> file(new HostAtomicFile);
        if (!file->Open(folder_ + name, &problem_) || !file->Write(bytes.data(), bytes.size())) {
            if (problem_.empty()) problem_ = "writing " + folder_ + name + " failed (is the disk full?)";
            return false;
        }
        files_.push_back(std::move(file));
        paths_.push_back(folder_ + name);
        sizes_.push_back(bytes.size());
        return true;
    }
    bool CommitAll(bool quiet, std::string* error) {
        for (size_t i = 0; i < files_.size(); ++i) {
            if (!files_[i]->Commit(error)) return false;
            if (!quiet) std::printf("%s: %zu bytes\n", paths_[i].c_str(), sizes_[i]);
        }
        return true;
    }
    const std::string& Problem() const { return problem_; }

private:
    std::string folder_;
    std::string problem_;
    std::vector<std::unique_ptr<HostAtomicFile>> files_;
    std::vector<std::string> paths_;
    std::vector<size_t> sizes_;
};

// FNV-1a over the names and sizes: the same inputs give the same set id.
uint16_t SetIdFor(const std::vector<HostCabinetFile>& files) {
    uint32_t hash = 2166136261u;
    auto mix = [&hash](const void* data, size_t count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    };
    for (const HostCabinetFile& file : files) {
        mix(file.storedName.data(), file.storedName.size());
        const uint8_t size[4] = {static_cast<uint8_t>(file.size), static_cast<uint8_t>(file.size >> 8),
                                 static_cast<uint8_t>(file.size >> 16), static_cast<uint8_t>(file.size >> 24)};
        mix(size, sizeof size);
    }
    return static_cast<uint16_t>(hash ^ (hash >> 16));
}

// True when path would be one of the cabinets that this run writes, so that a
// cabinet left by an earlier run is not packed into the new one.
bool IsOwnOutput(const std::string& path, const std::string& outputPath) {
    const std::string folder = HostFolderOf(outputPath);
    const std::string first = HostNameOf(outputPath);
    for (uint32_t index = 0; index < 1000; ++index) {
        const std::string member = folder + CabSetMemberName(first, index);
        if (!HostFileExists(member)) {
            if (index > 0) break;
            continue;
        }
        if (HostSameFile(path, member)) return true;
    }
    return false;
}

int Fail(const std::string& message, int code = kcabExitPartial) {
    std::fprintf(stderr, "kcab: %s\n", message.c_str());
    return code;
}

}  // namespace

int RunCreate(const CreateOptions& options) {
    CabMethod method;
    std::string error;
    int codePage = defaultCodePage;
    if (!ParseCabMethod(options.method, &method, &error) || !CreateBlockCompressor(method, &error) ||
        !ParseCodePage(options.codePage, &codePage, &error)) {
        return Fail(error, kcabExitUsage);
    }
    if (options.setSizeBytes > 0x7FFFFFFF) return Fail("--set-size is limited to 2147483647 bytes", kcabExitUsage);

    HostWalk walk;
    if (!ListHostInputs(options.inputs, &walk, &error)) return Fail(error);
    if (options.verbose) {
        for (const std::string& note : walk.notes) std::fprintf(stderr, "kcab: note: %s\n", note.c_str());
    }

    std::vector<HostCabinetFile> files;
    for (const HostInputFile& input : walk.files) {
        if (IsOwnOutput(input.path, options.outputPath)) {
            return Fail(input.path + " is both an input and an output of this run; nothing was written");
        }
        DosStamp stamp;
        DosFromTime(input.modified, &stamp.date, &stamp.time);
        HostCabinetFile file = CabinetFileOf(input, stamp);
        std::string reason;
        if (!EncodeCodePage(codePage, input.relativeName, &file.storedName, &error)) {
            return Fail("the name of " + input.path + " cannot be stored: " + error);
        }
        if (!CheckStoredName(file.storedName, 0, &reason)) {
            return Fail("the name \"" + input.relativeName + "\" (" + input.path + ") cannot be stored: " + reason);
        }
        files.push_back(file);
    }

    const std::string outputFolder = HostFolderOf(options.outputPath);
    // A missing folder is refused, as kestrel-pack refuses it: a mistyped
    // path should not grow a tree of folders.
    if (!outputFolder.empty() && !HostFolderExists(outputFolder)) {
        return Fail("the folder " + outputFolder + " of the output does not exist; nothing was written");
    }
    HostCabinetOptions cabinet;
    cabinet.method = method;
    cabinet.jobs = options.jobs;
    cabinet.folderBytes = DefaultFolderBytes(method);
    cabinet.maxCabinetBytes = static_cast<uint32_t>(options.setSizeBytes);
    cabinet.setId = SetIdFor(files);
    const std::string firstName = HostNameOf(options.outputPath);
    cabinet.cabinetName = [firstName](uint32_t index) { return CabSetMemberName(firstName, index); };

    AtomicCabinetSink sink(outputFolder);
    CabWriteResult result;
    if (!WriteHostCabinets(files, cabinet, &sink, &result, &error)) {
        if (!sink.Problem().empty()) error += " (" + sink.Problem() + ")";
        if (result.status == CabWriteSetTooSmall) error += "; choose a larger --set-size";
        return Fail(error);
    }
    if (!sink.CommitAll(options.quiet, &error)) return Fail(error);
    if (!options.quiet)
        std::printf("%zu file(s) in %u cabinet(s), method %s\n", files.size(), result.cabinetCount,
                    CabMethodName(method).c_str());
    return kcabExitOk;
}
