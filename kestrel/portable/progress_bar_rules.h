// progress_bar_rules.h: how far a run has come, as a progress bar position.
//
// A run is measured in bytes: those that the integrity check reads (when the
// check is on), then those of every file written from the cabinets. The
// total is announced once, before the run's first byte; each stage (the
// check, one cabinet) and each file also announce their own bytes when they
// begin. What is counted never decreases, and a stage or a file that ends
// early (a skipped file, a cabinet that fails) is counted as done in full at
// its end, so the bar moves on to where the next one begins. A stage that
// turns out larger than announced only pushes the count towards the total:
// the position holds at the end of the range, never past it.
//
// Byte counts are 64-bit and are scaled down to the control's range before
// any product is formed, so totals far beyond 4 GB cannot overflow.
#pragma once

#include <cstdint>

// The bar's range is 0 to this; it fits the control's 16-bit range message.
const uint32_t progressBarRange = 10000;

struct ProgressTally {
    uint64_t totalBytes;  // announced for the whole run
    uint64_t doneBytes;   // counted so far; only ever grows
    uint64_t stageEnd;    // where the current stage's announced bytes end
    uint64_t fileEnd;     // where the current file's announced bytes end
};

// Position of doneBytes out of totalBytes on a bar of 0..range: 0 for
// nothing done, range once doneBytes reaches totalBytes (also when the total
// is 0: an empty run is complete) and never before. Never more than range.
uint32_t ProgressBarPosition(uint64_t doneBytes, uint64_t totalBytes, uint32_t range);

// A fresh tally for a run of totalBytes.
void TallyBegin(ProgressTally* tally, uint64_t totalBytes);
// bytes more are done (saturating, never wraps).
void TallyAdvance(ProgressTally* tally, uint64_t bytes);
// A stage of announcedBytes begins where the previous stage's announcement
// ended (not where the count stands, so an overrun is not carried on).
void TallyBeginStage(ProgressTally* tally, uint64_t announcedBytes);
// The stage is over: the count reaches at least the stage's announced end.
void TallyEndStage(ProgressTally* tally);
// A file of announcedBytes begins at the current count.
void TallyBeginFile(ProgressTally* tally, uint64_t announcedBytes);
// The file is over, written or skipped: the count reaches at least its end.
void TallyEndFile(ProgressTally* tally);
// The whole run is over.
void TallyEnd(ProgressTally* tally);
// ProgressBarPosition of the tally.
uint32_t TallyPosition(const ProgressTally* tally, uint32_t range);
