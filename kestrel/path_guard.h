// path_guard.h: creating files and folders beneath a folder without ever
// following a link that is already there.
//
// A folder that a run writes into may hold junctions, symbolic links or
// mount points (reparse points) planted by someone else; writing through one
// would put the run's files, or its deletions, outside the folder. Every
// folder on the way from the work folder to a file, and the file itself, is
// looked at without following a link at the last component; a reparse point
// is never entered, written through or deleted. Files are only ever created
// new (CREATE_NEW, which fails on anything at the name, a link included); an
// existing file is replaced by renaming a complete new file over its folder
// entry, which replaces the entry itself and never writes into a link's
// target. Any reparse point counts as a link, also kinds that are not links
// (placeholders of cloud folders): the cautious reading.
//
// The work folder itself is not checked: it is the temporary folder the run
// made, the package's own folder, or the folder the user picked, and the
// path to it is the user's. The checks and the creation are separate calls,
// so a link made in the short time between them is not seen; the creation
// itself never follows one at the last component.
#pragma once

#include <windows.h>

#include <cstddef>

// What stands at a path, seen without following a link at its last
// component.
enum PathState {
    PathFree,  // nothing there
    PathFile,
    PathFolder,
    PathLink,     // a reparse point: junction, symbolic link, mount point
    PathUnknown,  // something there that cannot be looked at
};

// Looks at path with GetFileAttributesA and, when something is there, with
// a handle opened with FILE_FLAG_OPEN_REPARSE_POINT: a reparse point that
// either reports is PathLink.
PathState InspectPath(const char* path);

// Creates the folders that name's separators close ("a\b\c.txt": a and a\b)
// beneath folder (ending in a backslash). Returns PathFolder when all of them
// are plain folders afterwards; PathLink when one of them is a link (nothing
// beneath it is created); otherwise the state of the first one that is no
// folder (a file, or nothing because it could not be made).
PathState CreateFoldersBeneath(const char* folder, const char* name);

// Creates path new, for writing, never opening anything that is there
// already. Returns the handle, or INVALID_HANDLE_VALUE.
HANDLE CreateNewFile(const char* path, DWORD access, DWORD share);

// The first of path, then stem followed by three digits and extension
// (e.g. "zelka001.cab") for 1 to 999, in folder, that CreateNewFile can
// create; taken names (a file, a folder or a link of that name) are passed
// over, never opened. pathOut (capacity pathOutChars) receives the full path.
// Returns the handle, or INVALID_HANDLE_VALUE when every name is taken or a
// free name cannot be created (pathOut then holds the first name).
HANDLE CreateFreshFile(const char* folder, const char* firstName, const char* stem, const char* extension, DWORD access,
                       DWORD share, char* pathOut, size_t pathOutChars);
