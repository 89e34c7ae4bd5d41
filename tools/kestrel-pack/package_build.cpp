// package_build.cpp: entries, stub rewrite, marker and parts.
#include "package_build.h"

#include <algorithm>

#include "cabinet_check.h"
#include "checksum.h"
#include "entry_texts.h"
#include "host_files.h"
#include "package_branding.h"
#include "package_checksum.h"
#include "package_layout.h"
#include "package_signature.h"
#include "safe_name.h"
#include "stub_strings.h"

namespace {

// The placeholder fills the marker's place while the checksum is unknown. It has the marker's 15
// characters, so the final marker later overwrites it byte for byte right after the stub.
const char* const markerPlaceholder = "CRC1,0x00000000";
const uint32_t maxSplitParts = 999;  // part names keep their three digits
// The stub size has to settle: its digits live in the stub. Two rounds settle
// it unless a digit more moves the resources across a file-alignment step.
const int maxStubSizeRounds = 6;

// Boolean settings are stored in the stub as the texts "1" and "0".
const char* Flag(bool on) { return on ? "1" : "0"; }

// Entries from the settings, with the sizes that are known before the stub is
// rewritten (all but the stub size).
}  // namespace

// The program count is checked first, then each program's path, then the length of every entry. An
// entry with an override is skipped in the length check, because PrepareStub replaces it and only
// warns. A text of capacity - 1 characters is the longest allowed.
bool ComputeEntries(const PackageSettings& settings, uint64_t headBytes, StringEntries* entries, std::string* error) {
    if (settings.programs.size() > static_cast<size_t>(maxPrograms)) {
        *error = "at most " + std::to_string(maxPrograms) + " programs fit entries 200 to 299";
        return false;
    }
    // kestrel starts each program from the work folder. One that climbs out
    // would run outside it; a vendor who means a file outside (a system
    // program) stores entry 200 + k with --string and builds with --force.
    for (size_t k = 0; k < settings.programs.size(); ++k) {
        const std::string& file = settings.programs[k].file;
        if (!IsProgramEntryInsidePayload(file.c_str())) {
            *error =
                "program \"" + file +
                "\" lies outside the payload: it is not a file inside the payload (no \"..\", drive, absolute path, "
                "device name or character Windows refuses); to name a file outside it on purpose, store entry " +
                std::to_string(EntryProgramBase + k) + " with --string and build with --force";
            return false;
        }
    }
    StringEntries& e = *entries;
    e[EntryCleanupWorkDir] = Flag(settings.cleanupWorkDir);
    e[EntryShowProgress] = Flag(settings.showProgress);
    e[EntryExtractInPlace] = Flag(settings.extractInPlace);
    e[EntryAskForFolder] = Flag(settings.askForFolder);
    if (!settings.additionalCabinets.empty()) e[EntryAdditionalCabinets] = settings.additionalCabinets;
    if (!settings.optionalCabinets.empty()) e[EntryOptionalCabinets] = settings.optionalCabinets;
    if (settings.hasBrowseTitle) e[EntryBrowseTitle] = settings.browseTitle;
    e[EntryPartBaseName] = settings.partBaseName;
    e[EntrySplitPartCount] = std::to_string(settings.splitParts);
    e[EntryProgramCount] = std::to_string(settings.programs.size());
    for (size_t k = 0; k < settings.programs.size(); ++k) {
        // Program k goes to entry EntryProgramBase + k. Its arguments go to EntryArgumentsBase + k
        // only when set, so a program without arguments leaves that entry unset.
        e[static_cast<uint16_t>(EntryProgramBase + k)] = settings.programs[k].file;
        if (!settings.programs[k].arguments.empty()) {
            e[static_cast<uint16_t>(EntryArgumentsBase + k)] = settings.programs[k].arguments;
        }
    }
    // The head size goes into both entries. Without split parts, the head is the whole payload.
    e[EntryPayloadSizeEcho] = std::to_string(headBytes);
    e[EntryPayloadSize] = std::to_string(headBytes);
    for (const auto& [id, text] : e) {
        const int capacity = EntryCapacity(id);
        if (capacity > 0 && text.size() > static_cast<size_t>(capacity - 1) && settings.overrides.count(id) == 0) {
            *error = "entry " + std::to_string(id) + " (" + EntryName(id) + ") would be \"" + text + "\", " +
                     std::to_string(text.size()) + " characters, but kestrel reads at most " +
                     std::to_string(capacity - 1);
            return false;
        }
    }
    return true;
}

namespace {

// Sizes of the head (kept in the package) and of the parts of the tail,
// which differ by at most one byte, the larger ones first.
bool PlanSplit(uint64_t total, const PackageSettings& settings, uint64_t* headBytes, std::vector<uint64_t>* partSizes,
               std::string* error) {
    partSizes->clear();
    // With no parts, a --head-size is accepted only when it equals the whole payload.
    if (settings.splitParts == 0) {
        if (settings.hasHeadBytes && settings.headBytes != total) {
            *error = "--head-size needs --split-parts: without parts the whole payload stays in the package";
            return false;
        }
        *headBytes = total;
        return true;
    }
    if (settings.splitParts > maxSplitParts) {
        *error = "at most " + std::to_string(maxSplitParts) + " split parts (three-digit part numbers)";
        return false;
    }
    if (settings.partBaseName.empty()) {
        *error = "split parts need a part base name";
        return false;
    }
    // By default the head is one share of parts + 1 pieces, rounded up. For example, 10 bytes in 3
    // parts give pieces 4 and a head of (10 + 3) / 4 = 3.
    const uint64_t pieces = uint64_t(settings.splitParts) + 1;
    *headBytes = settings.hasHeadBytes ? settings.headBytes : (total + pieces - 1) / pieces;
    if (*headBytes > total) {
        *error = "--head-size " + std::to_string(*headBytes) + " is larger than the payload (" + std::to_string(total) +
                 " bytes)";
        return false;
    }
    const uint64_t rest = total - *headBytes;
    // Each part needs at least one byte. For example, 10 bytes, 3 parts and a head of 9 leave 1
    // byte, so the split fails.
    if (rest < settings.splitParts) {
        *error = "the payload has " + std::to_string(total) + " bytes; " + std::to_string(settings.splitParts) +
                 " split parts after a head of " + std::to_string(*headBytes) +
                 " bytes would leave parts empty (choose fewer parts, or --part-size)";
        return false;
    }
    for (uint32_t n = 0; n < settings.splitParts; ++n) {
        // The first rest % parts parts take one byte more. For example, a rest of 7 in 3 parts
        // gives 3, 2 and 2.
        partSizes->push_back(rest / settings.splitParts + (n < rest % settings.splitParts ? 1 : 0));
    }
    return true;
}

// The entries and the rewritten stub for a payload head of headBytes; the
// stub size settles in a few rounds, since its digits live in the stub.
bool PrepareStub(const std::vector<uint8_t>& stub, const PackageSettings& settings, uint64_t headBytes,
                 AssembledPackage* package, std::vector<uint8_t>* rewritten, std::string* error) {
    if (settings.hasMarker && settings.marker.size() != markerLength) {
        *error = "--marker needs exactly 15 characters (\"CRC1,0x\" and 8 digits), not " +
                 std::to_string(settings.marker.size());
        return false;
    }
    StringEntries entries;
    if (!ComputeEntries(settings, headBytes, &entries, error)) return false;
    // An override replaces the computed entry even when it is too long; kestrel then reads only
    // its first capacity - 1 characters, so this gives a warning rather than an error.
    for (const auto& [id, text] : settings.overrides) {
        entries[id] = text;
        const int capacity = EntryCapacity(id);
        if (capacity > 0 && text.size() > static_cast<size_t>(capacity - 1)) {
            package->warnings.push_back("entry " + std::to_string(id) + " is " + std::to_string(text.size()) +
                                        " characters; kestrel reads only the first " + std::to_string(capacity - 1));
        }
    }
    // A stub size given as an override is stored as it stands, and the loop below stops after one
    // rewrite.
    const bool stubSizeGiven = settings.overrides.count(EntryStubSize) != 0;
    if (!stubSizeGiven) {
        // 0 is only the first guess; the loop ends when the stored size is the size.
        entries[EntryStubSize] = "0";
    }
    // The loop seeks a fixed point: each round stores the previous round's size and rewrites the
    // stub, stopping once the stored digits equal the new size. This allows at most
    // maxStubSizeRounds + 1 rewrites.
    for (int round = 0;; ++round) {
        if (!RewriteStubStrings(stub, entries, rewritten, error)) return false;
        const std::string size = std::to_string(rewritten->size());
        if (stubSizeGiven || entries[EntryStubSize] == size) break;
        if (round == maxStubSizeRounds) {
            *error = "the stub size does not settle (internal error)";
            return false;
        }
        entries[EntryStubSize] = size;
    }
    // The capacity can be checked only after the size settles. A given stub size was already
    // warned about above.
    if (!stubSizeGiven && entries[EntryStubSize].size() > static_cast<size_t>(EntryCapacity(EntryStubSize) - 1)) {
        *error = "the rewritten stub is " + entries[EntryStubSize] + " bytes, more than entry 461 can state";
        return false;
    }
    // The image's CheckSum and certificate entry are built as zero, as a
    // signing tool finds them and as kestrel reads them once a package is
    // signed: the package then checks the same before and after signing.
    ImageSigningFields signing;
    // Only the first signingHeadBytes of the image are read to locate the fields. The blanking
    // then writes into the whole rewritten stub.
    ReadImageSigningFields(rewritten->data(), std::min(rewritten->size(), signingHeadBytes), &signing);
    BlankSigningFields(signing, 0, rewritten->data(), rewritten->size());
    package->entries = entries;
    package->stubBytes = rewritten->size();
    package->headBytes = headBytes;
    return true;
}

// A --marker is used as given, ignoring the checksum. Otherwise the prefix is CRC0 when checkOff
// is set and CRC1 when not, followed by the checksum's digits.
std::string MarkerOf(const PackageSettings& settings, uint32_t checksum) {
    char digits[checksumDigitChars];
    FormatChecksum(checksum, digits);
    return settings.hasMarker ? settings.marker : std::string(settings.checkOff ? "CRC0,0x" : "CRC1,0x") + digits;
}

}  // namespace

bool AssemblePackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                     const PackageSettings& settings, AssembledPackage* package, std::string* error) {
    *package = AssembledPackage();
    uint64_t headBytes = 0;
    std::vector<uint64_t> partSizes;
    if (!PlanSplit(payload.size(), settings, &headBytes, &partSizes, error)) return false;
    std::vector<uint8_t> rewritten;
    if (!PrepareStub(stub, settings, headBytes, package, &rewritten, error)) return false;
    // The parts are cut from the payload in order, starting right after the head.
    uint64_t at = headBytes;
    for (uint64_t bytes : partSizes) {
        package->parts.emplace_back(payload.begin() + static_cast<ptrdiff_t>(at),
                                    payload.begin() + static_cast<ptrdiff_t>(at + bytes));
        at += bytes;
    }

    std::vector<uint8_t>& file = package->file;
    file = rewritten;
    // A given marker can be written at once, since it does not depend on the checksum.
    const std::string firstMarker = settings.hasMarker ? settings.marker : markerPlaceholder;
    file.insert(file.end(), firstMarker.begin(), firstMarker.end());
    file.insert(file.end(), payload.begin(), payload.begin() + static_cast<ptrdiff_t>(headBytes));

    std::vector<const std::vector<uint8_t>*> parts;
    for (const std::vector<uint8_t>& part : package->parts) parts.push_back(&part);
    uint32_t checksum = 0;
    const StringEntries& entries = package->entries;
    // The sizes as kestrel will read them from its cut buffers.
    const StringEntries loaded = EntriesAsLoaded(entries);
    // The sizes come from the entries as kestrel reads them, so overrides of these entries decide
    // the checksummed ranges. When they point past the file, the checksum stays 0.
    if (!ComputePackageChecksum(file, ReadNumber(loaded.at(EntryStubSize).c_str()),
                                ReadNumber(loaded.at(EntryPayloadSize).c_str()), parts, &checksum)) {
        package->warnings.push_back("the stored payload size lies outside the file; the marker holds 00000000");
    }
    package->marker = MarkerOf(settings, checksum);
    // The marker starts right after the rewritten stub, where the placeholder was inserted.
    std::copy(package->marker.begin(), package->marker.end(), file.begin() + static_cast<ptrdiff_t>(rewritten.size()));
    return true;
}

// The returned sizes follow the same plan StreamPackage uses. StreamPackage refuses a part-file
// list whose count differs from it.
bool PlanPackageParts(uint64_t payloadBytes, const PackageSettings& settings, std::vector<uint64_t>* partSizes,
                      std::string* error) {
    uint64_t headBytes = 0;
    return PlanSplit(payloadBytes, settings, &headBytes, partSizes, error);
}

bool StreamPackage(const std::vector<uint8_t>& stub, uint64_t payloadBytes, const PayloadReader& readPayload,
                   const PackageSettings& settings, HostAtomicFile* output, const std::vector<HostAtomicFile*>& parts,
                   AssembledPackage* package, std::string* error) {
    *package = AssembledPackage();
    // The running checksum covers the real stub, head and parts. An override of the stub or
    // payload size would make kestrel check other ranges, which only the in-memory AssemblePackage
    // follows.
    if (settings.overrides.count(EntryStubSize) != 0 || settings.overrides.count(EntryPayloadSize) != 0) {
        *error = "a streamed package cannot take overrides of entries 461 and 469";
        return false;
    }
    uint64_t headBytes = 0;
    std::vector<uint64_t> partSizes;
    if (!PlanSplit(payloadBytes, settings, &headBytes, &partSizes, error)) return false;
    if (partSizes.size() != parts.size()) {
        *error = "the number of part files does not match the plan (internal error)";
        return false;
    }
    std::vector<uint8_t> rewritten;
    if (!PrepareStub(stub, settings, headBytes, package, &rewritten, error)) return false;
    // With the computed sizes the covered ranges are exactly the stub, the
    // head and the parts, in the order they are written.
    uint32_t checksum = ChecksumBytes(0, rewritten.data(), rewritten.size());
    const std::string firstMarker = settings.hasMarker ? settings.marker : markerPlaceholder;
    if (!output->Write(rewritten.data(), rewritten.size()) ||
        !output->Write(reinterpret_cast<const uint8_t*>(firstMarker.data()), firstMarker.size())) {
        *error = "cannot write the package (is the disk full?)";
        return false;
    }
    std::vector<uint8_t> buffer(1 << 16);
    // readPayload must deliver the payload in order, 64 KiB at a time: the head first, then each
    // part in turn. Every byte read is chained into the checksum before it is written.
    const auto copy = [&](HostAtomicFile* target, uint64_t bytes) {
        while (bytes > 0) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(bytes, buffer.size()));
            if (!readPayload(buffer.data(), count)) {
                *error = "the payload could not be read back";
                return false;
            }
            checksum = ChecksumBytes(checksum, buffer.data(), count);
            if (!target->Write(buffer.data(), count)) {
                *error = "cannot write the package or a part (is the disk full?)";
                return false;
            }
            bytes -= count;
        }
        return true;
    };
    if (!copy(output, headBytes)) return false;
    for (size_t n = 0; n < parts.size(); ++n) {
        if (!copy(parts[n], partSizes[n])) return false;
    }
    package->marker = MarkerOf(settings, checksum);
    // WriteAt overwrites the placeholder written right after the stub. The marker is left out of
    // the checksum, so patching it does not change the checksum.
    if (!output->WriteAt(rewritten.size(), reinterpret_cast<const uint8_t*>(package->marker.data()), markerLength)) {
        *error = "cannot write the marker (is the disk full?)";
        return false;
    }
    package->fileBytes = rewritten.size() + markerLength + headBytes;
    package->partSizes = partSizes;
    return true;
}

// Returns the output file's name without its last extension: "setup.exe" gives "setup" and
// "a.b.exe" gives "a.b". A name with no dot, or only a leading one such as ".pkg", is kept whole.
std::string DefaultPartBaseName(const std::string& outputPath) {
    const std::string name = HostNameOf(outputPath);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool BuildPackage(const BuildRequest& request, BuildReport* report, std::string* error) {
    // This overload runs the full build with a default-constructed BuildControl.
    return BuildPackage(request, BuildControl(), report, error);
}
