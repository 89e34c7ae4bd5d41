// command_line.cpp: lower-casing and option search.
#include "command_line.h"

#include <cstring>

// Only the letters A to Z change, in place; a null text is left alone.
void LowerCaseAscii(char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
    }
}

int HasOption(const char* line, const char* option) { return OptionArgument(line, option) != nullptr; }

// A case-sensitive substring match anywhere in line, returning the text just past the first hit;
// null when it is absent or either input is null.
const char* OptionArgument(const char* line, const char* option) {
    if (line == nullptr || option == nullptr) return nullptr;
    const char* hit = strstr(line, option);
    return hit == nullptr ? nullptr : hit + strlen(option);
}
