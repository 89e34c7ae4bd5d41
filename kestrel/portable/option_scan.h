// option_scan.h: where the package's switches are looked for on its command
// line, and how a switch's value is read.
//
// The command line begins with the program's own path, which may hold any
// text (a folder named "decompiled" behind a forward slash reads like
// "/decom"), so the switches are looked for only in the part that follows
// the path, and in the whole of that part, however long it is. Inside that
// part a switch still matches anywhere, in any mix of capitals and small
// letters, as a plain substring.
//
// The replacement chain's own steps are started with the step alone as their
// command line (no program path in front), so a chain step is recognised
// only at the very start of the line: text handed on to a program through
// "/N:" can never copy or delete a file.
#pragma once

#include <cstddef>

// The text after the program's path: leading blanks are skipped, then a
// path that starts with a quote runs to the next quote (or the end of the
// line), any other path to the first blank or tab. The result starts at
// the character after the path (a blank, or the end of the line).
const char* ArgumentsAfterProgramPath(const char* line);

// The text after step (exact case) when line begins with it, else null.
const char* ChainStepArgument(const char* line, const char* step);

// The first occurrence of option (given in small letters) in text, compared
// without regard to ASCII letter case; null when it does not occur.
const char* FindOptionCaseless(const char* text, const char* option);

enum OptionValueResult {
    OptionAbsent = 0,
    OptionValueRead = 1,
    OptionValueBad = 2,  // present, but its value is empty or does not fit
};

// The value of a switch such as "/log:" in arguments: the text right after
// the option, up to the next blank or tab. A value that starts with a quote
// runs to the next quote, and so does the value of a switch that is itself
// inside quotes ("/log:C:\my logs\run.log"). Quotes are not copied.
OptionValueResult ReadOptionValue(const char* arguments, const char* option, char* value, size_t capacity);
