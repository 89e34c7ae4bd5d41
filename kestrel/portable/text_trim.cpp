// text_trim.cpp: trimming white space in place.
#include "text_trim.h"

// A blank, or any code from tab to carriage return (9 to 13), counts as white space.
int IsTrimSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char* SkipSpaces(char* text) {
    if (text == nullptr) return nullptr;
    while (IsTrimSpace(*text)) ++text;
    return text;
}

const char* SkipSpaces(const char* text) {
    if (text == nullptr) return nullptr;
    while (IsTrimSpace(*text)) ++text;
    return text;
}

char* TrimTrailingSpaces(char* text) {
    if (text == nullptr) return nullptr;
    // end walks to the terminator, then each trailing space is overwritten with a terminator,
    // stopping at text, so an all-space text becomes empty.
    char* end = text;
    while (*end != '\0') ++end;
    while (end > text && IsTrimSpace(end[-1])) *--end = '\0';
    return text;
}

char* TrimSpaces(char* text) {
    if (text == nullptr) return nullptr;
    // The trimmed part starts at the first non-space; when leading spaces were skipped it is
    // copied down with its terminator, so "  ab " becomes "ab" at text[0].
    char* start = TrimTrailingSpaces(SkipSpaces(text));
    if (start != text) {
        char* out = text;
        while ((*out++ = *start++) != '\0') {
        }
    }
    return text;
}
