// kcab.h: the commands of the kcab tool and its exit statuses.
//
//   0        success
//   1        some files were refused, skipped for a fault or could not be
//            written; a package that kestrel would reject; or create failed
//   2        usage error
//   10 + c   the decoder failed with CabErrorCode c (11 also when the next
//            cabinet of a set is missing)
#pragma once

#include <string>
#include <vector>

#include "extract_output.h"

const int kcabExitOk = 0;
const int kcabExitPartial = 1;
const int kcabExitUsage = 2;
const int kcabExitDecoderBase = 10;

enum class DecodeMode {
    List,     // print every file entry, decode nothing
    Extract,  // write every delivered file under the target folder
    Test,     // decode every file and discard the bytes
};

struct DecodeOptions {
    DecodeMode mode = DecodeMode::List;
    std::string inputPath;         // a cabinet, or a kestrel package
    std::string targetDir;         // Extract only
    bool thisCabinetOnly = false;  // do not walk on to the next cabinets of a set
    ExistingPolicy existing = ExistingPolicy::Refuse;
    std::string codepage;  // of the stored names; empty: the default
};

// Runs the decoder over a cabinet (and the rest of its set) or over the
// payload of a kestrel package.
int RunDecode(const DecodeOptions& options);

struct CreateOptions {
    std::string method = "mszip";
    unsigned long long setSizeBytes = 0;  // 0: a single cabinet
    std::string codePage = "1252";        // of the stored names
    unsigned jobs = 1;                    // threads that compress folders
    bool quiet = false;                   // print nothing but errors
    bool verbose = false;                 // also what the folder walk left out
    std::string outputPath;
    std::vector<std::string> inputs;
};

int RunCreate(const CreateOptions& options);

// The name of a CabErrorCode, e.g. "CabErrCorrupt".
const char* CabErrorName(int code);
