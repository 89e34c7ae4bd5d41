// run_progress.cpp: the tally of the run's bytes, offered to the progress
// bar at most once per offerIntervalMs.
#include "run_progress.h"

#include <cstdio>

#include "auto_close.h"
#include "cabinet_file_bytes.h"
#include "package_state.h"
#include "progress_bar.h"
#include "progress_bar_rules.h"
#include "text_buffer.h"

namespace {

// At most 25 offers a second: smooth to the eye, nothing to the run.
const DWORD offerIntervalMs = 40;

// All of it is the worker's alone.
bool tallyKept;
HWND barWindow;
ProgressTally tally;
uint32_t offeredPosition;
DWORD lastOfferTick;

void OfferNow() {
    lastOfferTick = GetTickCount();
    uint32_t position = TallyPosition(&tally, progressBarRange);
    if (position == offeredPosition) return;
    offeredPosition = position;
    OfferProgressPosition(barWindow, position);
}

void OfferWhenDue() {
    if (GetTickCount() - lastOfferTick >= offerIntervalMs) OfferNow();
}

uint64_t FileBytes(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

struct StreamAt {
    FILE* stream;
    uint32_t base;
};

uint32_t ReadStreamAt(void* context, uint32_t offset, void* buffer, uint32_t count) {
    StreamAt* at = static_cast<StreamAt*>(context);
    uint32_t position = at->base + offset;
    if (position < at->base || position > 0x7fffffffu) return 0;  // beyond a stream position
    if (fseek(at->stream, static_cast<long>(position), SEEK_SET) != 0) return 0;
    return static_cast<uint32_t>(fread(buffer, 1, count, at->stream));
}

// The announced file bytes of the cabinet that begins at base in the file at
// path, or fallback when they cannot be read.
uint64_t AnnouncedFileBytes(const char* path, uint32_t base, uint64_t fallback) {
    AutoCloseFile file(fopen(path, "rb"));
    if (file.Get() == nullptr) return fallback;
    StreamAt at = {file.Get(), base};
    uint64_t fileBytes = 0;
    return ReadCabinetFileBytes(ReadStreamAt, &at, &fileBytes) ? fileBytes : fallback;
}

// The announced file bytes of the cabinets of a list, read from a copy: the
// worker cuts up the list itself later.
uint64_t ListedCabinetBytes(const char* list) {
    char items[pathChars];
    CopyText(items, sizeof items, list);
    char* cursor = items;
    uint64_t total = 0;
    while (char* item = NextListItem(&cursor)) {
        char path[pathChars];
        if (FormatText(path, sizeof path, "%s%s", exeDir, item)) total += AnnouncedFileBytes(path, 0, 0);
    }
    return total;
}

}  // namespace

void ProgressPlanRun(HWND window) {
    if (!RunShowsProgressDialog()) return;
    tallyKept = true;
    barWindow = window;

    uint64_t packageBytes = FileBytes(exePath);
    uint64_t partBytes = 0;
    int partCount = ReadNumber(packageConfig.splitPartCount);
    for (int part = 1; part <= partCount; ++part) {
        char partPath[pathChars];
        if (FormatSplitPartName(partPath, sizeof partPath, exeDir, packageConfig.partBaseName, part)) {
            partBytes += FileBytes(partPath);
        }
    }
    uint64_t checkBytes = 0;
    uint64_t workCabinetBytes = 0;
    uint32_t payloadOffset = 0;
    // The check and the payload see the size that the directory reports in
    // 32 bits, as the checksum does.
    if (LocatePayload(static_cast<DWORD>(packageBytes), ReadNumber(packageConfig.payloadSize), &payloadOffset)) {
        uint64_t payloadBytes = static_cast<DWORD>(packageBytes) - payloadOffset;
        if (!MarkerTurnsCheckOff(markerText)) {
            int stubNumber = ReadNumber(packageConfig.stubSize);
            uint64_t stubBytes = stubNumber > 0 ? static_cast<uint64_t>(stubNumber) : 0;
            if (stubBytes > packageBytes) stubBytes = packageBytes;
            checkBytes = stubBytes + payloadBytes + partBytes;
        }
        // A file list that runs on into the split parts is not read here;
        // the cabinet's size stands in for it.
        workCabinetBytes = AnnouncedFileBytes(exePath, payloadOffset, payloadBytes + partBytes);
    }
    uint64_t furtherBytes =
        ListedCabinetBytes(packageConfig.additionalCabinets) + ListedCabinetBytes(packageConfig.optionalCabinets);

    TallyBegin(&tally, checkBytes + workCabinetBytes + furtherBytes);
    TallyBeginStage(&tally, checkBytes);
}

void ProgressCheckDone() {
    if (!tallyKept) return;
    TallyEndStage(&tally);
    OfferNow();
}

void ProgressBeginCabinet(const char* cabinetFilePath) {
    if (!tallyKept) return;
    TallyBeginStage(&tally, AnnouncedFileBytes(cabinetFilePath, 0, 0));
}

void ProgressEndCabinet() {
    if (!tallyKept) return;
    TallyEndStage(&tally);
    OfferNow();
}

void ProgressBeginFile(uint32_t announcedBytes) {
    if (tallyKept) TallyBeginFile(&tally, announcedBytes);
}

void ProgressEndFile() {
    if (!tallyKept) return;
    TallyEndFile(&tally);
    OfferWhenDue();
}

void ProgressAdvance(uint32_t bytes) {
    if (!tallyKept) return;
    TallyAdvance(&tally, bytes);
    OfferWhenDue();
}

void ProgressFinish() {
    if (!tallyKept) return;
    TallyEnd(&tally);
    offeredPosition = progressBarRange;
    ShowProgressPositionNow(barWindow, progressBarRange);
}
