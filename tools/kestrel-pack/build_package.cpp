// build_package.cpp: a build from its request: settings in the code page,
// the inputs read and checked, the payload made from a folder through the
// host layer, the package and its parts written through temporary files.
//
// Order matters for "nothing written on a failure": every check that can
// fail runs before the first byte is written, and the outputs are renamed
// into place only when all of them have been written.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "cabinet_check.h"
#include "code_page.h"
#include "folder_walk.h"
#include "host_cabinet.h"
#include "host_files.h"
#include "name_rules.h"
#include "package_branding.h"
#include "package_build.h"
#include "package_checks.h"
#include "package_sign.h"
#include "entry_texts.h"
#include "package_entries.h"
#include "stub_strings.h"

namespace {

// A single cabinet's size is reported as a signed 32-bit number.
const uint64_t maxCabinetBytes = 0x7FFFFFFF;
// Entry 469 holds 9 digits (capacity 10 with its NUL).
const uint64_t maxPayloadEntryBytes = 999999999;
const uint32_t maxSplitParts = 999;
// A cabinet's header counts its file entries in 16 bits.
const size_t maxCabinetFiles = 0xFFFF;

// The settings' texts converted from UTF-8 to the package's code page.
bool EncodeSettings(int codePage, PackageSettings* settings, std::string* error) {
    std::vector<std::pair<const char*, std::string*>> texts;
    for (PackageProgram& program : settings->programs) {
        texts.emplace_back("program", &program.file);
        texts.emplace_back("program arguments", &program.arguments);
    }
    texts.emplace_back("browse title", &settings->browseTitle);
    texts.emplace_back("additional cabinets", &settings->additionalCabinets);
    texts.emplace_back("optional cabinets", &settings->optionalCabinets);
    texts.emplace_back("part base name", &settings->partBaseName);
    texts.emplace_back("marker", &settings->marker);
    for (auto& [id, text] : settings->overrides) texts.emplace_back("string entry", &text);
    for (auto& [what, text] : texts) {
        std::string converted, problem;
        if (!EncodeCodePage(codePage, *text, &converted, &problem)) {
            *error = std::string("the ") + what + " cannot be stored: " + problem;
            return false;
        }
        *text = converted;
    }
    return true;
}

// The stamp of every file: --file-time, else SOURCE_DATE_EPOCH, else each
// file's modification time in UTC.
bool ChooseStamps(const FolderPayloadOptions& options, bool* fixed, DosStamp* stamp, std::string* error) {
    *fixed = options.fixedStamp;
    *stamp = options.stamp;
    if (*fixed) return true;
    time_t moment = 0;
    switch (ReadSourceDateEpoch(&moment)) {
        case SourceDateState::Absent: return true;
        case SourceDateState::Set:
            *fixed = true;
            *stamp = DosStampOfUtc(moment);
            return true;
        case SourceDateState::Invalid: break;
    }
    *error = "SOURCE_DATE_EPOCH must be a number of seconds since 1970";
    return false;
}

// Collects the payload's files, their names in the code page and their
// stamps. False with a message naming the file for a name the code page
// cannot hold, or for a payload too large for one cabinet.
bool ListPayload(const BuildRequest& request, int codePage, std::vector<HostCabinetFile>* files,
                 std::vector<std::string>* notes, std::string* error) {
    HostWalk walk;
    if (!ListHostFolder(request.folder.folder, &walk, error)) return false;
    if (walk.files.empty()) {
        *error = "the folder " + request.folder.folder + " holds no files to pack";
        return false;
    }
    *notes = walk.notes;
    bool fixed = false;
    DosStamp stamp;
    if (!ChooseStamps(request.folder, &fixed, &stamp, error)) return false;
    uint64_t total = 0;
    for (const HostInputFile& input : walk.files) {
        HostCabinetFile file = CabinetFileOf(input, fixed ? stamp : DosStampOfUtc(input.modified));
        std::string problem;
        if (!EncodeCodePage(codePage, input.relativeName, &file.storedName, &problem)) {
            *error = "the name of " + input.path + " cannot be stored in code page " + std::to_string(codePage) + ": " +
                     problem + " (choose another --codepage, or rename the file)";
            return false;
        }
        total += input.size;
        files->push_back(file);
    }
    if (walk.files.size() > maxCabinetFiles) {
        *error = "the payload folder holds " + std::to_string(walk.files.size()) + " files, more than the " +
                 std::to_string(maxCabinetFiles) +
                 " that one cabinet lists; nothing was compressed. Pack part of the files into further cabinets with "
                 "kcab create, put them beside the package and name them with --additional";
        return false;
    }
    if (total > maxCabinetBytes) {
        *error = "the payload folder holds " + std::to_string(total) +
                 " bytes, more than the 2 GB (2147483647 bytes) that one cabinet holds; nothing was compressed. "
                 "Pack part of the files into further cabinets with kcab create --set-size, put them beside the "
                 "package and name them with --additional";
        return false;
    }
    return true;
}

// The names of the additional and optional cabinets that lie in folder.
std::vector<std::string> BesideCabinetNames(const PackageSettings& settings, const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string* list : {&settings.additionalCabinets, &settings.optionalCabinets}) {
        for (const std::string& item : ReadListEntry(*list)) {
            std::vector<uint8_t> bytes;
            std::string ignored;
            CabinetCheck check;
            if (HostFileExists(folder + item) && ReadHostFile(folder + item, &bytes, &ignored)) {
                CheckPayloadCabinet(bytes, &check, &ignored);
                names.insert(names.end(), check.names.begin(), check.names.end());
            }
        }
    }
    return names;
}

// True when path and other name the same file, existing or not.
bool SamePath(const std::string& path, const std::string& other) {
    return !other.empty() &&
           (path == other || HostSameFile(path, other) ||
            (HostFolderOf(path).empty() ? "./" + path : path) == (HostFolderOf(other).empty() ? "./" + other : other));
}

bool CheckOutputPath(const BuildRequest& request, std::string* error) {
    if (request.outputPath.empty() || HostNameOf(request.outputPath).empty()) {
        *error = "the output needs a file name";
        return false;
    }
    if (SamePath(request.outputPath, request.stubPath)) {
        *error = "the output " + request.outputPath + " is the stub; the build would replace its own input";
        return false;
    }
    if (SamePath(request.outputPath, request.cabinetPath)) {
        *error = "the output " + request.outputPath + " is the payload cabinet; the build would replace its own input";
        return false;
    }
    if (!request.folder.folder.empty() && HostPathIsInside(request.outputPath, request.folder.folder)) {
        *error = "the output " + request.outputPath + " lies inside the folder " + request.folder.folder +
                 " that is packed; the next build would pack this package into itself";
        return false;
    }
    return true;
}

// Split parts from --part-size: the package keeps partBytes of the payload
// and every part holds partBytes, the last one the rest.
bool ApplyPartSize(uint64_t partBytes, uint64_t payloadBytes, PackageSettings* settings, std::string* error) {
    if (partBytes == 0) return true;
    if (settings->splitParts != 0 || settings->hasHeadBytes) {
        *error = "--part-size cannot be combined with --split-parts or --head-size";
        return false;
    }
    const uint64_t pieces = (payloadBytes + partBytes - 1) / partBytes;
    if (pieces - 1 > maxSplitParts) {
        *error = "--part-size " + std::to_string(partBytes) + " cuts the payload of " + std::to_string(payloadBytes) +
                 " bytes into " + std::to_string(pieces - 1) + " parts, more than the " +
                 std::to_string(maxSplitParts) + " that three-digit part names allow; choose at least " +
                 std::to_string((payloadBytes + maxSplitParts) / (maxSplitParts + 1)) + " bytes";
        return false;
    }
    if (pieces > 1) {
        settings->splitParts = static_cast<uint32_t>(pieces - 1);
        settings->hasHeadBytes = true;
        settings->headBytes = partBytes;
    }
    return true;
}

// A progress line on standard error, redrawn at most at each whole percent.
std::function<void(uint64_t, uint64_t)> ProgressLine() {
    auto last = std::make_shared<int>(-1);
    return [last](uint64_t done, uint64_t total) {
        const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
        if (percent == *last) return;
        *last = percent;
        std::fprintf(stderr, "\rcompressing: %3d%% of %.1f MB", percent, static_cast<double>(total) / 1e6);
        if (percent == 100) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

// Part files named after base in folder whose numbers are above count: left
// by an earlier build with more parts.
std::vector<std::string> StaleParts(const std::string& folder, const std::string& base, uint32_t count) {
    std::vector<std::string> stale;
    if (base.empty()) return stale;
    for (const std::string& name : HostFolderNames(folder)) {
        if (name.size() < base.size() + 4 || name.compare(0, base.size() + 1, base + ".") != 0) continue;
        const std::string digits = name.substr(base.size() + 1);
        if (digits.size() < 3 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const unsigned long number = std::stoul(digits);
        if (number > count && SplitPartName(base, static_cast<uint32_t>(number)) == name) {
            stale.push_back(folder + name);
        }
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

}  // namespace

bool BuildPackage(const BuildRequest& request, const BuildControl& control, BuildReport* report, std::string* error) {
    *report = BuildReport();
    // Signing options are checked before anything is compressed.
    if (request.signing.Requested() && !CheckSigningOptions(request.signing, error)) return false;
    int codePage = defaultCodePage;
    if (!ParseCodePage(request.codePage, &codePage, error)) return false;
    if (request.stubPath.empty() || request.outputPath.empty()) {
        *error = "a build needs a stub and an output";
        return false;
    }
    if (request.cabinetPath.empty() == request.folder.folder.empty()) {
        *error = "a build needs exactly one payload: a cabinet or a folder of files";
        return false;
    }
    if (!CheckOutputPath(request, error)) return false;
    PackageSettings settings = request.settings;
    if (!EncodeSettings(codePage, &settings, error)) return false;

    std::vector<uint8_t> stub;
    if (!ReadHostFile(request.stubPath, &stub, error)) return false;
    PackageFacts facts;
    facts.codePage = codePage;
    std::map<uint16_t, StringEntries> languages;
    if (ReadImageStrings(stub, &languages, error)) {
        facts.stubKnown = true;
        facts.stubIsKestrel = false;
        for (const auto& [language, entries] : languages) facts.stubIsKestrel |= IsKestrelStubStrings(entries);
    }
    // The vendor's identity goes into the stub's own resources.
    if (!ApplyBranding(stub, request.branding, error)) {
        *error = request.stubPath + ": " + *error;
        return false;
    }

    // The payload's names, before anything is compressed.
    std::vector<uint8_t> payload;
    std::vector<HostCabinetFile> files;
    if (!request.cabinetPath.empty()) {
        if (!ReadHostFile(request.cabinetPath, &payload, error)) return false;
        CabinetCheck check;
        std::string reason;
        if (!CheckPayloadCabinet(payload, &check, &reason)) facts.cabinetProblem = request.cabinetPath + ": " + reason;
        facts.cabinetFirstOfSet = check.firstOfSet;
        facts.cabinetLaterOfSet = check.laterOfSet;
        facts.namesKnown = facts.cabinetProblem.empty();
        facts.names = check.names;
    } else {
        if (!ListPayload(request, codePage, &files, &report->notes, error)) return false;
        for (const HostCabinetFile& file : files) facts.names.push_back(file.storedName);
        facts.namesKnown = true;
    }
    if (!ComputeEntries(settings, 0, &facts.entries, error)) return false;
    for (const auto& [id, text] : settings.overrides) facts.entries[id] = text;
    facts.besideNames = BesideCabinetNames(settings, HostFolderOf(request.outputPath));

    std::string failures;
    for (const PackageFinding& finding : CheckPackageFacts(facts)) {
        if (finding.level == FindingLevel::Warning || (finding.level == FindingLevel::Forcible && control.force)) {
            report->package.warnings.push_back(finding.message);
        } else {
            failures += (failures.empty() ? "" : "\n") + finding.message;
        }
    }
    if (!failures.empty()) {
        *error = failures;
        if (!control.force) *error += "\n(nothing was written; --force builds anyway where kestrel would still run)";
        return false;
    }
    const std::vector<std::string> warnings = report->package.warnings;

    // A folder's cabinet is spooled and the package streamed around it, so
    // memory stays small whatever the payload's size; a ready cabinet, and
    // overrides of the sizes that the checksum's ranges come from, go the
    // way of the package in memory.
    SpooledCabinet spooled;
    const bool streamed = !files.empty() && settings.overrides.count(EntryStubSize) == 0 &&
                          settings.overrides.count(EntryPayloadSize) == 0;
    if (!files.empty()) {
        CabMethod method;
        if (!ParseCabMethod(request.folder.method, &method, error)) return false;
        HostCabinetOptions options;
        options.method = method;
        options.jobs = std::max(1u, control.jobs);
        options.folderBytes = DefaultFolderBytes(method);
        if (control.progress) options.progress = ProgressLine();
        if (!WriteSpooledCabinet(files, options, &spooled, error)) return false;
        report->packedFiles = files.size();
        if (!streamed) {
            payload.resize(static_cast<size_t>(spooled.TotalBytes()));
            if (!spooled.Read(payload.data(), payload.size())) {
                *error = "the compressed payload could not be read back";
                return false;
            }
        }
    }
    const uint64_t payloadBytes = streamed ? spooled.TotalBytes() : payload.size();
    if (!ApplyPartSize(request.partBytes, payloadBytes, &settings, error)) return false;
    // The part files on this host carry the base name in UTF-8; the entry
    // carries it in the code page, as kestrel will look for it.
    const std::string partBaseUtf8 =
        request.settings.partBaseName.empty() ? DefaultPartBaseName(request.outputPath) : request.settings.partBaseName;
    if (settings.splitParts > 0 && settings.partBaseName.empty()) {
        std::string problem;
        if (!EncodeCodePage(codePage, partBaseUtf8, &settings.partBaseName, &problem)) {
            *error = "the output's name cannot be a part base name: " + problem + " (give --part-base)";
            return false;
        }
    }
    const uint64_t headBytes = settings.splitParts == 0 ? payloadBytes
                               : settings.hasHeadBytes
                                   ? settings.headBytes
                                   : (payloadBytes + settings.splitParts) / (settings.splitParts + 1);
    if (headBytes > maxPayloadEntryBytes && settings.overrides.count(EntryPayloadSize) == 0) {
        *error = "the package would keep " + std::to_string(headBytes) +
                 " payload bytes, more than entry 469 can state (999999999); split it with --part-size 900000000";
        return false;
    }
    std::vector<uint64_t> partSizes;
    if (!PlanPackageParts(payloadBytes, settings, &partSizes, error)) return false;

    // Every output to a temporary file first; renamed only when all are written.
    const std::string folder = HostFolderOf(request.outputPath);
    std::vector<std::unique_ptr<HostAtomicFile>> outputs;
    std::vector<HostAtomicFile*> partFiles;
    std::vector<std::string> partPaths;
    for (size_t n = 0; n < partSizes.size(); ++n) {
        const std::string path = folder + SplitPartName(partBaseUtf8, static_cast<uint32_t>(n + 1));
        if (SamePath(path, request.stubPath) || SamePath(path, request.cabinetPath)) {
            *error = "the split part " + path + " would replace an input of this build";
            return false;
        }
        outputs.emplace_back(new HostAtomicFile);
        if (!outputs.back()->Open(path, error)) return false;
        partFiles.push_back(outputs.back().get());
        partPaths.push_back(path);
    }
    outputs.emplace_back(new HostAtomicFile);
    HostAtomicFile* output = outputs.back().get();
    if (!output->Open(request.outputPath, error)) return false;
    AssembledPackage& package = report->package;
    if (streamed) {
        const PayloadReader reader = [&spooled](uint8_t* buffer, size_t count) { return spooled.Read(buffer, count); };
        if (!StreamPackage(stub, payloadBytes, reader, settings, output, partFiles, &package, error)) {
            *error = request.stubPath + ": " + *error;
            return false;
        }
    } else {
        if (!AssemblePackage(stub, payload, settings, &package, error)) {
            *error = request.stubPath + ": " + *error;
            return false;
        }
        bool written = output->Write(package.file.data(), package.file.size());
        for (size_t n = 0; n < partFiles.size(); ++n) {
            written = written && partFiles[n]->Write(package.parts[n].data(), package.parts[n].size());
        }
        if (!written) {
            *error = "cannot write " + request.outputPath + " or its parts (is the disk full?); nothing was written";
            return false;
        }
        package.fileBytes = package.file.size();
        for (const std::vector<uint8_t>& part : package.parts) package.partSizes.push_back(part.size());
    }
    package.warnings.insert(package.warnings.begin(), warnings.begin(), warnings.end());
    // Signing works on the finished temporary package, so that a failed
    // signing leaves nothing written and an existing output as it was.
    if (request.signing.Requested()) {
        if (!output->Finish(error)) return false;
        if (!SignPackageFile(output->TemporaryPath(), output->TemporaryPath(), request.signing, error)) {
            *error = request.outputPath + " was not signed, and nothing was written: " + *error;
            return false;
        }
        report->signedPackage = true;
    }
    for (const std::unique_ptr<HostAtomicFile>& file : outputs) {
        if (!file->Commit(error)) return false;
    }
    report->partPaths = partPaths;
    for (const std::string& stale : StaleParts(folder, partBaseUtf8, settings.splitParts)) {
        if (RemoveHostFile(stale)) report->removedParts.push_back(stale);
    }
    return true;
}
