// option_scan_test.cpp: the switches are looked for after the program's path,
// in the whole rest of the line; chain steps only at the start.
#include <gtest/gtest.h>

#include <string>

#include "option_scan.h"

namespace {

// Each case pairs a command line with the exact text that should follow the program path, its
// leading blank or tab kept.
struct PathCase {
    const char* line;
    const char* rest;
};

// Leading blanks are skipped. A quoted path ends at its closing quote even with no blank after it,
// and an unquoted one ends at the first blank or tab. An unclosed quote swallows the whole line,
// and a switch-like text inside a quoted path is never taken as an argument.
TEST(OptionScan, ArgumentsStartAfterTheProgramPath) {
    const PathCase cases[] = {
        {"pkg.exe /decom", " /decom"},
        {"\"C:\\My Files\\pkg.exe\" /quiet", " /quiet"},
        {"\"C:\\My Files\\pkg.exe\"/quiet", "/quiet"},
        {"Z:/tmp/decompiled/pkg.exe", ""},
        {"Z:/tmp/decompiled/pkg.exe /hidemsg", " /hidemsg"},
        {"  pkg.exe\t/log:x", "\t/log:x"},
        {"\"unterminated /decom", ""},
        {"", ""},
        {"\"/decom folder\\pkg.exe\"", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_STREQ(ArgumentsAfterProgramPath(c.line), c.rest) << c.line;
    }
    // A null line gives an empty string, not null.
    EXPECT_STREQ(ArgumentsAfterProgramPath(nullptr), "");
}

// The step must open the line exactly, in the same case and with no blank before it. The argument
// is the rest of the line with its spaces kept, and null means no match.
TEST(OptionScan, ChainStepsOnlyAtTheStart) {
    const struct {
        const char* line;
        const char* step;
        const char* argument;  // null: not a chain step
    } cases[] = {
        {"/copy:pkg.exe", "/copy:", "pkg.exe"},
        {"/copy:my pkg.exe", "/copy:", "my pkg.exe"},
        {"/delete:C:\\a\\tmp000.exe", "/delete:", "C:\\a\\tmp000.exe"},
        {"pkg.exe /copy:x.exe", "/copy:", nullptr},
        {"pkg.exe /1:/delete:C:\\file", "/delete:", nullptr},
        {" /delete:C:\\file", "/delete:", nullptr},
        {"/COPY:x.exe", "/copy:", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = ChainStepArgument(c.line, c.step);
        if (c.argument == nullptr) {
            EXPECT_EQ(got, nullptr) << c.line;
        } else {
            ASSERT_NE(got, nullptr) << c.line;
            EXPECT_STREQ(got, c.argument) << c.line;
        }
    }
}

// The match ignores case and may sit inside other text, as in "-x/quiet". A shorter prefix such as
// "/deco" does not match.
TEST(OptionScan, SwitchesMatchAnywhereInAnyCase) {
    EXPECT_NE(FindOptionCaseless(" /DeCoM", "/decom"), nullptr);
    EXPECT_NE(FindOptionCaseless(" -x/quiet", "/quiet"), nullptr);
    EXPECT_EQ(FindOptionCaseless(" /deco", "/decom"), nullptr);
    EXPECT_EQ(FindOptionCaseless("", "/decom"), nullptr);
    // A switch far behind a long argument is still found: no cut.
    std::string line = " " + std::string(5000, 'x') + " /decom";
    const char* hit = FindOptionCaseless(line.c_str(), "/decom");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(static_cast<size_t>(hit - line.c_str()), line.size() - 6);
}

// An unquoted value ends at whitespace. A quote may open after the colon or before the switch, and
// an unclosed quote runs to the end of the line. An empty value is OptionValueBad, and a missing
// switch is OptionAbsent. In every case the buffer is left holding a string.
TEST(OptionScan, SwitchValues) {
    const struct {
        const char* arguments;
        OptionValueResult result;
        const char* value;
    } cases[] = {
        {" /log:C:\\run.log /quiet", OptionValueRead, "C:\\run.log"},
        {" /LOG:C:\\Run.Log", OptionValueRead, "C:\\Run.Log"},
        {" /log:\"C:\\my logs\\run.log\" /quiet", OptionValueRead, "C:\\my logs\\run.log"},
        {" \"/log:C:\\my logs\\run.log\" /quiet", OptionValueRead, "C:\\my logs\\run.log"},
        {" /log:\"C:\\open ended", OptionValueRead, "C:\\open ended"},
        {" /log: /quiet", OptionValueBad, ""},
        {" /log:", OptionValueBad, ""},
        {" /quiet", OptionAbsent, ""},
    };
    for (const auto& c : cases) {
        char value[64];
        EXPECT_EQ(ReadOptionValue(c.arguments, "/log:", value, sizeof value), c.result) << c.arguments;
        EXPECT_STREQ(value, c.value) << c.arguments;
    }
    // "toolong" plus its NUL cannot fit in 4 bytes, so the value is refused and the buffer is
    // emptied rather than left with a cut value.
    char small[4];
    EXPECT_EQ(ReadOptionValue(" /log:toolong", "/log:", small, sizeof small), OptionValueBad);
    EXPECT_STREQ(small, "");
}

}  // namespace

#include "run_switches.h"

namespace {

// The default choice is Ask, and /quiet alone turns it to Keep. /overwrite gives Replace over both
// /quiet and /keep. An empty /log: or /target: sets badValue while the other switches are still
// read. Values keep their case and lose their quotes.
TEST(RunSwitches, ReadFromTheArguments) {
    const struct {
        const char* arguments;
        int quiet, help;
        FileChoice choice;
        const char* log;
        const char* target;
        int bad;
    } cases[] = {
        {"", 0, 0, FileChoiceAsk, "", "", 0},
        {" /QUIET", 1, 0, FileChoiceKeep, "", "", 0},
        {" /quiet /overwrite", 1, 0, FileChoiceReplace, "", "", 0},
        {" /keep /overwrite", 0, 0, FileChoiceReplace, "", "", 0},
        {" /keep", 0, 0, FileChoiceKeep, "", "", 0},
        {" /?", 0, 1, FileChoiceAsk, "", "", 0},
        {" /log:C:\\Logs\\Run.txt /target:\"D:\\Out Dir\"", 0, 0, FileChoiceAsk, "C:\\Logs\\Run.txt", "D:\\Out Dir", 0},
        {" /log:", 0, 0, FileChoiceAsk, "", "", 1},
        {" /quiet /target:", 1, 0, FileChoiceKeep, "", "", 1},
    };
    for (const auto& c : cases) {
        RunSwitches s;
        ReadRunSwitches(c.arguments, &s);
        EXPECT_EQ(s.quiet, c.quiet) << c.arguments;
        EXPECT_EQ(s.help, c.help) << c.arguments;
        EXPECT_EQ(s.fileChoice, c.choice) << c.arguments;
        EXPECT_STREQ(s.logPath, c.log) << c.arguments;
        EXPECT_STREQ(s.targetFolder, c.target) << c.arguments;
        EXPECT_EQ(s.badValue, c.bad) << c.arguments;
    }
}

}  // namespace
