/* exit_runner.c: starts a program and reports its whole exit code.
 *
 *   exit_runner.exe PROGRAM [ARGUMENTS...]
 *
 * A shell sees only the low 8 bits of a Wine program's exit code; this
 * console program runs the rest of its own command line, waits for it, and
 * prints "exit N" with the full 32-bit code (GetExitCodeProcess), or
 * "exit-runner failed" when the program could not be started. */
#include <windows.h>
#include <stdio.h>

/* The command line after the runner's own name (quoted or not). */
static char* RestOfCommandLine(void) {
    char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

int main(void) {
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD code = 0;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(NULL, RestOfCommandLine(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("exit-runner failed %lu\n", (unsigned long)GetLastError());
        return 255;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit %lu\n", (unsigned long)code);
    fflush(stdout);
    return (int)code;
}
