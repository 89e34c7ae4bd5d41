// progress_bar_rules.cpp: bytes of a run to a progress bar position.
#include "progress_bar_rules.h"

namespace {

uint64_t AddSaturating(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

void RaiseTo(uint64_t* value, uint64_t floor) {
    if (*value < floor) *value = floor;
}

}  // namespace

uint32_t ProgressBarPosition(uint64_t doneBytes, uint64_t totalBytes, uint32_t range) {
    if (doneBytes >= totalBytes) return range;
    // done * range must fit 32 bits (a 64-bit division would pull a runtime
    // helper into the stub): both are halved together until the total
    // fits, which leaves it more than UINT32_MAX / range / 2 units, so
    // their ratio stays well within one position.
    if (range == 0) return 0;
    const uint64_t fittingTotal = UINT32_MAX / range;
    while (totalBytes > fittingTotal) {
        totalBytes >>= 1;
        doneBytes >>= 1;
    }
    uint32_t position = static_cast<uint32_t>(doneBytes) * range / static_cast<uint32_t>(totalBytes);
    // Halving can make the two equal: the end is only shown once reached.
    return position == range ? range - 1 : position;
}

void TallyBegin(ProgressTally* tally, uint64_t totalBytes) {
    tally->totalBytes = totalBytes;
    tally->doneBytes = 0;
    tally->stageEnd = 0;
    tally->fileEnd = 0;
}

void TallyAdvance(ProgressTally* tally, uint64_t bytes) { tally->doneBytes = AddSaturating(tally->doneBytes, bytes); }

void TallyBeginStage(ProgressTally* tally, uint64_t announcedBytes) {
    tally->stageEnd = AddSaturating(tally->stageEnd, announcedBytes);
}

void TallyEndStage(ProgressTally* tally) { RaiseTo(&tally->doneBytes, tally->stageEnd); }

void TallyBeginFile(ProgressTally* tally, uint64_t announcedBytes) {
    tally->fileEnd = AddSaturating(tally->doneBytes, announcedBytes);
}

void TallyEndFile(ProgressTally* tally) { RaiseTo(&tally->doneBytes, tally->fileEnd); }

void TallyEnd(ProgressTally* tally) { RaiseTo(&tally->doneBytes, tally->totalBytes); }

uint32_t TallyPosition(const ProgressTally* tally, uint32_t range) {
    return ProgressBarPosition(tally->doneBytes, tally->totalBytes, range);
}
