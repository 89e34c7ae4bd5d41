// run_result.cpp: the recorded exit code of the run (see run_result.h).
// Written by the worker thread, read by the UI thread after the worker has
// posted its WM_DESTROY, so no lock is needed.
#include "run_result.h"

namespace {

KestrelExitCode recordedExitCode = ExitSuccess;

}  // namespace

void RecordRunFailure(KestrelExitCode code) {
    if (recordedExitCode == ExitSuccess) recordedExitCode = code;
}

KestrelExitCode RunExitCode() { return recordedExitCode; }
