// exit_status.h: the exit code that a package run ends with.
//
// The run notes what happened as it goes; the code is decided once, at the
// end, by one rule (exit_codes.h lists the numbers):
//   1. a run that ended early (damaged package, missing part, no work folder,
//      cancelled, bad command line) gives that reason's code;
//   2. otherwise a cabinet that failed to extract, or a file whose name was
//      refused, gives ExitExtractFailed, whatever the programs did;
//   3. otherwise a configured program that could not be started gives
//      ExitProgramNotStarted;
//   4. otherwise, when the run waited for at least one program, the last
//      waited program's own exit code (3010 "reboot required" included);
//   5. otherwise 0.
#pragma once

#include "exit_codes.h"

struct RunFacts {
    unsigned endCode;         // nonzero: the run ended early with this code
    int extractFailed;        // a cabinet or a file of it was not written
    int programNotStarted;    // a configured program could not be started
    int programsWaited;       // how many programs were waited for
    unsigned lastWaitedExit;  // the exit code of the last of them
};

unsigned DecideExitCode(const RunFacts& facts);
