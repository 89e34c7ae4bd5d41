// launcher.cpp: starting the configured programs after the extraction.
//
// Program n (counted from 1) is the file named by string-table entry
// 200 + n - 1 in the work folder, with entry 300 + n - 1 as its argument
// text, which "/n:" on the package's command line replaces and whose tokens
// are resolved (tokens.h). An ".exe" is started
// directly; any other file through its file association. Unless told
// "<nowait>", the launcher waits for each program to end and then deletes
// its file, trying for at most deleteAttempts seconds before it goes on.
// A waited program runs in a job object of its own, and the wait lasts until
// every process of the job has ended (job_wait.h); its own exit code is
// noted for the run's exit code. "/N:" is looked for only after the
// package's own path (option_scan.h).
// Only a file that the run extracted is deleted: a program entry that
// leaves the work folder ("..\x.exe") is started as configured and never
// deleted (IsProgramEntryInsidePayload).
//
// Texts that do not fit their buffers are refused, not cut: a program whose
// path, argument text or command line would not fit is not started and is
// reported as a failed launch.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "association_command.h"
#include "auto_close.h"
#include "command_line.h"
#include "front_end.h"
#include "job_wait.h"
#include "launcher.h"
#include "package_entries.h"
#include "option_scan.h"
#include "package_state.h"
#include "run_log.h"
#include "run_record.h"
#include "safe_name.h"
#include "text_buffer.h"
#include "tokens.h"
#include "user_message.h"

namespace {

const DWORD pollMs = 1000;
// After a program has ended, its file's deletion is tried this many times,
// pollMs apart; a file that stays (read-only, locked) does not hold up the
// next program.
const int deleteAttempts = 10;

int FileExistsTest(const char* path, void*) { return FileExists(path); }

void ReportLaunchFailure(const char* programPath) {
    char message[pathChars];
    FormatText(message, sizeof message, "Error in launching %s", programPath);
    NoteProgramNotStarted();
    char caption[windowTextChars];
    LoadEntry(StringLaunchErrorCaption, caption, sizeof caption);
    ShowUserMessage(message, caption[0] != '\0' ? caption : "Error");
}

// Waits until the program and its job have ended, then deletes its file
// unless it lies outside the work folder (deletable 0).
void WaitAndDelete(HANDLE process, const ProgramJob* job, const char* programPath, int deletable) {
    DWORD code = WaitForProgramAndJob(job, process);
    LogLine("program ended: %s, exit code %lu", programPath, static_cast<unsigned long>(code));
    NoteProgramExit(code);
    if (!deletable) return;
    for (int attempt = 1; attempt <= deleteAttempts; ++attempt) {
        if (DeleteFileA(programPath) || GetLastError() == ERROR_FILE_NOT_FOUND) return;
        if (attempt < deleteAttempts) Sleep(pollMs);
    }
}

// Reads the default (unnamed) value of HKEY_LOCAL_MACHINE\keyPath, of any
// type, into buffer (associationTextChars). The buffer is emptied first, so
// any failure, and a value that does not fit, leave it empty. Returns 1 when
// the value read is not empty.
int ReadMachineKeyDefault(const char* keyPath, char* buffer) {
    buffer[0] = '\0';
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    // One byte is kept back for a NUL: a value stored without its own (or a
    // binary one) is terminated here.
    DWORD size = associationTextChars - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || size > associationTextChars - 1) {
        buffer[0] = '\0';
        return 0;
    }
    buffer[size] = '\0';
    return buffer[0] != '\0';
}

// Builds into commandLine (associationTextChars) the command that opens
// file, the program path, through the association registered for its
// extension, with arguments after the document. Falls back to the shell's
// lookup of the executable. commandLine is empty when neither gives a
// complete command: a template whose program or placeholder was not found is
// never handed to the system to guess at.
void BuildAssociationCommand(const char* file, char* commandLine, const char* arguments) {
    commandLine[0] = '\0';
    char keyPath[associationTextChars];
    char className[associationTextChars];
    char verb[associationTextChars];
    char windowsDir[associationTextChars];
    bool found = FormatText(keyPath, sizeof keyPath, "SOFTWARE\\Classes\\%s", PathExtension(file)) &&
                 ReadMachineKeyDefault(keyPath, className) &&
                 FormatText(keyPath, sizeof keyPath, "SOFTWARE\\Classes\\%s\\shell", className) &&
                 ReadMachineKeyDefault(keyPath, verb) && AppendText(keyPath, sizeof keyPath, "\\") &&
                 AppendText(keyPath, sizeof keyPath, verb) && AppendText(keyPath, sizeof keyPath, "\\command") &&
                 ReadMachineKeyDefault(keyPath, commandLine);
    if (found) {
        QuotesToBlanks(commandLine);
        UINT length = GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
        if (length == 0 || length >= sizeof windowsDir) windowsDir[0] = '\0';
        if (ExpandSystemRoot(commandLine, associationTextChars, windowsDir)) {
            size_t programLength = FindProgramPart(commandLine, FileExistsTest, nullptr);
            const char* placeholder = programLength > 0 ? FindPlaceholder(commandLine, programLength - 1) : nullptr;
            char composed[associationTextChars];
            if (placeholder != nullptr && ComposeAssociationCommand(composed, sizeof composed, commandLine,
                                                                    programLength, placeholder, file, arguments)) {
                CopyText(commandLine, associationTextChars, composed);
                return;
            }
        }
    }
    // The shell's own lookup of the program for this document.
    commandLine[0] = '\0';
    char result[associationTextChars];
    memset(result, 0, sizeof result);
    HINSTANCE lookup = FindExecutableA(file, nullptr, result);
    if (reinterpret_cast<INT_PTR>(lookup) <= 32) return;
    ComposeExecutableCommand(commandLine, associationTextChars, result, sizeof result, file, arguments);
}

// Starts program number n; returns its process, or null when it could not
// be started. *nowait tells whether it is to be waited for, *insideWorkDir
// whether its file lies in the work folder; a waited
// program is started suspended and put into job before it runs.
HANDLE StartProgram(int n, const char* commandLine, char* programPath, int* nowait, ProgramJob* job,
                    int* insideWorkDir) {
    *nowait = 0;
    char fileName[pathChars];
    char arguments[pathChars];
    // Programs are counted from 1 here and from 0 in the entry ids.
    LoadEntry(EntryProgramBase + n - 1, fileName, sizeof fileName);
    LoadEntry(EntryArgumentsBase + n - 1, arguments, sizeof arguments);
    *insideWorkDir = IsProgramEntryInsidePayload(fileName);
    int fits = FormatText(programPath, pathChars, "%s%s", workDir, fileName);
    fits = fits && ApplyArgumentOverride(commandLine, n, arguments, sizeof arguments) != TextRefused;
    fits = fits && ResolveArgumentTokens(arguments, sizeof arguments, exeDir, workDir, nowait);
    // The extension is lower-cased in place: the message and the deletion
    // see it so too.
    LowerCaseAscii(PathExtension(programPath));
    if (!fits) return nullptr;

    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof process);
    BOOL started;
    const DWORD flags = *nowait ? 0 : CREATE_SUSPENDED;
    char associated[associationTextChars];
    const char* startedLine = arguments;
    if (strcmp(PathExtension(programPath), ".exe") == 0) {
        started = CreateProcessA(programPath, arguments, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup,
                                 &process);
    } else {
        BuildAssociationCommand(programPath, associated, arguments);
        startedLine = associated;
        started = associated[0] != '\0' && CreateProcessA(nullptr, associated, nullptr, nullptr, FALSE, flags, nullptr,
                                                          nullptr, &startup, &process);
    }
    if (!started || process.hProcess == nullptr) return nullptr;
    LogLine("program started: %s, command line: %s%s", programPath, startedLine, *nowait ? " (not waited for)" : "");
    if (!*nowait) AdoptSuspendedProcess(job, process.hProcess, process.hThread);
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

int FileExists(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void RunConfiguredPrograms() {
    int programCount = ReadNumber(packageConfig.programCount);
    if (programCount <= 0) return;
    // The overrides are looked for in the whole line after the package's
    // own path: a cut copy could cut an argument text.
    const char* commandLine = ArgumentsAfterProgramPath(GetCommandLineA());
    for (int n = 1; n <= programCount; ++n) {
        char programPath[pathChars];
        int nowait = 0;
        ProgramJob job = {nullptr, nullptr};
        int insideWorkDir = 0;
        HANDLE process = StartProgram(n, commandLine, programPath, &nowait, &job, &insideWorkDir);
        if (process == nullptr) {
            LogLine("program not started: %s", programPath);
            ReportLaunchFailure(programPath);
            continue;
        }
        AutoCloseHandle processOwner(process);
        if (!nowait) WaitAndDelete(process, &job, programPath, insideWorkDir);
        CloseProgramJob(&job);
    }
}
