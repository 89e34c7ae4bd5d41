// progress_bar.h: the progress dialog's bar, fed from the worker without a
// round trip to the UI thread for every block.
//
// The worker offers a position and posts one message; while that message is
// on its way, later offers only replace the position it will fetch, so the
// bar always shows the latest one and the queue never fills. The dialog
// never moves the bar backwards. Only the final position, before the dialog
// hides, is a synchronous call.
#pragma once

#include <windows.h>

#include <cstdint>

// Posted to the progress dialog when an offered position waits to be shown.
const UINT progressOfferedMessage = WM_APP + 2;

// Whether this run shows the progress dialog. A run without it creates no
// bar and keeps no tally of its bytes: every other function of the bar and
// of the run's progress is then never called or returns at once.
bool RunShowsProgressDialog();

// UI side. Registers the bar's window class; before the dialog is created.
void InitProgressBarClass();
// WM_INITDIALOG: the bar's range, from 0 to progressBarRange.
void SetUpProgressBar(HWND dialog);
// On progressOfferedMessage: moves the bar to the offered position.
void ShowOfferedProgress(HWND dialog);

// Worker side: hands position to the dialog, posting unless a post is
// pending; ...Now waits until the dialog has shown it.
void OfferProgressPosition(HWND window, uint32_t position);
void ShowProgressPositionNow(HWND window, uint32_t position);
