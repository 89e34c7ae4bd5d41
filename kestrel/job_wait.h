// job_wait.h: waiting for a setup program and every process it starts.
//
// A setup program often hands over to another process (an installer
// engine, an updater) and ends at once. A waited program is therefore
// started suspended, put into a job object of its own and only then
// resumed, so that every process it starts belongs to the job too; the
// wait ends when the program has ended and the job holds no process any
// more. A process that the program starts with CREATE_BREAKAWAY_FROM_JOB
// leaves the job and is not waited for (a program that must outlive the
// setup can do that). Where no job can be made or joined (an older system
// that runs the package inside a job of its own), the program alone is
// waited for, as without this.
#pragma once

#include <windows.h>

struct ProgramJob {
    HANDLE job;   // null when the program is not in a job
    HANDLE port;  // the job's completion port
};

// Puts the suspended process into a new job and resumes its thread; the
// thread is resumed in every case. Returns 1 when the process is in the job.
int AdoptSuspendedProcess(ProgramJob* job, HANDLE process, HANDLE thread);

// Waits until process has ended and, when it is in job, until every
// process of the job has ended. Returns process's own exit code.
DWORD WaitForProgramAndJob(const ProgramJob* job, HANDLE process);

// Releases the job's handles; the processes are not touched.
void CloseProgramJob(ProgramJob* job);
