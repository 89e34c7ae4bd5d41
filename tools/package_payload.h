// package_payload.h: the cabinet inside a kestrel package, for kcab.
//
// A package is recognised by its string table: a PE image whose entries hold
// the stub size (461) and the payload size (469). The payload is located from
// the end of the package, in front of a certificate table when the package is
// signed, and continued by its split parts beside it; the marker and the
// checksum are judged as kestrel judges them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package_verify.h"

struct PackageCabinet {
    std::vector<uint8_t> cabinet;  // payload and split parts, as kestrel joins them
    VerifyReport report;           // kestrel's verdict and the layout checks
};

enum class PackageProbe {
    NotPackage,  // no PE image with package entries: let the caller say so
    Package,     // *result filled
    Broken,      // a package whose payload cannot be located; *error says why
};

PackageProbe ReadPackageCabinet(const std::string& path, PackageCabinet* result, std::string* error);

// True when the file begins like an executable image ("MZ").
bool LooksLikeExecutable(const std::string& path);
