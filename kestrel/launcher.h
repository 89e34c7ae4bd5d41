// launcher.h: the launcher's file test, shared by the worker.
#pragma once

// 1 when FindFirstFileA finds path and its first match is not a folder.
// Wildcards in path are matched, not rejected.
int FileExists(const char* path);
