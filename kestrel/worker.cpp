// worker.cpp: the extraction run, on its own thread.
//
// In order: the integrity check, the work folder (picked, the package's own
// folder, or a fresh temporary one), the payload into the work cabinet
// file, the split parts appended, the work cabinet and the further cabinets
// extracted, the window hidden, the configured programs, the clean-up.
//
// The programs start only on a payload that was extracted whole: a work
// cabinet that cannot be made or written, a part that cannot be appended,
// or a cabinet that is not extracted to its end (a file refused, not
// created or not written, a decoder error) ends the run through the error
// path, naming the file, with the exit code ExitExtractFailed. A file the
// user chose to skip is no failure.
//
// The run is stopped cooperatively: the Cancel sequence of the progress
// dialog sets stopRequested and waits for this thread to end. The worker
// tests it between its steps (the checksum loop and the decoder's I/O
// callbacks test it too), and on a stop it releases what it holds itself
// and simply returns, without a message and without touching what the
// Cancel sequence releases; the Cancel sequence ends the dialog and the
// message loop.
//
// Every early end notes its exit code (run_record.h) before the worker ends,
// and the run's steps go to the log when one was asked for.
#include <cstdio>
#include <cstring>

#include "front_end.h"
#include "launcher.h"
#include "package_entries.h"
#include "package_state.h"
#include "resource.h"
#include "run_log.h"
#include "run_record.h"
#include "run_progress.h"
#include "text_buffer.h"
#include "user_message.h"
#include "work_cabinet.h"
#include "work_paths.h"

namespace {

enum RunOutcome {
    RunCompleted,
    RunBrowserCancelled,  // no folder to extract into (cancelled, not given, too long); its code is noted
    RunFailed,            // the error box, with a detail text
    RunStopped,           // Cancel: return without a word
};

void ShowStatus(HWND window, const char* text) { SetDlgItemTextA(window, ItemStatus, text); }

// The payload was not extracted whole because of the file at path: the
// error path, unless the run is being stopped (a stop makes the decoder and
// the copies fail too).
RunOutcome ExtractionFailed(const char* path, char* detail, size_t detailChars) {
    if (StopRequested()) return RunStopped;
    CopyText(detail, detailChars, path);  // cut: it is only shown
    LogLine("extraction failed: %s", path);
    NoteRunEnd(ExitExtractFailed);
    return RunFailed;
}

// Extracts one cabinet into the work folder; a failure names the file that
// caused it, or the cabinet.
RunOutcome ExtractWhole(HWND window, const char* path, char* detail, size_t detailChars) {
    LogLine("cabinet: %s", path);
    if (ExtractCabinetFile(path, workDir, window)) return RunCompleted;
    const char* failed = ExtractionFailedFile();
    return ExtractionFailed(failed[0] != '\0' ? failed : path, detail, detailChars);
}

// Settles a folder that the user picked, or that "/target:" names instead.
// Returns 0 (with its exit code noted) when the browser was cancelled, a
// quiet run has no folder to take, or the folder's work paths would not fit.
int SettlePickedFolder(HWND window) {
    char picked[MAX_PATH];
    picked[0] = '\0';
    if (runSwitches.targetFolder[0] != '\0') {
        CopyText(picked, sizeof picked, runSwitches.targetFolder);
    } else if (runSwitches.quiet) {
        LogLine("work folder: the package asks for a folder; a quiet run needs /target:FOLDER");
        NoteRunEnd(ExitBadCommandLine);
        return 0;
    } else if (!BrowseForTargetFolder(window, picked)) {
        LogLine("work folder: the folder browser was cancelled");
        NoteRunEnd(ExitUserCancelled);
        return 0;
    }
    char folder[pathChars];
    char cabinet[pathChars];
    if (!CopyText(folder, sizeof folder, picked) || !EnsureTrailingBackslash(folder, sizeof folder) ||
        !FormatText(cabinet, sizeof cabinet, "%s%s", folder, workCabinetName)) {
        NoteRunEnd(ExitWorkFolderFailed);
        return 0;
    }
    // Only the temporary folder has a bare form: the clean-up never removes
    // a picked folder.
    CopyText(workDir, pathChars, folder);
    workDirBare[0] = '\0';
    CopyText(cabinetPath, pathChars, cabinet);
    return 1;
}

// The package's own folder as the work folder; 0 when the cabinet path
// would not fit.
int SettlePackageFolder() {
    char cabinet[pathChars];
    if (!FormatText(cabinet, sizeof cabinet, "%s%s", exeDir, workCabinetName)) {
        NoteRunEnd(ExitWorkFolderFailed);
        return 0;
    }
    CopyText(workDir, pathChars, exeDir);
    workDirBare[0] = '\0';
    CopyText(cabinetPath, pathChars, cabinet);
    return 1;
}

RunOutcome AppendSplitParts(HWND window, char* detail, size_t detailChars) {
    int partCount = ReadNumber(packageConfig.splitPartCount);
    for (int part = 1; part <= partCount; ++part) {
        if (StopRequested()) return RunStopped;
        char shortName[pathChars];
        FormatSplitPartName(shortName, sizeof shortName, "", packageConfig.partBaseName, part);
        ShowStatus(window, shortName);
        // A path that does not fit is reported as missing (cut, in the box).
        int fits = FormatSplitPartName(detail, detailChars, exeDir, packageConfig.partBaseName, part);
        if (!fits || !FileExists(detail)) {
            LogLine("missing split part: %s", detail);
            NoteRunEnd(ExitSourceAbsent);
            return RunFailed;
        }
        if (!AppendSplitPart(detail, cabinetPath)) return ExtractionFailed(detail, detail, detailChars);
    }
    return RunCompleted;
}

// The cabinets of a list (cut up in place), extracted in order. A missing
// one is an error when required, and passed over otherwise.
RunOutcome ExtractListedCabinets(HWND window, char* list, bool required, char* detail, size_t detailChars) {
    char* cursor = list;
    while (char* item = NextListItem(&cursor)) {
        if (StopRequested()) return RunStopped;
        char path[pathChars];
        int fits = FormatText(path, sizeof path, "%s%s", exeDir, item);
        if (!fits || !FileExists(path)) {
            if (!required) continue;
            CopyText(detail, detailChars, path);
            LogLine("missing cabinet: %s", path);
            NoteRunEnd(ExitSourceAbsent);
            return RunFailed;
        }
        RunOutcome outcome = ExtractWhole(window, path, detail, detailChars);
        if (outcome != RunCompleted) return outcome;
    }
    return StopRequested() ? RunStopped : RunCompleted;
}

// Only the temporary folder (the one with a bare form) is ever removed.
void LogCleanUp() {
    if (workDirBare[0] == '\0') {
        LogLine("clean-up: work folder %s kept (not a temporary folder)", workDir);
    } else if (GetFileAttributesA(workDirBare) != INVALID_FILE_ATTRIBUTES) {
        LogLine("clean-up: work folder %s left in place (not empty)", workDirBare);
    } else {
        LogLine("clean-up: work folder %s removed", workDirBare);
    }
}

RunOutcome RunExtraction(HWND window, char* detail, size_t detailChars) {
    ProgressPlanRun(window);
    if (!ApplyIntegrityVerdict(window, detail, detailChars)) {
        if (StopRequested()) return RunStopped;
        LogLine("integrity: rejected: %s", detail);
        NoteRunEnd(ExitPackageInvalid);
        return RunFailed;
    }
    LogLine(strstr(markerText, "CRC0") != nullptr ? "integrity: not checked (%s)" : "integrity: accepted (%s)",
            markerText);
    ProgressCheckDone();
    if (StopRequested()) return RunStopped;

    bool settled = false;
    if (IsFlagOn(packageConfig.askForFolder)) {
        if (!SettlePickedFolder(window)) return StopRequested() ? RunStopped : RunBrowserCancelled;
        settled = true;
    }
    if (IsFlagOn(packageConfig.extractInPlace)) {
        if (!SettlePackageFolder()) return RunBrowserCancelled;
        settled = true;
    }
    if (StopRequested()) return RunStopped;
    if (!settled && !ChooseTempWorkFolder(detail, detailChars)) {
        LogLine("work folder: none could be made under %s", detail);
        NoteRunEnd(ExitWorkFolderFailed);
        return RunFailed;
    }
    LogLine("work folder: %s", workDir);

    if (StopRequested()) return RunStopped;
    if (!CreateWorkCabinet() || !CopyPayloadToCabinet()) {
        LogLine("payload not written: %s", cabinetPath);
        return ExtractionFailed(cabinetPath, detail, detailChars);
    }
    RunOutcome outcome = AppendSplitParts(window, detail, detailChars);
    if (outcome != RunCompleted) return outcome;

    if (StopRequested()) return RunStopped;
    outcome = ExtractWhole(window, cabinetPath, detail, detailChars);
    if (outcome != RunCompleted) return outcome;
    outcome = ExtractListedCabinets(window, packageConfig.additionalCabinets, true, detail, detailChars);
    if (outcome != RunCompleted) return outcome;
    outcome = ExtractListedCabinets(window, packageConfig.optionalCabinets, false, detail, detailChars);
    if (outcome != RunCompleted) return outcome;

    ProgressFinish();
    ShowStatus(window, "");
    ShowWindow(window, SW_HIDE);
    // A Cancel that came just before the window hid still wins.
    if (StopRequested()) return RunStopped;
    if (!IsFlagOn(packageConfig.extractInPlace) && !IsFlagOn(packageConfig.askForFolder)) {
        RunConfiguredPrograms();
    }
    // The work cabinet goes first: while the run holds it, the clean-up
    // could not delete it.
    DeleteWorkCabinet();
    if (IsFlagOn(packageConfig.cleanupWorkDir)) {
        RemoveWorkFolder();
        LogCleanUp();
    } else {
        LogLine("clean-up: work folder %s kept (configured)", workDir);
    }
    return RunCompleted;
}

// The error box: "File error", a blank and the detail text, with the caption
// "Error encounter". The window is disabled first, so Cancel cannot be
// pressed while the box is up. Every stream of the run is closed by now.
void ShowErrorBox(HWND window, const char* detail) {
    char prefix[pathChars];
    char caption[pathChars];
    char message[pathChars];
    LoadEntry(StringFileError, prefix, sizeof prefix);
    LoadEntry(StringErrorCaption, caption, sizeof caption);
    FormatText(message, sizeof message, "%s %s", prefix, detail);  // cut: it is only shown
    EnableWindow(window, FALSE);
    ShowUserMessage(message, caption);
}

// Ends the run: the window's WM_DESTROY ends the message loop, and the
// thread ends with exitCode.
void EndWorker(HWND window, DWORD exitCode) {
    PostMessageA(window, WM_DESTROY, 0, 0);
    ExitThread(exitCode);
}

}  // namespace

DWORD WINAPI ExtractionWorker(LPVOID parameter) {
    HWND window = static_cast<HWND>(parameter);
    char detail[pathChars];
    detail[0] = '\0';
    RunOutcome outcome = RunExtraction(window, detail, sizeof detail);
    // The run's own work cabinet goes on every path, before the clean-up
    // (of the error path or of Cancel) removes the folder.
    DeleteWorkCabinet();
    switch (outcome) {
        case RunStopped: return 0;
        case RunFailed:
            if (StopRequested()) return 0;
            ShowErrorBox(window, detail);
            RemoveWorkFolder();
            EndWorker(window, 0);
            return 0;
        case RunBrowserCancelled:
        case RunCompleted: break;
    }
    EndWorker(window, 1);
    return 1;
}
