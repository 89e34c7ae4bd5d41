// progress_bar.cpp: the bar of the progress dialog and the hand-over of its
// position from the worker.
#include "progress_bar.h"

#include <commctrl.h>

#include "package_state.h"
#include "progress_bar_rules.h"
#include "resource.h"

namespace {

// Written by the worker at any time, read by the UI thread; a position is
// one aligned 32-bit value, so it is read whole.
volatile LONG offeredPosition;
volatile LONG offerPending;
// The bar's position as the UI thread last set it.
uint32_t shownPosition;

}  // namespace

bool RunShowsProgressDialog() { return IsFlagOn(packageConfig.showProgress) != 0; }

void InitProgressBarClass() {
    INITCOMMONCONTROLSEX classes;
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&classes);
}

void SetUpProgressBar(HWND dialog) {
    shownPosition = 0;
    SendDlgItemMessageA(dialog, ItemProgress, PBM_SETRANGE32, 0, progressBarRange);
}

void ShowOfferedProgress(HWND dialog) {
    InterlockedExchange(&offerPending, 0);
    uint32_t position = static_cast<uint32_t>(offeredPosition);
    // A message overtaken by a later one brings nothing new.
    if (position <= shownPosition) return;
    shownPosition = position;
    SendDlgItemMessageA(dialog, ItemProgress, PBM_SETPOS, position, 0);
}

void OfferProgressPosition(HWND window, uint32_t position) {
    InterlockedExchange(&offeredPosition, static_cast<LONG>(position));
    if (InterlockedCompareExchange(&offerPending, 1, 0) != 0) return;
    if (!PostMessageA(window, progressOfferedMessage, 0, 0)) InterlockedExchange(&offerPending, 0);
}

void ShowProgressPositionNow(HWND window, uint32_t position) {
    InterlockedExchange(&offeredPosition, static_cast<LONG>(position));
    SendMessageA(window, progressOfferedMessage, 0, 0);
}
