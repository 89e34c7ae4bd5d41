// package_payload.cpp: string table -> payload range -> cabinet bytes.
#include "package_payload.h"

#include <cstdio>
#include <map>

#include "entry_texts.h"
#include "host_files.h"
#include "package_entries.h"
#include "package_signature.h"
#include "stub_strings.h"

namespace {

// This count is added to the payload size in the fit check below, so the file must hold at least
// this many bytes besides the payload.
const long long markerChars = 15;

}  // namespace

// Checks only the two-byte MZ signature; an unreadable file or one shorter than 2 bytes gives
// false.
bool LooksLikeExecutable(const std::string& path) {
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) return false;
    char head[2] = {0, 0};
    const bool read = std::fread(head, 1, 2, stream) == 2;
    std::fclose(stream);
    return read && head[0] == 'M' && head[1] == 'Z';
}

PackageProbe ReadPackageCabinet(const std::string& path, PackageCabinet* result, std::string* error) {
    std::vector<uint8_t> file;
    if (!ReadHostFile(path, &file, error)) return PackageProbe::Broken;
    std::map<uint16_t, StringEntries> languages;
    std::string ignored;
    // The message is discarded, because a file without a readable string table is reported as not
    // a package rather than as broken.
    if (!ReadImageStrings(file, &languages, &ignored)) return PackageProbe::NotPackage;
    const StringEntries* chosen = nullptr;
    for (const auto& [language, entries] : languages) {
        // Languages come in ascending order, and the first one holding the stub-size entry wins.
        if (chosen == nullptr && entries.count(EntryStubSize) != 0) chosen = &entries;
    }
    if (chosen == nullptr) return PackageProbe::NotPackage;
    const StringEntries entries = EntriesAsLoaded(*chosen);
    const auto text = [&entries](uint16_t id) {
        auto it = entries.find(id);
        return it == entries.end() ? std::string() : it->second;
    };
    const long long stubSize = ReadNumber(text(EntryStubSize).c_str());
    const long long payloadSize = ReadNumber(text(EntryPayloadSize).c_str());

    // A signed package ends in front of its certificate table.
    uint32_t packageEnd = static_cast<uint32_t>(file.size());
    // The cast above truncates larger sizes, so this check rejects such files before packageEnd is
    // used.
    if (file.size() > 0xffffffffu) {
        *error = "the package is larger than 4 GB";
        return PackageProbe::Broken;
    }
    ImageSigningFields fields;
    ReadImageSigningFields(file.data(), file.size() < signingHeadBytes ? file.size() : signingHeadBytes, &fields);
    // For a signed file, this may move packageEnd to just before the certificate table.
    if (LocatePackageEnd(fields, static_cast<uint32_t>(file.size()), stubSize, payloadSize, &packageEnd) ==
        PackageEndInvalid) {
        *error = "its certificate-table entry does not fit the package, so the payload cannot be located";
        return PackageProbe::Broken;
    }
    // With a packageEnd of 100000 and a payload of 40000, the cabinet is bytes 60000 to 100000. A
    // payload of 99990 fails, because 99990 + 15 is greater than 100000.
    if (payloadSize <= 0 || payloadSize + markerChars > static_cast<long long>(packageEnd)) {
        *error = "its payload size (entry 469) is " + std::to_string(payloadSize) + ", which does not fit the file";
        return PackageProbe::Broken;
    }
    result->cabinet.assign(file.begin() + (packageEnd - payloadSize), file.begin() + packageEnd);

    // Split parts, in number order, beside the package.
    const long long partCount = ReadNumber(text(EntrySplitPartCount).c_str());
    const std::string folder = HostFolderOf(path);
    // Parts are appended in order from 1 to partCount; a count of 0 or less adds nothing.
    for (long long n = 1; n <= partCount; ++n) {
        const std::string partPath = folder + SplitPartName(text(EntryPartBaseName), static_cast<uint32_t>(n));
        std::vector<uint8_t> part;
        // Any error from ReadHostFile is replaced with this missing-part message.
        if (!HostFileExists(partPath) || !ReadHostFile(partPath, &part, error)) {
            *error =
                "split part " + std::to_string(n) + " of " + std::to_string(partCount) + " is missing: " + partPath;
            return PackageProbe::Broken;
        }
        result->cabinet.insert(result->cabinet.end(), part.begin(), part.end());
    }
    // Verification covers the package file only, and runs after result->cabinet is filled, so the
    // cabinet stays filled even when verification fails.
    if (!VerifyPackageFile(path, &result->report, error)) return PackageProbe::Broken;
    return PackageProbe::Package;
}
