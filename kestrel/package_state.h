// package_state.h: the process-wide values of a kestrel run.
//
// Start-up fills the settings and the own paths before any other thread
// exists; afterwards they are only read, except that the worker writes the
// three work paths and cuts up the two cabinet lists while it runs. No locks
// are used: the Cancel sequence stops the worker before it touches anything
// the worker owns.
#pragma once

#include <windows.h>

#include "cabdecode.h"
#include "package_entries.h"
#include "package_layout.h"

// Capacities in characters, terminating NUL included; those of the package
// entries (pathChars, flagChars, numberChars) are in package_entries.h.
const int windowTextChars = 100;  // window titles and class names
const int helpTextChars = 1024;   // each of the two texts of the "/?" box

// The package settings, one field per string-table entry, each of its
// entry's capacity.
struct PackageConfig {
    char cleanupWorkDir[flagChars];      // 460 flag
    char stubSize[numberChars];          // 461 number
    char showProgress[flagChars];        // 462 flag
    char extractInPlace[flagChars];      // 463 flag
    char additionalCabinets[pathChars];  // 464 list
    char partBaseName[pathChars];        // 465 text
    char splitPartCount[numberChars];    // 466 number
    char programCount[flagChars];        // 467 number
    char payloadSizeEcho[numberChars];   // 468 number, loaded and never consulted
    char payloadSize[numberChars];       // 469 number
    char optionalCabinets[pathChars];    // 470 list
    char askForFolder[flagChars];        // 471 flag
    char browseTitle[pathChars];         // 115 text
};

// String-table ids of the stub's own texts; the package entries are
// PackageEntryId (package_entries.h).
enum KestrelStringId : UINT {
    StringWindowTitle = 103,
    StringPleaseWait = 112,
    StringFileError = 113,
    StringErrorCaption = 114,
    StringExtracting = 116,
    StringComplete = 117,
    StringLaunchErrorCaption = 118,  // the caption of "Error in launching %s"
    StringHelpSwitches = 120,        // the "/?" box: the switches
    StringHelpExitCodes = 121,       // the "/?" box: the exit codes
};

extern HINSTANCE instanceHandle;
extern PackageConfig packageConfig;

extern char mainWindowTitle[windowTextChars];
extern char mainWindowClass[windowTextChars];

extern char exePath[pathChars];
extern char exeName[pathChars];
extern char exeDir[pathChars];
extern char workDir[pathChars];
extern char workDirBare[pathChars];
extern char cabinetPath[pathChars];

// The 15 marker characters read at start-up and a NUL.
extern char markerText[markerLength + 1];

// The worker started last, or null.
extern HANDLE workerThread;
// The decoder and cabinet descriptor of the extraction in progress; null and 0
// whenever nothing is really open.
extern CabDecoder* activeDecoder;
extern int activeCabinetFile;
// Set by the Cancel sequence; the worker, its CabIo callbacks and the checksum
// loop test it and wind down.
extern volatile LONG stopRequested;

inline bool StopRequested() { return stopRequested != 0; }
