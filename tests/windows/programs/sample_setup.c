/* sample_setup.c: a tiny setup program for the tests and the demo.
 *
 * It appends a record of what it received to a log: the file named by the
 * environment variable KESTREL_SAMPLE_LOG, or "sample_setup.log" beside
 * itself. A record is the lines
 *     start <its own path>
 *     args <its command line>
 *     cwd <its current folder>
 *     end
 * KESTREL_SAMPLE_SLEEP_MS makes it wait that long before "end", and
 * KESTREL_SAMPLE_EXIT sets its exit code.
 *
 * KESTREL_SAMPLE_CHILD=NAME makes it hand over to a child, as a setup
 * program hands over to an installer engine: it starts a copy of itself
 * with the argument --child and ends at once. The child waits
 * KESTREL_SAMPLE_CHILD_MS milliseconds (default 1500), then reads the file
 * NAME beside its program and appends "child TEXT" (the file's first line,
 * or "missing") to the log, and ends with exit code 7. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void AppendLine(const char* logPath, const char* tag, const char* text) {
    FILE* log = fopen(logPath, "ab");
    if (log == NULL) return;
    fprintf(log, "%s %s\r\n", tag, text);
    fclose(log);
}

static void HandOver(const char* ownPath, const char* logPath) {
    char line[MAX_PATH + 16];
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    snprintf(line, sizeof line, "\"%s\" --child", ownPath);
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (CreateProcessA(ownPath, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        AppendLine(logPath, "handed-over", "");
    }
}

static int ChildRun(const char* ownPath, const char* logPath, const char* name) {
    char path[MAX_PATH];
    char text[256];
    char* slash;
    const char* delayText = getenv("KESTREL_SAMPLE_CHILD_MS");
    FILE* file;
    Sleep(delayText != NULL ? (DWORD)atoi(delayText) : 1500);
    snprintf(path, sizeof path, "%s", ownPath);
    slash = strrchr(path, '\\');
    if (slash != NULL) slash[1] = '\0';
    strncat(path, name, sizeof path - strlen(path) - 1);
    snprintf(text, sizeof text, "missing");
    file = fopen(path, "rb");
    if (file != NULL) {
        if (fgets(text, sizeof text, file) == NULL) text[0] = '\0';
        text[strcspn(text, "\r\n")] = '\0';
        fclose(file);
    }
    AppendLine(logPath, "child", text);
    return 7;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    char ownPath[MAX_PATH];
    char logPath[MAX_PATH];
    char folder[MAX_PATH];
    char* slash;
    const char* sleepText;
    const char* exitText;
    const char* childName;
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    GetModuleFileNameA(NULL, ownPath, sizeof ownPath);
    if (GetEnvironmentVariableA("KESTREL_SAMPLE_LOG", logPath, sizeof logPath) == 0) {
        snprintf(logPath, sizeof logPath, "%s", ownPath);
        slash = strrchr(logPath, '\\');
        if (slash != NULL) slash[1] = '\0';
        strncat(logPath, "sample_setup.log", sizeof logPath - strlen(logPath) - 1);
    }
    childName = getenv("KESTREL_SAMPLE_CHILD");
    if (childName != NULL && strstr(GetCommandLineA(), "--child") != NULL) {
        return ChildRun(ownPath, logPath, childName);
    }
    GetCurrentDirectoryA(sizeof folder, folder);
    AppendLine(logPath, "start", ownPath);
    AppendLine(logPath, "args", GetCommandLineA());
    AppendLine(logPath, "cwd", folder);
    sleepText = getenv("KESTREL_SAMPLE_SLEEP_MS");
    if (sleepText != NULL) Sleep((DWORD)atoi(sleepText));
    if (childName != NULL) HandOver(ownPath, logPath);
    AppendLine(logPath, "end", "");
    exitText = getenv("KESTREL_SAMPLE_EXIT");
    return exitText != NULL ? atoi(exitText) : 0;
}
