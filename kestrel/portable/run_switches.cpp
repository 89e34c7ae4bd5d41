// run_switches.cpp: the switches of an extraction run.
#include "run_switches.h"

#include <cstring>

#include "option_scan.h"

void ReadRunSwitches(const char* arguments, RunSwitches* switches) {
    // Zeroing first leaves fileChoice at FileChoiceAsk, both value buffers empty and badValue at
    // 0, so any switch that is absent keeps its default.
    memset(switches, 0, sizeof *switches);
    switches->quiet = FindOptionCaseless(arguments, "/quiet") != nullptr;
    switches->help = FindOptionCaseless(arguments, "/?") != nullptr;
    if (FindOptionCaseless(arguments, "/overwrite") != nullptr) {
        switches->fileChoice = FileChoiceReplace;
    } else if (FindOptionCaseless(arguments, "/keep") != nullptr || switches->quiet) {
        // Reached by "/keep" or by "/quiet" without "/overwrite", so a quiet run keeps existing
        // files unless told to replace them.
        switches->fileChoice = FileChoiceKeep;
    }
    // Only an OptionValueBad result sets badValue, and the target value is still read after a bad
    // log value.
    if (ReadOptionValue(arguments, "/log:", switches->logPath, sizeof switches->logPath) == OptionValueBad) {
        switches->badValue = 1;
    }
    if (ReadOptionValue(arguments, "/target:", switches->targetFolder, sizeof switches->targetFolder) ==
        OptionValueBad) {
        switches->badValue = 1;
    }
}
