// Tests of white-space trimming.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text_trim.h"

namespace {

// All 256 byte values are checked. Only 32 and 9 through 13 count as white space, as with isspace
// in the C locale. Bytes above 127 are passed as signed char and must not be taken as blanks.
TEST(TextTrim, WhiteSpaceIsTheCLocaleSet) {
    for (int c = 0; c < 256; ++c) {
        bool expected = c == 32 || (c >= 9 && c <= 13);
        EXPECT_EQ(IsTrimSpace(static_cast<char>(c)) != 0, expected) << c;
    }
}

// TrimSpaces works in place and returns the buffer it was given. All three functions return null
// when given null.
TEST(TextTrim, TrimsBothEndsInPlace) {
    struct Case {
        const char* input;
        const char* trimmed;
    } cases[] = {
        {"", ""},           {" \t\n\v\f\r", ""},        {"  C:\\dir name\\file.txt\t ", "C:\\dir name\\file.txt"},
        {"C:\\x", "C:\\x"}, {"\xA0x\xA0", "\xA0x\xA0"},  // 160 is not white space
    };
    for (const Case& c : cases) {
        // 64 characters holds the longest input in the table with its NUL.
        char buffer[64];
        strcpy(buffer, c.input);
        EXPECT_EQ(TrimSpaces(buffer), buffer);
        EXPECT_STREQ(buffer, c.trimmed) << '"' << c.input << '"';
    }
    EXPECT_EQ(TrimSpaces(nullptr), nullptr);
    EXPECT_EQ(TrimTrailingSpaces(nullptr), nullptr);
    EXPECT_EQ(SkipSpaces(static_cast<char*>(nullptr)), nullptr);
}

// SkipSpaces only returns a pointer past the leading blanks and leaves the buffer as it was. This
// is why TrimTrailingSpaces, given the same buffer, still returns its two leading blanks.
TEST(TextTrim, SkipAndTrailingAreSeparate) {
    char text[] = "  ab  ";
    EXPECT_STREQ(SkipSpaces(text), "ab  ");
    EXPECT_STREQ(TrimTrailingSpaces(text), "  ab");
}

}  // namespace
