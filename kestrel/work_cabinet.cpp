// work_cabinet.cpp: creating and deleting the run's own work cabinet file
// (see work_cabinet.h).
#include "work_cabinet.h"

#include <windows.h>

#include "package_state.h"
#include "path_guard.h"

namespace {

const char cabinetFileName[] = "zelka_ms.cab";
const char freshStem[] = "zelka";
const char freshExtension[] = ".cab";

// The creation's handle, held for the whole run; null when the run has not
// created the file (or has deleted it).
HANDLE workCabinetHold = nullptr;

}  // namespace

int CreateWorkCabinet() {
    // Read and write sharing let the payload copy, the split parts and the
    // decoder open the file by name; no delete sharing keeps it in place.
    HANDLE file = CreateFreshFile(workDir, cabinetFileName, freshStem, freshExtension, GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, cabinetPath, pathChars);
    if (file == INVALID_HANDLE_VALUE) return 0;
    workCabinetHold = file;
    return 1;
}

void DeleteWorkCabinet() {
    if (workCabinetHold == nullptr) return;
    CloseHandle(workCabinetHold);
    workCabinetHold = nullptr;
    // The name holds the file this run made (nobody could remove or rename
    // it while it was held); a link is never deleted here all the same.
    if (InspectPath(cabinetPath) == PathFile) DeleteFileA(cabinetPath);
}
