// run_result.h: the exit code that an extraction run ends the process with.
//
// The worker records a failure here (the first one recorded stands); the
// entry point returns RunExitCode() once the message loop has ended. A run
// that records nothing ends with ExitSuccess.
#pragma once

#include "exit_codes.h"

// Records code as the run's exit code unless a failure is recorded already.
void RecordRunFailure(KestrelExitCode code);

// The recorded code, or ExitSuccess.
KestrelExitCode RunExitCode();
