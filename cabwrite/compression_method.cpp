// compression_method.cpp: method names, compression words and compressors.
#include "compression_method.h"

#include <cstdlib>

#include "cab_format.h"
#include "mszip_compressor.h"
#include "quantum_encoder.h"
#include "stored_compressor.h"

namespace {

// Bounds of the Quantum window in bits, checked both when text is parsed and when a compressor is
// made, because a CabMethod can also be filled in directly.
const int quantumMinWindowBits = 10;
const int quantumMaxWindowBits = 21;

}  // namespace

uint16_t CabCompressionWord(const CabMethod& method) {
    switch (method.kind) {
        case CabMethodKind::Stored: return CompressionNone;
        case CabMethodKind::Mszip: return CompressionMszip;
        case CabMethodKind::Quantum: return CabQuantumWord(method.quantumWindowBits);
    }
    // Reached only for a kind value outside the enum's three members.
    return CompressionUnset;
}

bool ParseCabMethod(const std::string& text, CabMethod* method, std::string* error) {
    // Starts from the CabMethod defaults, so "quantum" alone keeps 21 window bits and "mszip"
    // keeps level 6; *method is written only when parsing succeeds.
    CabMethod parsed;
    if (text == "none" || text == "stored") {
        parsed.kind = CabMethodKind::Stored;
    } else if (text == "mszip") {
        parsed.kind = CabMethodKind::Mszip;
    } else if (text == "quantum" || text.rfind("quantum:", 0) == 0) {
        parsed.kind = CabMethodKind::Quantum;
        // Only "quantum:" and longer texts pass this test; "quantum:" with nothing after it leaves
        // bits empty and fails below.
        if (text.size() > 7) {
            const std::string bits = text.substr(8);
            char* end = nullptr;
            const long value = std::strtol(bits.c_str(), &end, 10);
            // *end must be the terminator, so "quantum:18x" fails; "quantum:9" parses to 9 and is
            // rejected as below 10.
            if (bits.empty() || *end != '\0' || value < quantumMinWindowBits || value > quantumMaxWindowBits) {
                *error = "the Quantum window must be 10 to 21 bits, not \"" + bits + "\"";
                return false;
            }
            parsed.quantumWindowBits = static_cast<int>(value);
        }
    } else {
        *error = "unknown compression method \"" + text + "\" (use none, mszip or quantum[:BITS])";
        return false;
    }
    *method = parsed;
    return true;
}

std::string CabMethodName(const CabMethod& method) {
    switch (method.kind) {
        case CabMethodKind::Stored: return "none";
        case CabMethodKind::Mszip: return "mszip";
        case CabMethodKind::Quantum: return "quantum:" + std::to_string(method.quantumWindowBits);
    }
    return "unknown";
}

std::unique_ptr<CabBlockCompressor> CreateBlockCompressor(const CabMethod& method, std::string* error) {
    switch (method.kind) {
        case CabMethodKind::Stored: return std::make_unique<StoredCompressor>();
        case CabMethodKind::Mszip: {
            // MszipCompressor's constructor sets up zlib only for levels 1 to 9 and records
            // whether deflateInit2 succeeded.
            auto compressor = std::make_unique<MszipCompressor>(method.mszipLevel);
            if (!compressor->Ready()) {
                *error = "zlib could not set up a Deflate stream at level " + std::to_string(method.mszipLevel);
                return nullptr;
            }
            return compressor;
        }
        case CabMethodKind::Quantum:
            // Checked again here because a CabMethod built without ParseCabMethod may carry any
            // window size.
            if (method.quantumWindowBits < quantumMinWindowBits || method.quantumWindowBits > quantumMaxWindowBits) {
                *error = "the Quantum window must be 10 to 21 bits, not " + std::to_string(method.quantumWindowBits);
                return nullptr;
            }
            return std::make_unique<QuantumCompressor>(static_cast<uint32_t>(method.quantumWindowBits));
    }
    *error = "unknown compression method";
    return nullptr;
}
