// package_layout.cpp: offsets inside a package file and the marker verdict.
#include "package_layout.h"

#include <cstring>

#include "text_buffer.h"

const char checksumFailedDetail[] = "---CRC Err---";

// The payload is the file's last payloadSize bytes: fileSize 10000 and payloadSize 4000 give
// offset 6000. Negative or oversized sizes give 0.
int LocatePayload(uint32_t fileSize, long long payloadSize, uint32_t* payloadOffset) {
    if (payloadSize < 0 || payloadSize > static_cast<long long>(fileSize)) return 0;
    *payloadOffset = static_cast<uint32_t>(fileSize - payloadSize);
    return 1;
}

// The marker fills the markerLength bytes just before the payload; a payload that starts earlier
// leaves no room for it.
int LocateMarker(uint32_t fileSize, long long payloadSize, uint32_t* markerOffset) {
    uint32_t payloadOffset = 0;
    if (!LocatePayload(fileSize, payloadSize, &payloadOffset)) return 0;
    if (payloadOffset < markerLength) return 0;
    *markerOffset = payloadOffset - static_cast<uint32_t>(markerLength);
    return 1;
}

int MarkerTurnsCheckOff(const char* marker) { return marker != nullptr && strstr(marker, "CRC0") != nullptr; }

// The check passes when digits occur anywhere in the marker. Otherwise detail gets the marker and
// the computed digits, as "marker:0x1a2b3c4d".
int JudgeChecksum(const char* marker, const char* digits, char* detail, size_t detailChars) {
    if (strstr(marker, digits) != nullptr) return 1;
    FormatText(detail, detailChars, "%s:0x%s", marker, digits);
    return 0;
}
