// package_sign.h: Authenticode signing of a built package, and the check of a
// signature, through Debian's osslsigncode (2.5 or later).
//
// What a signature covers: the package file itself (stub, marker and payload
// head). Split parts, additional cabinets and optional cabinets lie beside the
// package and are not covered; kestrel's own checksum still covers the parts.
#pragma once

#include <string>

#include "release_options.h"

// The tool that signs and checks; KESTREL_OSSLSIGNCODE overrides the name.
std::string SigningToolName();

// Checks that the options name a usable key: a PKCS#12 file, or a certificate
// and a key, not both; password from at most one source.
bool CheckSigningOptions(const SigningOptions& options, std::string* error);

// Signs the package at inPath into outPath. The signed file is written beside
// outPath under a temporary name and renamed at the end, so a failed signing
// leaves neither a half-written package nor a changed input (inPath may equal
// outPath). The password never appears on a command line.
bool SignPackageFile(const std::string& inPath, const std::string& outPath, const SigningOptions& options,
                     std::string* error);

struct SignatureReport {
    bool present = false;   // the image carries a certificate table
    bool checked = false;   // the signing tool ran (false: it is not installed)
    bool verified = false;  // ...and said the signature verifies, its certificate trusted
    bool intact = false;    // the file's digest matches the signed one (trusted or not)
    std::string signer;     // the signer's subject, when the tool named it
    std::string detail;     // the tool's reason when it did not verify
};

// Asks the signing tool whether the signature of the file at path verifies;
// caFile (may be empty) names trusted certificates beyond the system's.
SignatureReport CheckPackageSignature(const std::string& path, bool present, const std::string& caFile);
