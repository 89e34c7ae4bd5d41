// package_entries.cpp: capacities, names and reading rules of the package
// entries.
#include "package_entries.h"

#include <climits>

#include "text_buffer.h"
#include "text_trim.h"

const char workCabinetName[] = "zelka_ms.cab";

// Flags and the program count get 5 characters, numbers 10, and lists and texts 260.
int EntryCapacity(uint16_t id) {
    switch (id) {
        case EntryCleanupWorkDir:
        case EntryShowProgress:
        case EntryExtractInPlace:
        case EntryProgramCount:
        case EntryAskForFolder: return flagChars;
        case EntryStubSize:
        case EntrySplitPartCount:
        case EntryPayloadSizeEcho:
        case EntryPayloadSize: return numberChars;
        case EntryAdditionalCabinets:
        case EntryPartBaseName:
        case EntryOptionalCabinets:
        case EntryBrowseTitle: return pathChars;
        // This covers the program file and argument ids 200 to 399, since EntryArgumentsBase +
        // maxPrograms is 400; any other id gets 0.
        default: return (id >= EntryProgramBase && id < EntryArgumentsBase + maxPrograms) ? pathChars : 0;
    }
}

int IsPackageEntry(uint16_t id) {
    // 115 has a capacity but is not counted here, so a stub keeps its own browse title.
    return (id >= EntryProgramBase && id < EntryArgumentsBase + maxPrograms) ||
           (id >= EntryCleanupWorkDir && id <= EntryAskForFolder);
}

int IsFlagOn(const char* text) {
    if (text == nullptr) return 0;
    for (; *text != '\0'; ++text) {
        if (*text == '1') return 1;
    }
    return 0;
}

int ReadNumber(const char* text) {
    if (text == nullptr) return 0;
    const char* p = SkipSpaces(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate as a negative value so that INT_MIN is reachable.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 - (*p - '0');
        // value is a long long, so value * 10 cannot overflow before this check, and once below
        // INT_MIN it can only fall further, so the remaining digits are not read.
        if (value < static_cast<long long>(INT_MIN)) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    if (negative) return static_cast<int>(value);
    // "2147483648" negates to one past INT_MAX and saturates here, while "-2147483648" returns
    // INT_MIN exactly above.
    if (-value > static_cast<long long>(INT_MAX)) return INT_MAX;
    return static_cast<int>(-value);
}

char* NextListItem(char** cursor) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    char* p = *cursor;
    while (*p == ',') ++p;
    // The cursor stays on the NUL, so every further call also returns null.
    if (*p == '\0') {
        *cursor = p;
        return nullptr;
    }
    char* item = p;
    while (*p != '\0' && *p != ',') ++p;
    // The comma becomes the item's NUL and the cursor steps past it; at the end of the text the
    // cursor stays on the terminating NUL.
    if (*p == ',') *p++ = '\0';
    *cursor = p;
    return item;
}

// %03d pads to three digits, so number 7 gives folder, base name and ".007".
int FormatSplitPartName(char* name, size_t capacity, const char* folder, const char* baseName, int number) {
    return FormatText(name, capacity, "%s%s.%03d", folder, baseName, number);
}
