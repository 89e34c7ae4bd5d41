// startup.cpp: the entry of kestrel.exe.
//
// Reads the package settings from the string table, finds the running file,
// and does exactly one of: nothing (a disabled package), one step of the
// replacement chain ("/copy:", "/delete:"), one marker command ("/crc:on",
// "/crc:off", "/crc:recal"), the switches' help ("/?"), or an extraction run
// under the hidden main window. The process ends with the run's exit code
// (exit_status.h); a disabled package ends with 0, having done nothing.
//
// The chain steps are recognised only at the very start of the command line
// (they are started with no program path in front); every other switch is
// looked for in the whole text after the program's own path (option_scan.h).
#include <cstring>

#include "checksum.h"
#include "command_line.h"
#include "exit_codes.h"
#include "extract_driver.h"
#include "option_scan.h"
#include "front_end.h"
#include "package_entries.h"
#include "package_layout.h"
#include "package_signature.h"
#include "package_state.h"
#include "resource.h"
#include "run_log.h"
#include "run_record.h"
#include "text_buffer.h"
#include "user_message.h"

void LoadEntry(UINT id, char* field, int capacity) {
    field[0] = '\0';
    if (LoadStringA(instanceHandle, id, field, capacity) <= 0) field[0] = '\0';
}

namespace {

// Only the system folder is searched for DLLs that load at run time. Looked
// up by name: older kernel32 versions do not have it.
void RestrictDllSearch() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return;
    FARPROC found = GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (found == nullptr) return;
    SetDefaultDllDirectoriesFn setDirectories;
    memcpy(&setDirectories, &found, sizeof setDirectories);
    setDirectories(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
}

// The switches and exit codes (strings 120 and 121, which a vendor may
// translate), in a box captioned with the package's title.
void ShowHelp() {
    char switches[helpTextChars];
    char codes[helpTextChars];
    char text[2 * helpTextChars + 2];
    if (LoadStringA(instanceHandle, StringHelpSwitches, switches, sizeof switches) <= 0) switches[0] = '\0';
    if (LoadStringA(instanceHandle, StringHelpExitCodes, codes, sizeof codes) <= 0) codes[0] = '\0';
    FormatText(text, sizeof text, "%s\n\n%s", switches, codes);
    MessageBoxA(nullptr, text, mainWindowTitle, MB_OK | MB_ICONINFORMATION);
}

// The package's path and size, the first lines of a run's record.
void LogPackage(const char* commandLine) {
    WIN32_FILE_ATTRIBUTE_DATA facts;
    unsigned long long size = 0;
    if (GetFileAttributesExA(exePath, GetFileExInfoStandard, &facts)) {
        size = (static_cast<unsigned long long>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    }
    LogLine("run: %s", commandLine);
    LogLine("package: %s, %llu bytes", exePath, size);
}

int RunMessageLoop() {
    HACCEL accelerators = LoadAcceleratorsA(instanceHandle, MAKEINTRESOURCEA(ResMenuMain));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (accelerators != nullptr && TranslateAcceleratorA(message.hwnd, accelerators, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

const char signedMarkerText[] =
    "This package is signed. Its integrity marker cannot be changed without breaking the signature: "
    "build and sign the package again instead.";

// One of the three marker commands, when the line holds one; returns only
// when none applies. The rewrite ends the process with 0 once the chain has
// been started; a failed one ends it with its own code.
void RunMarkerCommand(const char* arguments) {
    if (FindOptionCaseless(arguments, "/crc:on")) {
        markerText[markerStatePosition] = '1';
    } else if (FindOptionCaseless(arguments, "/crc:off")) {
        markerText[markerStatePosition] = '0';
    } else if (FindOptionCaseless(arguments, "/crc:recal")) {
        char digits[checksumDigitChars];
        if (!ComputePackageChecksum(digits, nullptr)) {
            LogLine("marker: the checksum cannot be computed");
            ExitProcess(ExitPackageInvalid);
        }
        FormatText(markerText, sizeof markerText, "CRC1,0x%s", digits);
    } else {
        return;
    }
    // The marker of a signed package lies under its signature: a rewrite would
    // void it without a word, so the package declines and says why.
    ImageSigningFields fields;
    uint32_t packageEnd = 0;
    if (FindPackageEnd(&packageEnd, &fields) != PackageEndUnsigned) {
        LogLine("marker: declined, the package is signed");
        ShowUserMessage(signedMarkerText, mainWindowTitle);
        ExitProcess(ExitPackageSigned);
    }
    LogLine("marker: rewriting it as %s", markerText);
    RewriteIntegrityMarker(markerText);
    LogLine("marker: the copy cannot be written; exit code %u", static_cast<unsigned>(ExitWriteFailed));
    ExitProcess(ExitWriteFailed);
}

// The entries in the order 460, 461, 462, 463, 464, 465, 467, 466, 468, 469,
// 470, 471, 115, each into its field with its capacity.
void LoadPackageConfig() {
    PackageConfig& c = packageConfig;
    LoadEntry(EntryCleanupWorkDir, c.cleanupWorkDir, sizeof c.cleanupWorkDir);
    LoadEntry(EntryStubSize, c.stubSize, sizeof c.stubSize);
    LoadEntry(EntryShowProgress, c.showProgress, sizeof c.showProgress);
    LoadEntry(EntryExtractInPlace, c.extractInPlace, sizeof c.extractInPlace);
    LoadEntry(EntryAdditionalCabinets, c.additionalCabinets, sizeof c.additionalCabinets);
    LoadEntry(EntryPartBaseName, c.partBaseName, sizeof c.partBaseName);
    LoadEntry(EntryProgramCount, c.programCount, sizeof c.programCount);
    LoadEntry(EntrySplitPartCount, c.splitPartCount, sizeof c.splitPartCount);
    LoadEntry(EntryPayloadSizeEcho, c.payloadSizeEcho, sizeof c.payloadSizeEcho);
    LoadEntry(EntryPayloadSize, c.payloadSize, sizeof c.payloadSize);
    LoadEntry(EntryOptionalCabinets, c.optionalCabinets, sizeof c.optionalCabinets);
    LoadEntry(EntryAskForFolder, c.askForFolder, sizeof c.askForFolder);
    LoadEntry(EntryBrowseTitle, c.browseTitle, sizeof c.browseTitle);
}

// Fills exePath (the module path as the system reports it), and exeName and
// exeDir from its full path form; a module path that may have been cut
// leaves all three empty.
void FindOwnPaths() {
    exePath[0] = exeName[0] = exeDir[0] = '\0';
    // A module path that fills the whole buffer may have been cut: refused,
    // so that no path is formed from it.
    DWORD length = GetModuleFileNameA(nullptr, exePath, pathChars);
    if (length == 0 || length >= static_cast<DWORD>(pathChars)) {
        exePath[0] = '\0';
        return;
    }
    char fullPath[pathChars];
    char* namePart = nullptr;
    length = GetFullPathNameA(exePath, pathChars, fullPath, &namePart);
    if (length == 0 || length >= static_cast<DWORD>(pathChars)) return;
    char* slash = strrchr(fullPath, '\\');
    if (slash == nullptr) return;
    CopyText(exeName, sizeof exeName, slash + 1);
    slash[1] = '\0';
    CopyText(exeDir, sizeof exeDir, fullPath);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    instanceHandle = instance;
    LoadEntry(StringWindowTitle, mainWindowTitle, sizeof mainWindowTitle);
    LoadEntry(StringWindowTitle, mainWindowClass, sizeof mainWindowClass);
    LoadPackageConfig();
    FindOwnPaths();
    if (ReadNumber(packageConfig.stubSize) <= 0) return ExitSuccess;
    if (exePath[0] == '\0' || exeDir[0] == '\0') return ExitPackageInvalid;

    const char* line = GetCommandLineA();
    if (const char* argument = ChainStepArgument(line, copyOption)) return CopyBackStep(argument);
    if (const char* argument = ChainStepArgument(line, deleteOption)) return DeleteStep(argument);

    const char* arguments = ArgumentsAfterProgramPath(line);
    ReadRunSwitches(arguments, &runSwitches);
    if (runSwitches.help) {
        ShowHelp();
        return ExitSuccess;
    }
    if (runSwitches.logPath[0] != '\0') OpenRunLog(runSwitches.logPath);
    LogPackage(line);
    if (runSwitches.badValue) {
        LogLine("exit code: %u (a switch without its value)", static_cast<unsigned>(ExitBadCommandLine));
        return ExitBadCommandLine;
    }
    if (FindOptionCaseless(arguments, "/decom")) {
        CopyText(packageConfig.showProgress, sizeof packageConfig.showProgress, "0");
        CopyText(packageConfig.cleanupWorkDir, sizeof packageConfig.cleanupWorkDir, "0");
        CopyText(packageConfig.extractInPlace, sizeof packageConfig.extractInPlace, "1");
    }
    if (FindOptionCaseless(arguments, "/hidemsg") || runSwitches.quiet) {
        CopyText(packageConfig.showProgress, sizeof packageConfig.showProgress, "0");
    }
    if (runSwitches.fileChoice == FileChoiceReplace) replaceChoice = ReplaceAll;
    if (runSwitches.fileChoice == FileChoiceKeep) replaceChoice = SkipAll;
    if (!ReadIntegrityMarker(markerText)) {
        LogLine("integrity: the marker cannot be read; exit code %u", static_cast<unsigned>(ExitPackageInvalid));
        return ExitPackageInvalid;
    }
    RunMarkerCommand(arguments);

    RegisterMainWindowClass(instance);
    if (CreateMainWindow(instance)) {
        RunMessageLoop();
    } else {
        NoteRunEnd(ExitExtractFailed);
    }
    LogLine("exit code: %u", RunExitCode());
    return static_cast<int>(RunExitCode());
}
