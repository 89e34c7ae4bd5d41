// run_log.cpp: appending the record of a run.
#include "run_log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const size_t logLineChars = 1024;

// Written by the worker and, after it has ended, by the UI thread.
HANDLE logFile = INVALID_HANDLE_VALUE;

}  // namespace

int OpenRunLog(const char* path) {
    // FILE_APPEND_DATA alone: every write goes to the end of the file, even
    // when another process appends to it as well.
    logFile = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    return logFile != INVALID_HANDLE_VALUE;
}

void LogLine(const char* format, ...) {
    if (logFile == INVALID_HANDLE_VALUE) return;
    char line[logLineChars];
    SYSTEMTIME now;
    GetLocalTime(&now);
    int used = _snprintf(line, sizeof line, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth, now.wDay,
                         now.wHour, now.wMinute, now.wSecond);
    if (used < 0) used = 0;
    va_list args;
    va_start(args, format);
    int written = _vsnprintf(line + used, sizeof line - used - 2, format, args);
    va_end(args);
    // A cut line is kept as far as it goes.
    size_t length = written < 0 || static_cast<size_t>(written) >= sizeof line - used - 2
                        ? sizeof line - 3
                        : static_cast<size_t>(used + written);
    line[length] = '\r';
    line[length + 1] = '\n';
    DWORD done = 0;
    WriteFile(logFile, line, static_cast<DWORD>(length + 2), &done, nullptr);
}
