// run_record.cpp: storage of the run's switches and facts.
#include "run_record.h"

RunSwitches runSwitches;

namespace {

RunFacts facts;

}  // namespace

void NoteRunEnd(unsigned code) {
    // Only the first code noted while the end code is still ExitSuccess is kept; later calls
    // change nothing.
    if (facts.endCode == ExitSuccess) facts.endCode = code;
}

void NoteExtractFailed() { facts.extractFailed = 1; }

void NoteProgramNotStarted() { facts.programNotStarted = 1; }

void NoteProgramExit(DWORD code) {
    // Counts every waited program and keeps only the most recent exit code.
    ++facts.programsWaited;
    facts.lastWaitedExit = code;
}

unsigned RunExitCode() { return DecideExitCode(facts); }
