// package_copy.cpp: the patched copy of the package (see package_copy.h).
//
// The copy is always a file that this call created: an older "tmp000.exe",
// planted or left behind (a file, read-only or not, a folder or a link), is
// neither patched and started in place of a fresh copy nor deleted, and
// the rewrite then fails with the package unchanged.
#include "package_copy.h"

#include <cstdio>

#include "auto_close.h"
#include "package_layout.h"
#include "package_state.h"
#include "path_guard.h"
#include "text_buffer.h"

namespace {

const size_t copyBlockBytes = 32768;
const char copyName[] = "tmp000.exe";

int WriteAll(HANDLE file, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// Copies the package into file, patching the marker on the way.
int CopyPatched(HANDLE file, const char* marker, uint32_t markerOffset, DWORD fileSize) {
    AutoCloseFile source(fopen(exePath, "rb"));
    if (source.Get() == nullptr) return 0;
    unsigned char block[copyBlockBytes];
    DWORD copied = 0;
    while (copied < fileSize) {
        DWORD want = fileSize - copied < copyBlockBytes ? fileSize - copied : static_cast<DWORD>(copyBlockBytes);
        if (fread(block, 1, want, source.Get()) != want) return 0;
        // The marker's bytes within this block, if any.
        for (DWORD i = 0; i < want; ++i) {
            uint32_t at = copied + i;
            if (at >= markerOffset && at - markerOffset < markerLength) block[i] = marker[at - markerOffset];
        }
        if (!WriteAll(file, block, want)) return 0;
        copied += want;
    }
    return 1;
}

}  // namespace

int WritePatchedCopy(const char* marker, uint32_t markerOffset, DWORD fileSize, char* copyPath, size_t copyPathChars) {
    if (!FormatText(copyPath, copyPathChars, "%s%s", exeDir, copyName)) return 0;
    HANDLE file = CreateNewFile(copyPath, GENERIC_WRITE, 0);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int written = CopyPatched(file, marker, markerOffset, fileSize);
    written = CloseHandle(file) && written;
    if (!written) DeleteFileA(copyPath);  // this call created it
    return written;
}
