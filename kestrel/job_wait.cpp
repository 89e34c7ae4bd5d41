// job_wait.cpp: a job object per waited program.
#include "job_wait.h"

namespace {

// The completion key by which the job's messages are recognised.
const ULONG_PTR jobKey = 1;
// How often the job's process count is read as well, in case the port
// message is missed (a job whose count dropped to zero before the port was
// read still reports it, but a system may not post it at all).
const DWORD pollMs = 1000;

// True when the job holds no process. A count that cannot be read is only
// trusted to the port: without one the wait would never end.
bool JobIsEmpty(const ProgramJob* job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    if (!QueryInformationJobObject(job->job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr)) {
        return job->port == nullptr;
    }
    return accounting.ActiveProcesses == 0;
}

}  // namespace

int AdoptSuspendedProcess(ProgramJob* job, HANDLE process, HANDLE thread) {
    job->job = CreateJobObjectA(nullptr, nullptr);
    job->port = nullptr;
    if (job->job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        SetInformationJobObject(job->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        job->port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (job->port != nullptr) {
            JOBOBJECT_ASSOCIATE_COMPLETION_PORT association;
            association.CompletionKey = reinterpret_cast<PVOID>(jobKey);
            association.CompletionPort = job->port;
            SetInformationJobObject(job->job, JobObjectAssociateCompletionPortInformation, &association,
                                    sizeof association);
        }
        if (!AssignProcessToJobObject(job->job, process)) CloseProgramJob(job);
    }
    ResumeThread(thread);
    return job->job != nullptr;
}

DWORD WaitForProgramAndJob(const ProgramJob* job, HANDLE process) {
    WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) code = 0;
    if (job->job == nullptr) return code;
    for (;;) {
        if (JobIsEmpty(job)) break;
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED detail = nullptr;
        if (job->port == nullptr) {
            Sleep(pollMs);
        } else if (GetQueuedCompletionStatus(job->port, &message, &key, &detail, pollMs) && key == jobKey &&
                   message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
            break;
        }
    }
    return code;
}

void CloseProgramJob(ProgramJob* job) {
    if (job->port != nullptr) CloseHandle(job->port);
    if (job->job != nullptr) CloseHandle(job->job);
    job->port = nullptr;
    job->job = nullptr;
}
