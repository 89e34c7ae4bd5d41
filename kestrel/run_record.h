// run_record.h: what an extraction run was asked (its switches) and what it
// did (the facts that decide its exit code, exit_status.h).
//
// The start-up fills runSwitches before any other thread exists. The worker
// notes its facts while it runs; the Cancel sequence notes the cancel only
// after the worker has ended, so no two threads write at once.
#pragma once

#include <windows.h>

#include "exit_status.h"
#include "run_switches.h"

extern RunSwitches runSwitches;

// The first early end noted wins (a later one is a consequence).
void NoteRunEnd(unsigned code);
void NoteExtractFailed();
void NoteProgramNotStarted();
void NoteProgramExit(DWORD code);

// The exit code of the run so far.
unsigned RunExitCode();
