// package_verify.cpp: kestrel's verdict and the layout checks around it.
#include "package_verify.h"

#include <cstdio>
#include <map>

#include "byte_io.h"
#include "cabinet_check.h"
#include "checksum.h"
#include "entry_texts.h"
#include "code_page.h"
#include "host_files.h"
#include "package_checks.h"
#include "package_checksum.h"
#include "package_layout.h"
#include "package_signature.h"
#include "pe_image.h"
#include "stub_strings.h"

namespace {

// Compared with the first four payload bytes, as LeReader::U32 reads them.
const uint32_t cabinetSignature = 0x4643534D;  // "MSCF"
const size_t cabinetSizeOffset = 8;            // u32 cbCabinet in the cabinet header
// Caps the part search: after this many missing parts the loop stops, so a wrong part count does
// not add one problem per absent part.
const int64_t maxMissingPartsListed = 5;

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Only lowercase a to f count as hexadecimal letters, in line with kestrel rejecting capitals.
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// Lets a marker with capital digits get its own message, separate from other malformed markers.
bool IsUpperHex(char c) { return c >= 'A' && c <= 'F'; }

// The package entries alone (a stub's own texts may differ by language).
StringEntries PackageEntriesOf(const StringEntries& entries) {
    // Only ids for which IsPackageEntry holds are kept, so two languages that differ only in the
    // stub's own texts compare as equal.
    StringEntries own;
    for (const auto& [id, text] : entries) {
        if (IsPackageEntry(id)) own[id] = text;
    }
    return own;
}

// Picks the entries of the first language that holds the stub size. Which
// language the loader picks depends on the user's, so every language must
// carry the same package entries.
const StringEntries* ChooseLanguage(const std::map<uint16_t, StringEntries>& languages, VerifyReport* report) {
    const StringEntries* chosen = nullptr;
    // std::map iterates in ascending language id, so "first" means the lowest id whose entries
    // hold entry 461.
    for (const auto& [language, entries] : languages) {
        if (chosen == nullptr && entries.count(EntryStubSize) != 0) chosen = &entries;
    }
    // Every language is compared with the chosen one, those without entry 461 included, so a
    // language missing the package entries altogether is reported too; each differing language
    // adds one problem.
    for (const auto& [language, entries] : languages) {
        if (chosen != nullptr && PackageEntriesOf(entries) != PackageEntriesOf(*chosen)) {
            char name[8];
            // The language id is printed as four hexadecimal digits, e.g. 1033 gives "0x0409".
            std::snprintf(name, sizeof name, "0x%04x", static_cast<unsigned>(language));
            report->problems.push_back(std::string("the package entries of string-table language ") + name +
                                       " differ from the others; which ones kestrel reads depends on the user's "
                                       "language");
        }
    }
    return chosen;
}

void CheckMarkerForm(const std::string& marker, VerifyReport* report) {
    // The expected shape is "CRC", one character that is not checked here, ",0x", then hexadecimal
    // digits from offset 7 up to markerLength.
    bool upper = false, wellFormed = marker.compare(0, 3, "CRC") == 0 && marker.compare(4, 3, ",0x") == 0;
    for (size_t i = 7; i < markerLength; ++i) {
        upper = upper || IsUpperHex(marker[i]);
        wellFormed = wellFormed && IsLowerHex(marker[i]);
    }
    // Capitals take precedence: a marker with both capitals and a wrong prefix is reported only
    // for its capitals.
    if (upper) {
        report->problems.push_back("the marker " + Quote(marker) +
                                   " has capital hexadecimal digits; kestrel compares them case-sensitively and never "
                                   "accepts capitals (rebuild, or run the package with /crc:recal)");
    } else if (!wellFormed) {
        report->problems.push_back("the marker " + Quote(marker) +
                                   " is not of the form \"CRC1,0x\" and 8 lowercase hexadecimal digits");
    }
}

void CheckEntryLengths(const StringEntries& entries, VerifyReport* report) {
    for (const auto& [id, text] : entries) {
        const int capacity = EntryCapacity(id);
        // The capacity counts the terminating zero, so a capacity of 256 allows 255 characters;
        // entries whose capacity is 0 or less are not checked.
        if (capacity > 0 && text.size() > static_cast<size_t>(capacity - 1)) {
            report->problems.push_back("entry " + std::to_string(id) + " (" + EntryName(id) + ") is " +
                                       std::to_string(text.size()) + " characters; kestrel reads only the first " +
                                       std::to_string(capacity - 1) + ", " + Quote(text.substr(0, capacity - 1)));
        }
    }
}

void CheckPrograms(const StringEntries& entries, VerifyReport* report) {
    // A missing entry reads as an empty text.
    const auto text = [&entries](int id) {
        auto it = entries.find(static_cast<uint16_t>(id));
        return it == entries.end() ? std::string() : it->second;
    };
    const int64_t count = ReadNumber(text(EntryProgramCount).c_str());
    // Only the excess is reported here; the loop below still checks the first maxPrograms slots.
    if (count > maxPrograms) {
        report->problems.push_back("entry 467 asks for " + std::to_string(count) +
                                   " programs; entries 200 to 299 hold " + std::to_string(maxPrograms));
    }
    // Each slot up to count, capped at maxPrograms, must name a file; a count of 3 checks
    // EntryProgramBase, EntryProgramBase+1 and EntryProgramBase+2.
    for (int64_t k = 0; k < count && k < maxPrograms; ++k) {
        if (text(EntryProgramBase + static_cast<int>(k)).empty()) {
            report->problems.push_back("program " + std::to_string(k) + " has no file name (entry " +
                                       std::to_string(EntryProgramBase + k) + " is empty)");
        }
    }
}

void CheckCabinetLists(const StringEntries& entries, const BesideReader& beside, VerifyReport* report) {
    const auto list = [&entries](uint16_t id) {
        auto it = entries.find(id);
        return ReadListEntry(it == entries.end() ? std::string() : it->second);
    };
    for (const std::string& name : list(EntryAdditionalCabinets)) {
        // A null buffer asks the reader only whether the file exists, without reading it.
        if (!beside(name, nullptr)) {
            report->problems.push_back("the additional cabinet " + Quote(name) +
                                       " (entry 464) is not beside the package; kestrel needs it");
        }
    }
    for (const std::string& name : list(EntryOptionalCabinets)) {
        // An absent optional cabinet goes into the notes, not the problems.
        if (!beside(name, nullptr)) report->notes.push_back("the optional cabinet " + Quote(name) + " is not present");
    }
}

// Finds where the package ends in front of a signing tool's certificate
// table; for a signed package, cuts file there and blanks the signing fields.
// False, with the verdict set, when the certificate entry cannot belong to
// the package (kestrel then fails its integrity check).
bool CutSignedPackage(std::vector<uint8_t>* file, int64_t stubSize, int64_t payloadSize, VerifyReport* report) {
    ImageSigningFields fields;
    // Only the head of the file, up to signingHeadBytes, is passed for reading the fields; a
    // shorter file is passed whole.
    ReadImageSigningFields(file->data(), file->size() < signingHeadBytes ? file->size() : signingHeadBytes, &fields);
    // A file of 4 GiB or more is left uncut and treated as unsigned, because a 32-bit certificate
    // entry cannot point into it.
    if (file->size() > 0xffffffffu) return true;  // beyond what a certificate entry can name
    uint32_t packageEnd = 0;
    // LocatePackageEnd sorts the file into unsigned, invalid or signed from the header fields, the
    // file size and both sizes; packageEnd is used only in the signed case.
    switch (LocatePackageEnd(fields, static_cast<uint32_t>(file->size()), stubSize, payloadSize, &packageEnd)) {
        case PackageEndUnsigned: return true;
        case PackageEndInvalid:
            report->verdict =
                "kestrel would reject the package with \"---CRC Err---\": its certificate-table entry does not "
                "fit the package";
            report->problems.push_back("the certificate-table entry (data directory 4) names " +
                                       std::to_string(fields.certificateTableBytes) + " bytes at offset " +
                                       std::to_string(fields.certificateTableOffset) + " in a file of " +
                                       std::to_string(file->size()) +
                                       " bytes; a signature must end at the end of the file, just behind the payload");
            return false;
        case PackageEndSigned: break;
    }
    report->certificateTableOffset = fields.certificateTableOffset;
    report->certificateTableBytes = fields.certificateTableBytes;
    // Cutting drops the certificate table, so the marker and payload are then found from the end
    // of the file just as in an unsigned package.
    file->resize(packageEnd);
    // The signing fields are zeroed in the cut copy, so the checksum sees the header as it was
    // before signing.
    BlankSigningFields(fields, 0, file->data(), file->size());
    report->notes.push_back("the package carries a certificate table of " +
                            std::to_string(fields.certificateTableBytes) + " bytes at offset " +
                            std::to_string(fields.certificateTableOffset) +
                            "; split parts and cabinets beside the package are not covered by its signature");
    return true;
}

}  // namespace

VerifyReport VerifyPackageBytes(const std::vector<uint8_t>& fileAsStored, const BesideReader& beside, int codePage) {
    VerifyReport report;
    // A signed package is checked as it was before signing: cut in front of
    // the certificate table, with the two header fields that signing writes
    // read as zero. The rest of the check sees only those bytes.
    std::vector<uint8_t> file = fileAsStored;
    std::string error;
    std::map<uint16_t, StringEntries> languages;
    // A string table that cannot be read ends the check at once, with the reader's error as the
    // only problem.
    if (!ReadImageStrings(file, &languages, &error)) {
        report.verdict = "kestrel cannot start: its string table cannot be read";
        report.problems.push_back(error);
        return report;
    }
    // ChooseLanguage may already have added problems for differing languages before a missing stub
    // size is reported.
    const StringEntries* chosen = ChooseLanguage(languages, &report);
    if (chosen == nullptr) {
        report.verdict = "kestrel would do nothing: the package has no stub size (entry 461)";
        report.problems.push_back("entry 461 (stub size) is missing: this is a bare stub, not a package");
        return report;
    }
    // Every setting below is read from the texts as kestrel loads them.
    const StringEntries entries = EntriesAsLoaded(*chosen);
    // Missing entries read as "", which is then passed to ReadNumber as it is.
    const auto text = [&entries](uint16_t id) {
        auto it = entries.find(id);
        return it == entries.end() ? std::string() : it->second;
    };
    // Lengths are checked on the chosen language's texts as stored, not on the loaded copy held in
    // entries.
    CheckEntryLengths(*chosen, &report);

    const int64_t stubSize = ReadNumber(text(EntryStubSize).c_str());
    const int64_t payloadSize = ReadNumber(text(EntryPayloadSize).c_str());
    // A stub size of 0 or less ends the check; nothing after this point is looked at.
    if (stubSize <= 0) {
        report.verdict = "kestrel would do nothing at all: the stub size is 0 or less";
        report.problems.push_back("entry 461 (stub size) is " + Quote(text(EntryStubSize)) + ", which reads as " +
                                  std::to_string(stubSize));
        return report;
    }
    // The cut comes only after the stub size is known, because locating the package end needs it;
    // when it fails, the verdict has already been set.
    if (!CutSignedPackage(&file, stubSize, payloadSize, &report)) return report;
    const int64_t fileBytes = static_cast<int64_t>(file.size());
    // The marker lies directly in front of the payload: a 10000-byte file with a 9000-byte payload
    // puts it at 1000 minus markerLength.
    const int64_t markerOffset = fileBytes - payloadSize - static_cast<int64_t>(markerLength);
    // A negative payload size is caught here as well, before it is used as an offset into the
    // file.
    if (payloadSize < 0 || markerOffset < 0) {
        report.verdict = "kestrel would do nothing: there is no marker where the payload size puts it";
        report.problems.push_back("entry 469 (payload size) is " + std::to_string(payloadSize) + ", but the file has " +
                                  std::to_string(fileBytes) + " bytes, too few for a marker and that payload");
        return report;
    }
    // The marker is copied byte for byte, any zero bytes included, as the file holds it.
    report.marker.assign(file.begin() + markerOffset, file.begin() + markerOffset + static_cast<int64_t>(markerLength));
    CheckMarkerForm(report.marker, &report);

    PeImage image;
    // An image that cannot be parsed is not reported here; only a parsed image whose end differs
    // from the stub size is.
    if (ParsePeImage(file, &image, &error) && static_cast<int64_t>(image.imageEnd) != stubSize) {
        report.problems.push_back("entry 461 says the stub is " + std::to_string(stubSize) +
                                  " bytes, but its executable image ends at " + std::to_string(image.imageEnd));
    }
    // A stub size of 900 with the marker at 1000, say, leaves 100 bytes between them that the
    // checksum does not cover.
    if (stubSize != markerOffset) {
        report.problems.push_back("entry 461 says the stub is " + std::to_string(stubSize) +
                                  " bytes, but the marker lies at offset " + std::to_string(markerOffset) +
                                  (stubSize < markerOffset ? " (the bytes between are not covered by the checksum)"
                                                           : " (the checksum covers the marker itself)") +
                                  "; the payload size (entry 469) or the stub size is wrong");
    }
    // The two entries are compared as text, so "10" and "010" count as different.
    if (text(EntryPayloadSizeEcho) != text(EntryPayloadSize)) {
        report.notes.push_back("entry 468 " + Quote(text(EntryPayloadSizeEcho)) + " differs from entry 469 " +
                               Quote(text(EntryPayloadSize)) + "; kestrel never reads 468");
    }

    // Split parts, in number order, as kestrel names them.
    const int64_t partCount = ReadNumber(text(EntrySplitPartCount).c_str());
    const std::string baseName = text(EntryPartBaseName);
    std::vector<std::vector<uint8_t>> parts;
    bool partsComplete = true;
    int64_t missing = 0;
    // Parts are numbered from 1; parts gets one slot for each name looked at, left empty when that
    // part is missing, so later totals simply add 0 for it.
    for (int64_t n = 1; n <= partCount && missing < maxMissingPartsListed; ++n) {
        const std::string name = SplitPartName(baseName, static_cast<uint32_t>(n));
        parts.emplace_back();
        if (!beside(name, &parts.back())) {
            partsComplete = false;
            ++missing;
            report.problems.push_back("split part " + std::to_string(n) + " of " + std::to_string(partCount) + ", " +
                                      Quote(name) + ", is missing beside the package");
        }
    }
    // Added when the loop stopped on its limit of missing parts rather than at partCount.
    if (missing == maxMissingPartsListed) report.problems.push_back("(further parts were not looked for)");

    // The payload should be one cabinet, whose header knows its full size.
    uint64_t payloadTotal = static_cast<uint64_t>(payloadSize);
    // The total is the in-package payload plus every part that was read.
    for (const std::vector<uint8_t>& part : parts) payloadTotal += part.size();
    std::vector<std::string> extractedNames;
    // The in-package payload is the last payloadSize bytes of the cut file.
    std::vector<uint8_t> start(file.end() - payloadSize, file.end());
    // A payload shorter than 12 bytes cannot hold both header fields read below, so, when every
    // part is present, the parts are appended to read the header across the join.
    if (start.size() < 12 && !parts.empty() && partsComplete) {
        for (const std::vector<uint8_t>& part : parts) start.insert(start.end(), part.begin(), part.end());
    }
    uint32_t signature = 0, cabinetBytes = 0;
    LeReader reader(start);
    // Each later case runs only when the reader can reach its field, so a start too short for
    // either field skips to the next test.
    if (payloadTotal == 0) {
        report.problems.push_back("the payload is empty");
    } else if (reader.U32(0, &signature) && signature != cabinetSignature) {
        report.problems.push_back("the payload does not begin with a cabinet (\"MSCF\")");
    } else if (reader.U32(cabinetSizeOffset, &cabinetBytes) && partsComplete && cabinetBytes != payloadTotal) {
        report.problems.push_back("the cabinet header says the cabinet has " + std::to_string(cabinetBytes) +
                                  " bytes, but payload and parts hold " + std::to_string(payloadTotal));
    } else if (partsComplete) {
        // The cabinet as the worker puts it together: payload, then the parts.
        std::vector<uint8_t> cabinet(file.end() - payloadSize, file.end());
        // Parts are appended in number order, the same order the loop above read them.
        for (const std::vector<uint8_t>& part : parts) cabinet.insert(cabinet.end(), part.begin(), part.end());
        CabinetCheck check;
        // On success, the extracted names feed the build checks below through facts.names.
        if (CheckPayloadCabinet(cabinet, &check, &error)) {
            report.extracted = true;
            extractedNames = check.names;
            report.cabinetFiles = check.fileCount;
            report.cabinetFileBytes = check.fileBytes;
        } else {
            report.problems.push_back("the payload cabinet does not extract: " + error);
        }
    }
    CheckCabinetLists(entries, beside, &report);
    CheckPrograms(entries, &report);

    // The checks of a build, on what the package holds.
    PackageFacts facts;
    facts.codePage = codePage;
    facts.entries = entries;
    facts.namesKnown = report.extracted;
    facts.names = extractedNames;
    facts.cabinetKnown = false;  // reported above, with the parts in view
    facts.stubKnown = true;
    facts.stubIsKestrel = IsKestrelStubStrings(entries);
    // Names from additional and optional cabinets beside the package are gathered; an absent
    // cabinet is skipped, and a parse error on one that is present is ignored.
    for (uint16_t id : {EntryAdditionalCabinets, EntryOptionalCabinets}) {
        auto it = entries.find(id);
        for (const std::string& name : ReadListEntry(it == entries.end() ? std::string() : it->second)) {
            std::vector<uint8_t> bytes;
            CabinetCheck besideCheck;
            std::string ignored;
            if (beside(name, &bytes)) {
                CheckPayloadCabinet(bytes, &besideCheck, &ignored);
                facts.besideNames.insert(facts.besideNames.end(), besideCheck.names.begin(), besideCheck.names.end());
            }
        }
    }
    // A finding at Warning level goes to the notes; every other finding goes to the problems.
    for (const PackageFinding& finding : CheckPackageFacts(facts)) {
        (finding.level == FindingLevel::Warning ? report.notes : report.problems).push_back(finding.message);
    }

    // kestrel's verdict.
    uint32_t checksum = 0;
    std::vector<const std::vector<uint8_t>*> partPointers;
    for (const std::vector<uint8_t>& part : parts) partPointers.push_back(&part);
    // Without every part no checksum is computed, and the verdict below rejects the package.
    const bool computed = partsComplete && ComputePackageChecksum(file, stubSize, payloadSize, partPointers, &checksum);
    // digits stays an empty text when nothing was computed.
    char digits[checksumDigitChars] = "";
    if (computed) {
        FormatChecksum(checksum, digits);
        report.computed = digits;
    }
    // The marker as the stub holds it: a C text of 15 characters.
    const std::string heldMarker = report.marker.c_str();
    // Room for the marker, three more characters and the checksum digits, for the text that
    // JudgeChecksum writes.
    char detail[markerLength + 3 + checksumDigitChars];
    const bool digitsMatch = computed && JudgeChecksum(heldMarker.c_str(), digits, detail, sizeof detail);
    // A marker that turns the check off is accepted whatever else holds, even with a part missing
    // or the digits wrong.
    if (MarkerTurnsCheckOff(heldMarker.c_str())) {
        report.accepted = true;
        report.verdict = "kestrel would accept the package without checking it: the marker turns the check off";
        // Under a turned-off check, a mismatch is recorded only as a note.
        if (computed && !digitsMatch) {
            report.notes.push_back("the marker's digits do not match the checksum " + report.computed +
                                   "; turning the check on (/crc:on) would make the package fail");
        }
    } else if (!computed) {
        report.verdict = std::string("kestrel would reject the package with \"") + checksumFailedDetail +
                         "\": a split part is missing";
    } else if (digitsMatch) {
        report.accepted = true;
        report.verdict = "kestrel would accept the package: the checksum " + report.computed + " matches the marker";
    } else {
        // detail holds the text that JudgeChecksum wrote for the mismatch.
        report.verdict = std::string("kestrel would reject the package with \"") + detail +
                         "\": the checksum does not match the marker; the package was changed after it was built";
    }
    return report;
}

bool VerifyPackageFile(const std::string& path, VerifyReport* report, std::string* error) {
    // The form without a code page checks with code page "1252".
    return VerifyPackageFile(path, "1252", report, error);
}

bool VerifyPackageFile(const std::string& path, const std::string& codePageName, VerifyReport* report,
                       std::string* error) {
    int codePage = defaultCodePage;
    if (!ParseCodePage(codePageName, &codePage, error)) return false;
    std::vector<uint8_t> file;
    if (!ReadHostFile(path, &file, error)) return false;
    // Files beside the package are looked up as this folder joined to the name given in the
    // entries.
    const std::string folder = HostFolderOf(path);
    const BesideReader beside = [&folder](const std::string& name, std::vector<uint8_t>* bytes) {
        const std::string besidePath = folder + name;
        // With a null buffer only existence is asked; otherwise the file must exist and be read,
        // and any read error is dropped.
        if (bytes == nullptr) return HostFileExists(besidePath);
        std::string ignored;
        return HostFileExists(besidePath) && ReadHostFile(besidePath, bytes, &ignored);
    };
    *report = VerifyPackageBytes(file, beside, codePage);
    // True means only that the file could be read; what the check found, a rejection included, is
    // in *report.
    return true;
}
