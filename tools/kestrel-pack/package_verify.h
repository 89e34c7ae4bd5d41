// package_verify.h: checking a package the way kestrel will, and saying in
// words what is wrong with it.
//
// The package's own string table gives the stub size, payload size, split
// parts and cabinet lists; the marker is found from the end of the file; the
// checksum is recomputed over the same ranges as kestrel's. Beyond kestrel's
// verdict, the check reports layout faults that kestrel tolerates but that
// make a package fragile: a stub size that does not meet the marker, a
// payload that is no cabinet or whose cabinet header disagrees with the bytes
// present, a cabinet that does not extract (every file is decoded in memory),
// missing cabinets, and entries longer than kestrel's buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VerifyReport {
    bool accepted = false;                // kestrel's verdict on the marker and checksum
    std::string verdict;                  // that verdict in one sentence
    std::vector<std::string> problems;    // faults: any makes the check fail
    std::vector<std::string> notes;       // facts worth knowing that are no fault
    std::string marker;                   // the 15 marker characters as found
    std::string computed;                 // the checksum digits, when they could be computed
    bool extracted = false;               // the payload cabinet decoded in full
    size_t cabinetFiles = 0;              // ...with this many files
    uint64_t cabinetFileBytes = 0;        // ...of this many bytes
    uint32_t certificateTableOffset = 0;  // a signed package's certificate table (0: unsigned)
    uint32_t certificateTableBytes = 0;

    bool Passed() const { return accepted && problems.empty(); }
};

// Gives the bytes of a file lying beside the package (bytes may be null to ask
// only whether it exists); false when there is no such file.
using BesideReader = std::function<bool(const std::string& name, std::vector<uint8_t>* bytes)>;

// Checks a package file held in memory, with the checks of a build
// (package_checks.h) on its entries and payload; names are compared in
// codePage (a Windows code page number).
VerifyReport VerifyPackageBytes(const std::vector<uint8_t>& file, const BesideReader& beside, int codePage = 1252);

// Checks the package file at path, with its parts and cabinets beside it.
// False with a message only when the file itself cannot be read.
bool VerifyPackageFile(const std::string& path, VerifyReport* report, std::string* error);
// The same with the code page named as on the command line ("1252").
bool VerifyPackageFile(const std::string& path, const std::string& codePage, VerifyReport* report, std::string* error);
