// option_scan.cpp: the program path skipped, chain steps, switch values.
#include "option_scan.h"

#include <cstring>

namespace {

// Only space and tab end an unquoted path or value; line feeds and returns do not.
bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// For example, "\"C:\\a b\\x.exe\" /q" gives " /q". An unclosed quote makes the whole rest the
// path, so the result is the empty end of the line.
const char* ArgumentsAfterProgramPath(const char* line) {
    if (line == nullptr) return "";
    while (IsSeparator(*line)) ++line;
    if (*line == '"') {
        const char* closing = strchr(line + 1, '"');
        return closing == nullptr ? line + strlen(line) : closing + 1;
    }
    while (*line != '\0' && !IsSeparator(*line)) ++line;
    return line;
}

const char* ChainStepArgument(const char* line, const char* step) {
    if (line == nullptr || step == nullptr) return nullptr;
    size_t length = strlen(step);
    return strncmp(line, step, length) == 0 ? line + length : nullptr;
}

// option must already be in small letters, because only text is lowered before comparing. An empty
// option gives null rather than a match at the start.
const char* FindOptionCaseless(const char* text, const char* option) {
    if (text == nullptr || option == nullptr || *option == '\0') return nullptr;
    for (; *text != '\0'; ++text) {
        size_t i = 0;
        while (option[i] != '\0' && LowerAscii(text[i]) == option[i]) ++i;
        if (option[i] == '\0') return text;
    }
    return nullptr;
}

OptionValueResult ReadOptionValue(const char* arguments, const char* option, char* value, size_t capacity) {
    if (capacity > 0) value[0] = '\0';
    const char* hit = FindOptionCaseless(arguments, option);
    if (hit == nullptr) return OptionAbsent;
    // A quote just before the switch means that the switch and its value sit in one quoted
    // argument, as in "\"/log:C:\\my logs\\run.log\"", so the value runs to the closing quote,
    // blanks included.
    bool quotedSwitch = hit > arguments && hit[-1] == '"';
    const char* start = hit + strlen(option);
    const char* end;
    if (*start == '"') {
        ++start;
        end = strchr(start, '"');
    } else if (quotedSwitch) {
        end = strchr(start, '"');
    } else {
        end = start;
        while (*end != '\0' && !IsSeparator(*end)) ++end;
    }
    // A missing closing quote lets the value run to the end of the text.
    if (end == nullptr) end = start + strlen(start);
    size_t length = static_cast<size_t>(end - start);
    // value was emptied above, so on OptionValueBad it reads as empty. With capacity 8,
    // "/log:abcdefgh" has length 8, needs 9 and is bad.
    if (length == 0 || length + 1 > capacity) return OptionValueBad;
    memcpy(value, start, length);
    value[length] = '\0';
    return OptionValueRead;
}
