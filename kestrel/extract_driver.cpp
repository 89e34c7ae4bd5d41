// extract_driver.cpp: one cabinet file into the target folder.
//
// ExtractCabinetFile runs the decoder with the C runtime's descriptor calls
// and HandleCabinetNotice, which shows each file name, makes its folders,
// asks before an existing file is replaced, and stamps each finished file
// with its DOS date and time (read as local time) and attributes.
//
// Names come from the cabinet and are untrusted. A name that could leave the
// target folder, name a device or hold a character no Windows name may hold
// (IsSafeCabinetName) is refused before anything is created for it, and so
// is a name whose way passes a link already in the folder (path_guard.h):
// a package that carries such a name is broken or hostile, so the refusal
// ends the extraction as a failure, and the worker ends the run through its
// error path without starting any program. A path that does not fit its
// buffer is refused the same way, never cut.
//
// Files are created new and never opened over what is there. An existing
// file that the user chose to replace is replaced by renaming the finished
// new file (written under a fresh name beside it) over its folder entry:
// that replaces the entry itself, never what a link points to, and keeps the
// old file until the new one is whole. A file that the user chose to skip is
// not a failure.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "auto_close.h"
#include "extract_driver.h"
#include "file_record.h"
#include "front_end.h"
#include "path_guard.h"
#include "resource.h"
#include "run_record.h"
#include "run_progress.h"
#include "safe_name.h"
#include "text_buffer.h"
#include "work_folder_rules.h"

// The decoder's open flags are the C runtime's own values, so they pass
// through unchanged.
static_assert(CabOpenReadOnly == _O_RDONLY && CabOpenWriteOnly == _O_WRONLY && CabOpenReadWrite == _O_RDWR,
              "access flags");
static_assert(CabOpenAppend == _O_APPEND && CabOpenCreate == _O_CREAT && CabOpenTruncate == _O_TRUNC &&
                  CabOpenExclusive == _O_EXCL,
              "creation flags");
static_assert(CabOpenSequential == _O_SEQUENTIAL && CabOpenTemporary == _O_TEMPORARY, "hint flags");
static_assert(CabOpenText == _O_TEXT && CabOpenBinary == _O_BINARY, "translation flags");
static_assert(CabModeRead == _S_IREAD && CabModeWrite == _S_IWRITE, "permission modes");

HWND progressWindow;
char targetDir[pathChars];
int replaceChoice;
char promptText[pathChars];

namespace {

// The cabinet is only probed through this descriptor.
const int32_t probeOpenFlags = CabOpenReadOnly | CabOpenBinary | CabOpenSequential;  // 0x8020
// The descriptor of an output file, made from the handle of its creation.
const int outputDescriptorFlags = _O_WRONLY | _O_BINARY;
// Read-only, hidden, system and archive; every other stored bit is dropped.
const DWORD keptAttributes = 0x27;
// The new file that replaces an existing one is written under a fresh name
// in the same folder first: "~kst" and three digits, ".tmp".
const char replacementStem[] = "~kst";
const char replacementExtension[] = ".tmp";

// The output file between its open and close notices: where it belongs and
// where it is being written (the same path unless it replaces a file).
struct PendingOutput {
    int active;
    int replacing;
    char targetPath[pathChars];
    char writePath[pathChars];
};

PendingOutput pendingOutput;
// The path that ended the last failed extraction; empty when none did.
char failedFile[pathChars];

// Ends the extraction because of the file at path (refused or failed).
int32_t FailOutput(const char* path) {
    CopyText(failedFile, sizeof failedFile, path);  // cut: it is only shown
    return -1;
}

// A quiet run shows no prompt: the switches have answered the first one,
// and after the second the open is tried as after its "OK".
void ShowPrompt(int dialogId, const char* path) {
    if (runSwitches.quiet) return;
    CopyText(promptText, sizeof promptText, path);
    DialogBoxParamA(instanceHandle, MAKEINTRESOURCEA(dialogId), progressWindow, FilePromptProc, 0);
}

// The folder part of path, up to and including its last backslash.
int FolderOf(const char* path, char* folder, size_t folderChars) {
    const char* slash = strrchr(path, '\\');
    if (slash == nullptr) return 0;
    size_t chars = static_cast<size_t>(slash - path) + 1;
    if (chars >= folderChars) return 0;
    memcpy(folder, path, chars);
    folder[chars] = '\0';
    return 1;
}

// A descriptor for a handle just created; -1 (the handle closed) on failure.
int32_t DescriptorOf(HANDLE file) {
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), outputDescriptorFlags);
    if (descriptor == -1) CloseHandle(file);
    return descriptor;
}

// Creates the output for targetPath: the file itself when the name is free,
// or a fresh file beside it that will replace it (replacing).
int32_t CreateOutput(const char* targetPath, int replacing) {
    PendingOutput& pending = pendingOutput;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (replacing) {
        char folder[pathChars];
        if (FolderOf(targetPath, folder, sizeof folder)) {
            file = CreateFreshFile(folder, "~kst000.tmp", replacementStem, replacementExtension, GENERIC_WRITE,
                                   FILE_SHARE_READ, pending.writePath, sizeof pending.writePath);
        }
    } else {
        CopyText(pending.writePath, sizeof pending.writePath, targetPath);
        file = CreateNewFile(targetPath, GENERIC_WRITE, FILE_SHARE_READ);
    }
    if (file == INVALID_HANDLE_VALUE) return FailOutput(targetPath);
    int32_t descriptor = DescriptorOf(file);
    if (descriptor == -1) {
        DeleteFileA(pending.writePath);  // made just now by this run
        return FailOutput(targetPath);
    }
    pending.active = 1;
    pending.replacing = replacing;
    CopyText(pending.targetPath, sizeof pending.targetPath, targetPath);
    return descriptor;
}

int32_t OpenOutput(CabNotice* notice) {
    const char* name = notice->text1;
    char targetPath[pathChars];
    int fits = FormatText(targetPath, sizeof targetPath, "%s%s", targetDir, name);
    if (!fits || !IsSafeCabinetName(name)) return FailOutput(targetPath);
    SetDlgItemTextA(progressWindow, ItemStatus, name);
    if (CreateFoldersBeneath(targetDir, name) != PathFolder) return FailOutput(targetPath);
    PathState state = InspectPath(targetPath);
    if (state == PathFree) return CreateOutput(targetPath, 0);
    // A link is never replaced, written through or offered for replacing.
    if (state == PathLink || state == PathUnknown) return FailOutput(targetPath);
    if (replaceChoice == SkipAll) return 0;
    if (replaceChoice != ReplaceAll) {
        ShowPrompt(ResDialogReplace, targetPath);
        if (StopRequested()) return -1;
        if (replaceChoice == SkipOne || replaceChoice == SkipAll) return 0;
    }
    // The prompt took its time: look again.
    state = InspectPath(targetPath);
    if (state == PathFree) return CreateOutput(targetPath, 0);
    if (state != PathFile) {
        // A folder (or, by now, a link) cannot be replaced by a file.
        if (state == PathFolder) ShowPrompt(ResDialogDeleteError, targetPath);
        return FailOutput(targetPath);
    }
    return CreateOutput(targetPath, 1);
}

// Sets creation and last-write time from the stored DOS date and time,
// taken as local time, through the output's own handle; failures leave the
// times as they are.
void StampFileTime(HANDLE file, WORD dosDate, WORD dosTime) {
    FILETIME local;
    FILETIME utc;
    if (DosDateTimeToFileTime(dosDate, dosTime, &local) && LocalFileTimeToFileTime(&local, &utc)) {
        SetFileTime(file, &utc, nullptr, &utc);
    }
}

int32_t CloseOutput(CabNotice* notice) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(notice->handle));
    if (file != INVALID_HANDLE_VALUE) StampFileTime(file, notice->date, notice->time);
    _close(notice->handle);
    ProgressEndFile();
    PendingOutput& pending = pendingOutput;
    if (!pending.active) return 1;
    pending.active = 0;
    if (pending.replacing && !MoveFileExA(pending.writePath, pending.targetPath, MOVEFILE_REPLACE_EXISTING)) {
        // The old file stays (read-only, in use): the new one goes.
        DeleteFileA(pending.writePath);
        ShowPrompt(ResDialogDeleteError, pending.targetPath);
        FailOutput(pending.targetPath);
        return 0;  // the descriptor is closed: a write error, not an abort
    }
    SetFileAttributesA(pending.targetPath, notice->attributes & keptAttributes);
    return 1;
}

// After an extraction that ended inside a file (the decoder has closed its
// descriptor): the part-written file, which this run created, goes, and the
// failure is that file's.
void DiscardPendingOutput() {
    if (!pendingOutput.active) return;
    pendingOutput.active = 0;
    if (failedFile[0] == '\0') CopyText(failedFile, sizeof failedFile, pendingOutput.targetPath);
    DeleteFileA(pendingOutput.writePath);
}

// The front end's CabIo set: the C runtime's descriptor calls, whose flag
// encoding is the decoder's. Read, write and open answer -1 once a stop has
// been requested, which ends the extraction in progress.
void* CabIoAlloc(uint32_t sizeBytes) { return malloc(sizeBytes); }

void CabIoFree(void* block) { free(block); }

int32_t CabIoOpen(const char* path, int32_t flags, int32_t mode) {
    if (StopRequested()) return -1;
    // No name has a special meaning: the paged Quantum window's "*" fails.
    return _open(path, flags, mode);
}

int32_t CabIoRead(int32_t handle, void* buffer, uint32_t count) {
    if (StopRequested()) return -1;
    return _read(handle, buffer, count);
}

int32_t CabIoWrite(int32_t handle, const void* buffer, uint32_t count) {
    if (StopRequested()) return -1;
    int32_t written = _write(handle, buffer, count);
    if (written > 0) ProgressAdvance(static_cast<uint32_t>(written));
    return written;
}

int32_t CabIoClose(int32_t handle) { return _close(handle); }

int32_t CabIoSeek(int32_t handle, int32_t offset, int32_t origin) {
    return static_cast<int32_t>(_lseek(handle, offset, origin));
}

}  // namespace

// The decoder's notification callback for one ExtractCabinetFile call.
int32_t HandleCabinetNotice(int32_t type, CabNotice* notice) {
    if (StopRequested()) return -1;
    switch (type) {
        case NoticeOpenOutput:
            // A windowed program's standard output goes nowhere; kept for a
            // console that may be attached.
            fputc('\n', stdout);
            {
                ProgressBeginFile(static_cast<uint32_t>(notice->size));
                int32_t output = OpenOutput(notice);
                if (output == 0) ProgressEndFile();  // skipped: done as far as the run goes
                return output;
            }
        case NoticeCloseOutput: return CloseOutput(notice);
        case NoticeNextCabinet:
            // A failed attempt is not retried (the decoder would ask for ever),
            // and a next cabinet must lie beside the current one.
            if (notice->error != 0 || !IsPlainCabinetName(notice->text1)) return -1;
            return 0;
        default: return 0;
    }
}

const char* ExtractionFailedFile() { return failedFile; }

int ExtractCabinetFile(const char* cabinetFilePath, const char* targetFolder, HWND window) {
    progressWindow = window;
    failedFile[0] = '\0';
    if (!CopyText(targetDir, sizeof targetDir, targetFolder)) return 0;
    // The decoder's limit for a folder joined with a cabinet name.
    if (strlen(cabinetFilePath) > cabMaxPathChars) return 0;
    char cabinetFolder[pathChars];
    char cabinetName[pathChars];
    if (!SplitFullPath(cabinetFilePath, cabinetFolder, sizeof cabinetFolder, cabinetName, sizeof cabinetName)) {
        return 0;
    }

    CabError error;
    memset(&error, 0, sizeof error);
    CabDecoder* decoder =
        CabDecoderCreate(CabIoAlloc, CabIoFree, CabIoOpen, CabIoRead, CabIoWrite, CabIoClose, CabIoSeek, &error);
    activeDecoder = decoder;
    if (decoder == nullptr) return 0;

    int descriptor = _open(cabinetFilePath, probeOpenFlags, 0);
    int isCabinet = 0;
    if (descriptor != -1) {
        activeCabinetFile = descriptor;
        CabInfo info;
        isCabinet = CabDecoderProbe(decoder, descriptor, &info);
        _close(descriptor);
        activeCabinetFile = 0;
    }
    int extracted = 0;
    if (isCabinet) {
        ProgressBeginCabinet(cabinetFilePath);
        extracted = CabDecoderExtract(decoder, cabinetName, cabinetFolder, RecordedCabinetNotice, nullptr, nullptr);
        ProgressEndCabinet();
    }
    DiscardPendingOutput();
    CabDecoderDestroy(decoder);
    activeDecoder = nullptr;
    return extracted == 1;
}
