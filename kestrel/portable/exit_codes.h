// exit_codes.h: what a package run tells its caller through its exit code.
//
// Zero only after a complete run. Where Windows already has a convention for
// a failure (the installer error numbers that deployment tools know), that
// number is used rather than an invented one. A run that waited for its
// programs and started them all ends with the last waited program's code, so
// that "reboot required" (3010, 1641) and a setup program's own failure reach
// the caller unchanged.
#pragma once

enum KestrelExitCode : unsigned {
    ExitSuccess = 0,
    ExitPackageInvalid = 1620,     // integrity check failed or the package cannot be read
    ExitSourceAbsent = 1612,       // a split part or a named further cabinet is missing
    ExitExtractFailed = 1603,      // decoder error, write error, refused or failed file
    ExitUserCancelled = 1602,      // Cancel, Escape, or the folder browser dismissed
    ExitProgramNotStarted = 1627,  // a configured program could not be started
    ExitWorkFolderFailed = 82,     // no work folder could be made (cannot make)
    ExitBadCommandLine = 1639,     // a switch without its value; a quiet run that would have to ask for a folder
    ExitWriteFailed = 29,          // a marker command or chain step could not write its file (write fault)
    ExitPackageSigned = 50,        // a marker command on a signed package (not supported)
};
