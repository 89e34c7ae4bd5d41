// run_log.h: the plain-text record of a run that "/log:FILE" asks for.
//
// Each line is appended to the file at once, with the local time in front,
// so a record survives a run that ends abruptly. A log that cannot be opened
// or written is silently given up: it never stops the run. Without the
// switch nothing is written.
#pragma once

// Opens (or creates) path for appending. Returns 0 when it cannot be opened.
int OpenRunLog(const char* path);

// Appends one line, printf-style; long lines are cut.
void LogLine(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
