// startup.cpp: the entry of kestrel.exe.
//
// Reads the package settings from the string table, finds the running file,
// and does exactly one of: nothing (a disabled package or an unreadable
// marker), one step of the replacement chain ("/copy:", "/delete:"), one
// marker command ("/crc:on", "/crc:off", "/crc:recal"), or an extraction run
// under the hidden main window. The exit code is 0 on every path.
//
// The command line is copied into a buffer of pathChars characters. A longer
// line is cut for the option tests; the two chain steps, whose argument is a
// path, refuse a cut line (a cut path could name another file) and end
// without copying, deleting or starting anything.
#include <cstring>

#include "checksum.h"
#include "command_line.h"
#include "exit_codes.h"
#include "front_end.h"
#include "package_entries.h"
#include "package_layout.h"
#include "package_signature.h"
#include "package_state.h"
#include "resource.h"
#include "text_buffer.h"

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
// when none applies or the rewrite failed.
void RunMarkerCommand(const char* line) {
    if (HasOption(line, "/crc:on")) {
        markerText[markerStatePosition] = '1';
    } else if (HasOption(line, "/crc:off")) {
        markerText[markerStatePosition] = '0';
    } else if (HasOption(line, "/crc:recal")) {
        char digits[checksumDigitChars];
        if (!ComputePackageChecksum(digits, nullptr)) ExitProcess(0);
        FormatText(markerText, sizeof markerText, "CRC1,0x%s", digits);
    } else {
        return;
    }
    // The marker of a signed package lies under its signature: a rewrite would
    // void it without a word, so the package declines and says why.
    ImageSigningFields fields;
    uint32_t packageEnd = 0;
    if (FindPackageEnd(&packageEnd, &fields) != PackageEndUnsigned) {
        MessageBoxA(nullptr, signedMarkerText, mainWindowTitle, MB_OK | MB_ICONERROR);
        ExitProcess(ExitPackageSigned);
    }
    RewriteIntegrityMarker(markerText);
    ExitProcess(0);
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
    if (ReadNumber(packageConfig.stubSize) <= 0) return 0;
    if (exePath[0] == '\0' || exeDir[0] == '\0') return 0;

    char line[pathChars];
    int lineWhole = CopyText(line, sizeof line, GetCommandLineA());

    if (const char* argument = OptionArgument(line, copyOption)) {
        if (lineWhole) CopyBackStep(argument);
        return 0;
    }
    if (const char* argument = OptionArgument(line, deleteOption)) {
        if (lineWhole) DeleteStep(argument);
        return 0;
    }

    LowerCaseAscii(line);
    if (HasOption(line, "/decom")) {
        CopyText(packageConfig.showProgress, sizeof packageConfig.showProgress, "0");
        CopyText(packageConfig.cleanupWorkDir, sizeof packageConfig.cleanupWorkDir, "0");
        CopyText(packageConfig.extractInPlace, sizeof packageConfig.extractInPlace, "1");
    }
    if (HasOption(line, "/hidemsg")) {
        CopyText(packageConfig.showProgress, sizeof packageConfig.showProgress, "0");
    }
    if (!ReadIntegrityMarker(markerText)) return 0;
    RunMarkerCommand(line);

    RegisterMainWindowClass(instance);
    if (!CreateMainWindow(instance)) return 0;
    return RunMessageLoop();
}
