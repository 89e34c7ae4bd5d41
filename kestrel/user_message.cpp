// user_message.cpp: message boxes of a run, silent under "/quiet".
#include "user_message.h"

#include <windows.h>

#include "run_log.h"
#include "run_record.h"

void ShowUserMessage(const char* text, const char* caption) {
    LogLine("message: %s: %s", caption, text);
    if (runSwitches.quiet) return;
    MessageBoxA(nullptr, text, caption, MB_OK);
}
