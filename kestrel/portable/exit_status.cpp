// exit_status.cpp: the one rule that turns a run's facts into its exit code.
#include "exit_status.h"

unsigned DecideExitCode(const RunFacts& facts) {
    if (facts.endCode != ExitSuccess) return facts.endCode;
    if (facts.extractFailed) return ExitExtractFailed;
    if (facts.programNotStarted) return ExitProgramNotStarted;
    if (facts.programsWaited > 0) return facts.lastWaitedExit;
    return ExitSuccess;
}
