// package_build.h: assembling a package from a stub, a payload and settings.
//
// A package is the stub with its string table replaced, then the 15-character
// integrity marker, then the payload (a cabinet) to the end of the file. With
// split parts, the package keeps the head of the payload and the tail is cut
// into part files beside it, named by the part base name, a dot and 001, 002...
//
// Entries the packer computes: 461 stub size (the length of the rewritten
// stub), 468 and 469 payload size (the head kept in the package), 465 part
// base name, 466 part count, 467 program count. The others come from the
// options. An entry given as an override is stored as given, even when it
// makes the package broken; tests build broken packages on purpose that way.
//
// The checksum covers what kestrel will cover: the first stubSize bytes, the
// last payloadSize bytes of the file and the parts this build writes, with
// stubSize and payloadSize read back from the stored texts by kestrel's rules.
// Overrides of 465 and 466 change what is stored, not which parts are covered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos_time.h"
#include "host_files.h"
#include "release_options.h"
#include "string_table.h"

struct PackageProgram {
    std::string file;       // entry 200 + k
    std::string arguments;  // entry 300 + k (left out when empty)
};

struct PackageSettings {
    std::vector<PackageProgram> programs;
    bool cleanupWorkDir = true;   // 460
    bool showProgress = true;     // 462
    bool extractInPlace = false;  // 463
    bool askForFolder = false;    // 471
    bool hasBrowseTitle = false;
    std::string browseTitle;         // 115 (else the stub's own text stays)
    std::string additionalCabinets;  // 464, ","-separated
    std::string optionalCabinets;    // 470, ","-separated
    uint32_t splitParts = 0;
    bool hasHeadBytes = false;
    uint64_t headBytes = 0;    // payload bytes kept in the package
    std::string partBaseName;  // 465
    StringEntries overrides;   // win over every computed value
    bool hasMarker = false;
    std::string marker;     // exactly 15 characters
    bool checkOff = false;  // state character '0' instead of '1'
};

// The entries that settings give, before the stub size is known (payload
// sizes from headBytes). False with a message for a value longer than
// kestrel's buffer holds, unless it is an override.
bool ComputeEntries(const PackageSettings& settings, uint64_t headBytes, StringEntries* entries, std::string* error);

struct AssembledPackage {
    std::vector<uint8_t> file;                // stub, marker, payload head
    std::vector<std::vector<uint8_t>> parts;  // split parts in number order
    StringEntries entries;                    // the package entries as stored
    uint64_t stubBytes = 0;
    uint64_t headBytes = 0;
    std::string marker;
    std::vector<std::string> warnings;
    uint64_t fileBytes = 0;           // a streamed package: its size (file stays empty)
    std::vector<uint64_t> partSizes;  // ...and its parts' sizes (parts stay empty)
};

// Lays out a package in memory. Requires settings.partBaseName to be set when
// splitParts > 0. False with a message for a stub that cannot be rewritten,
// a marker that is not 15 characters, a computed value longer than kestrel's
// buffer holds, or split settings the payload cannot meet.
bool AssemblePackage(const std::vector<uint8_t>& stub, const std::vector<uint8_t>& payload,
                     const PackageSettings& settings, AssembledPackage* package, std::string* error);

// The payload made from a folder's files (see host/folder_walk.h for what is
// packed). Stamps are the files' modification times in UTC, or one fixed
// stamp: --file-time, else SOURCE_DATE_EPOCH when it is set.
struct FolderPayloadOptions {
    std::string folder;
    std::string method = "mszip";  // "none", "mszip" or "quantum[:BITS]"
    bool fixedStamp = false;
    DosStamp stamp;  // when fixedStamp
};

// Everything a package file or the command line can say. Texts (settings,
// names) are UTF-8 here; the build converts them to the code page.
// Gives the next count bytes of the payload, in order; false on a failure.
using PayloadReader = std::function<bool(uint8_t* buffer, size_t count)>;

// The sizes of the split parts that settings cut from a payload of
// payloadBytes. False with a message as AssemblePackage.
bool PlanPackageParts(uint64_t payloadBytes, const PackageSettings& settings, std::vector<uint64_t>* partSizes,
                      std::string* error);

// AssemblePackage for a payload that is read once, in order, and written as
// it comes: the stub and marker, the head, then each part to its file (parts
// as many as PlanPackageParts gives); the marker is written last. Memory
// stays one buffer whatever the payload's size. Overrides of the stub and
// payload sizes (461, 469) are refused: with them the covered ranges are no
// longer the bytes as written.
bool StreamPackage(const std::vector<uint8_t>& stub, uint64_t payloadBytes, const PayloadReader& readPayload,
                   const PackageSettings& settings, HostAtomicFile* output, const std::vector<HostAtomicFile*>& parts,
                   AssembledPackage* package, std::string* error);

struct BuildRequest {
    std::string stubPath;
    std::string outputPath;
    std::string cabinetPath;      // the payload as a ready cabinet, or
    FolderPayloadOptions folder;  // a cabinet made from folder.folder
    PackageSettings settings;     // an empty partBaseName means the output's name without extension
    uint64_t partBytes = 0;       // --part-size: split parts of at most this size (instead of a count)
    std::string codePage = "1252";
    BrandingOptions branding;  // carried to the branding step
    SigningOptions signing;    // signs the package as the last step (package_sign.h)
};

// How a build runs; none of it changes the package's bytes.
struct BuildControl {
    unsigned jobs = 1;      // threads that compress folders
    bool force = false;     // checks that kestrel survives become warnings
    bool progress = false;  // a progress line on standard error
};

struct BuildReport {
    AssembledPackage package;
    std::vector<std::string> partPaths;
    size_t packedFiles = 0;                 // 0 when the payload was a ready cabinet
    std::vector<std::string> notes;         // what the folder walk left out
    std::vector<std::string> removedParts;  // parts of an earlier build that were removed
    bool signedPackage = false;             // signed as the last step
};

// Reads the inputs, checks them, assembles the package and writes it and its
// parts, each through a temporary file renamed at the end. False with a
// message, and nothing written, when an input or a check fails.
bool BuildPackage(const BuildRequest& request, const BuildControl& control, BuildReport* report, std::string* error);
bool BuildPackage(const BuildRequest& request, BuildReport* report, std::string* error);

// The output's file name without its last extension ("setup" for "out/setup.exe").
std::string DefaultPartBaseName(const std::string& outputPath);
