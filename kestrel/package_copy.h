// package_copy.h: the patched copy of the running package that the marker
// rewrite starts.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Writes a copy of the running package (exePath, fileSize bytes) with the
// markerLength characters of marker at markerOffset into "tmp000.exe" in
// exeDir, created new. copyPath (capacity copyPathChars) receives its path.
// Returns 1 when the whole copy is written; 0 otherwise, with nothing of it
// left behind: also when that name is taken by a file, a folder or a link,
// which is never opened, changed or deleted.
int WritePatchedCopy(const char* marker, uint32_t markerOffset, DWORD fileSize, char* copyPath, size_t copyPathChars);
