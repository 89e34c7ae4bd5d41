// path_guard.cpp: the link checks and the creation of new files (see
// path_guard.h).
#include "path_guard.h"

#include <cstring>

#include "package_state.h"
#include "text_buffer.h"

namespace {

const int lastFreshNumber = 999;

bool IsMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

}  // namespace

PathState InspectPath(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A dangling link is not found by every system; creation then fails
        // on it.
        return IsMissingError(GetLastError()) ? PathFree : PathUnknown;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathLink;
    // The entry itself, opened without following it: what it is, not what it
    // points to. Backup semantics let the call open a folder.
    HANDLE entry =
        CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileInformationByHandle(entry, &information)) attributes = information.dwFileAttributes;
        CloseHandle(entry);
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathLink;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathFolder : PathFile;
}

PathState CreateFoldersBeneath(const char* folder, const char* name) {
    char path[pathChars];
    if (!CopyText(path, sizeof path, folder)) return PathUnknown;
    size_t folderChars = strlen(path);
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p != '\\' && *p != '/') continue;
        size_t nameChars = static_cast<size_t>(p - name);
        if (folderChars + nameChars + 1 > sizeof path) return PathUnknown;
        memcpy(path + folderChars, name, nameChars);
        path[folderChars + nameChars] = '\0';
        PathState state = InspectPath(path);
        if (state == PathFree) {
            CreateDirectoryA(path, nullptr);
            state = InspectPath(path);  // made here, or by someone else meanwhile
        }
        if (state != PathFolder) return state == PathFree ? PathUnknown : state;
    }
    return PathFolder;
}

HANDLE CreateNewFile(const char* path, DWORD access, DWORD share) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link at the name is the name taken,
    // never a way to a file elsewhere.
    return CreateFileA(path, access, share, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

HANDLE CreateFreshFile(const char* folder, const char* firstName, const char* stem, const char* extension, DWORD access,
                       DWORD share, char* pathOut, size_t pathOutChars) {
    for (int number = 0; number <= lastFreshNumber; ++number) {
        char candidate[pathChars];
        int fits = number == 0 ? FormatText(candidate, sizeof candidate, "%s%s", folder, firstName)
                               : FormatText(candidate, sizeof candidate, "%s%s%03d%s", folder, stem, number, extension);
        if (!fits || !CopyText(pathOut, pathOutChars, candidate)) return INVALID_HANDLE_VALUE;
        HANDLE file = CreateNewFile(candidate, access, share);
        if (file != INVALID_HANDLE_VALUE) return file;
        // Only a name that something holds is passed over (a link that
        // points nowhere may not be seen by InspectPath, but the creation
        // says the name exists); a free name that cannot be created means
        // the folder cannot take the file.
        DWORD error = GetLastError();
        bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || InspectPath(candidate) != PathFree;
        if (!taken) break;
    }
    FormatText(pathOut, pathOutChars, "%s%s", folder, firstName);
    return INVALID_HANDLE_VALUE;
}
