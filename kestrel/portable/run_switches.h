// run_switches.h: the switches of an extraction run, read from the part of
// the command line that follows the program's path (option_scan.h).
//
//   /quiet          no window at all: no dialog, no message box, no prompt,
//                   no folder browser; the exit code (and the log) report
//   /overwrite      existing files are replaced without asking
//   /keep           existing files are kept without asking; the default of
//                   /quiet, so that an unattended run never replaces a file
//                   that it was not told to
//   /target:FOLDER  extract into FOLDER instead of asking for a folder
//                   (only for packages that ask for one)
//   /log:FILE       append a plain-text record of the run to FILE
//   /?              show the switches and exit codes, extract nothing
// "/decom" and "/hidemsg" are read by the start-up as before.
#pragma once

#include <cstddef>

enum FileChoice {
    FileChoiceAsk = 0,
    FileChoiceReplace = 1,
    FileChoiceKeep = 2,
};

const size_t switchValueChars = 260;

struct RunSwitches {
    int quiet;
    int help;
    FileChoice fileChoice;
    char logPath[switchValueChars];       // empty: no log
    char targetFolder[switchValueChars];  // empty: ask as configured
    int badValue;                         // "/log:" or "/target:" without a usable value
};

// Reads the switches from arguments (the text after the program's path).
// "/overwrite" wins over "/keep" when both are given.
void ReadRunSwitches(const char* arguments, RunSwitches* switches);
