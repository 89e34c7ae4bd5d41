// marker_chain.cpp: the replacement chain that puts a patched copy of the
// package in place of the package itself.
//
// A running executable cannot rewrite its own file. The marker rewrite
// (integrity.cpp) therefore patches a copy, "tmp000.exe" beside the package,
// and starts it with "/copy:" and the package's name; the copy waits for the
// package to end, copies itself over it and starts it with "/delete:" and the
// copy's path; the package waits for the copy to end and deletes it. Each
// step is a separate process, linked to the next only by its command line.
// Each step ends with an exit code that says whether it did its part.
#include <cstring>

#include "exit_codes.h"
#include "front_end.h"
#include "package_state.h"
#include "text_buffer.h"

const char copyOption[] = "/copy:";
const char deleteOption[] = "/delete:";

namespace {

// Long enough for the previous process of the chain to have ended.
const DWORD chainPauseMs = 1000;

}  // namespace

int StartChainStep(const char* path, char* optionText) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(path, optionText, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return 0;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 1;
}

unsigned CopyBackStep(const char* argument) {
    char target[pathChars];
    char deleteLine[pathChars];
    if (!FormatText(target, sizeof target, "%s%s", exeDir, argument)) return ExitBadCommandLine;
    if (!FormatText(deleteLine, sizeof deleteLine, "%s%s", deleteOption, exePath)) return ExitBadCommandLine;
    Sleep(chainPauseMs);
    if (!CopyFileA(exePath, target, FALSE)) return ExitWriteFailed;
    return StartChainStep(target, deleteLine) ? ExitSuccess : ExitProgramNotStarted;
}

unsigned DeleteStep(const char* argument) {
    Sleep(chainPauseMs);
    if (DeleteFileA(argument) || GetLastError() == ERROR_FILE_NOT_FOUND) return ExitSuccess;
    return ExitWriteFailed;
}
