// run_progress.h: the worker's tally of how far the run has come.
//
// The whole run is one bar: the bytes that the integrity check reads (when
// the check is on), then the bytes of every file written from the work
// cabinet and the further cabinets. All totals are announced before the
// check begins: the check's from the sizes of the package file and its
// split parts, the work cabinet's from the file list at the head of the
// payload, and each further cabinet's from the file list of its file beside
// the package (a missing one announces nothing). When a cabinet's extraction
// begins its file list is read again and starts its stage.
//
// Every function returns at once in a run without the progress dialog
// (RunShowsProgressDialog), which keeps no tally at all.
#pragma once

#include <windows.h>

#include <cstdint>

// Worker, first thing of the run: reads the totals and begins the check's
// stage. window is the worker's window, the progress dialog.
void ProgressPlanRun(HWND window);
// The check is over (or was off).
void ProgressCheckDone();
// A cabinet's extraction begins and ends.
void ProgressBeginCabinet(const char* cabinetFilePath);
void ProgressEndCabinet();
// A file of announcedBytes is opened; it is over (written or skipped).
void ProgressBeginFile(uint32_t announcedBytes);
void ProgressEndFile();
// bytes more were read by the check or written to a file.
void ProgressAdvance(uint32_t bytes);
// The run's work is done: the bar reaches its end before the window hides.
void ProgressFinish();
