// package_file.h: a release described in one TOML file, read into a build
// request and written back from one (`kestrel-pack show`).
//
//   stub = "kestrel.exe"             # paths are relative to the package file
//   output = "dist/setup.exe"
//   codepage = "1252"
//   [payload]  folder = "payload" | cabinet = "payload.cab"
//              compression = "mszip"  file-time = "2024-05-06 07:08:10"
//   [[program]] file = "setup.exe"  arguments = "setup.exe /quiet"
//   [run]      cleanup, progress, in-place, ask-folder (true/false), browse-title
//   [cabinets] additional = ["a.cab"]  optional = ["b.cab"]
//   [parts]    count = 3 | size = "100M"   head-size = 1000   base = "setup"
//   [integrity] marker = "CRC1,0x..."  check-off = false
//   [strings]  "103" = "text"          # entries stored as given, over all else
//   [branding] title, icon, file-version, product-version, company,
//              product-name, description, copyright, original-filename,
//              execution-level
//   [signing]  cert, key, pkcs12, password-file, password-env,
//              timestamp-url, description, url
//
// An unknown table or key is an error that names it, so a misspelled setting
// is never ignored.
#pragma once

#include <string>

#include "package_build.h"

// Reads the package file at path into *request (settings not in the file
// keep their values). False with a message naming the file, line and key.
bool ReadPackageFile(const std::string& path, BuildRequest* request, std::string* error);

// The same from text; relative paths are taken relative to baseFolder
// ("" or a folder ending in a separator).
bool ParsePackageText(const std::string& text, const std::string& baseFolder, const std::string& sourceName,
                      BuildRequest* request, std::string* error);

// The package file of a request, every setting written out, paths made
// absolute, so that building it gives the same package.
std::string PackageFileText(const BuildRequest& request);

// Parses a size: digits with an optional K, M or G (times 1024, 1024^2,
// 1024^3). False for anything else or for 0.
bool ParseByteSize(const std::string& text, uint64_t* bytes);
