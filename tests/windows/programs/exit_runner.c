/* exit_runner.c: runs a program under Wine and reports its whole exit code.
 *
 * The shell sees only the low 8 bits of a Wine program's exit code, so the
 * tests start kestrel through this runner:
 *     exit_runner.exe COMMAND LINE...
 *     exit_runner.exe --app PATH COMMAND LINE...
 * The text after the runner's own path (and, with --app, after PATH) is
 * handed to CreateProcessA unchanged, as the command line; with --app, PATH
 * is the application name, so the command line may begin with anything
 * (the replacement chain's steps begin with "/copy:" or "/delete:"). The
 * runner waits for the process, prints "exit N" with its exit code
 * (GetExitCodeProcess) and ends with the same code. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

/* The text after the first word of line (a quoted word runs to its quote),
 * with the one blank after it skipped. */
static char* AfterWord(char* line) {
    if (*line == '"') {
        char* closing = strchr(line + 1, '"');
        line = closing != NULL ? closing + 1 : line + strlen(line);
    } else {
        while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
    }
    if (*line == ' ' || *line == '\t') ++line;
    return line;
}

int main(void) {
    char* rest = AfterWord(GetCommandLineA());
    char application[MAX_PATH];
    const char* applicationName = NULL;
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    DWORD code = 0;
    if (strncmp(rest, "--app ", 6) == 0) {
        char* path = rest + 6;
        char* after = AfterWord(path);
        size_t length = (size_t)(after - path);
        while (length > 0 && (path[length - 1] == ' ' || path[length - 1] == '\t')) --length;
        if (length >= sizeof application) return 250;
        memcpy(application, path, length);
        application[length] = '\0';
        applicationName = application;
        rest = after;
    }
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(applicationName, rest, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        printf("not started %lu\n", (unsigned long)GetLastError());
        return 251;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit %lu\n", (unsigned long)code);
    fflush(stdout);
    return (int)code;
}
