// command_line_test.cpp: options of kestrel-pack build and verify.
#include <gtest/gtest.h>

#include "code_page.h"
#include "pack_command_line.h"

namespace {

// The smallest valid build: a stub, an output and exactly one payload. Tests add their own options
// to it through With.
const std::vector<std::string> base = {"build", "--stub", "k.exe", "--output", "p.exe", "--files", "dir"};

// extra is taken by value, and base is copied, so base is never changed between tests.
std::vector<std::string> With(std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(CommandLine, BuildSettings) {
    PackCommand command;
    std::string error;
    // Each --args binds to the --program right before it, so the second program gets no arguments.
    // "469=" gives an entry with empty text, which is kept. --file-time also sets fixedStamp.
    ASSERT_TRUE(ParsePackCommandLine(With({"--program",    "a.exe",          "--args",
                                           "/x",           "--program",      "b.exe",
                                           "--no-cleanup", "--no-progress",  "--in-place",
                                           "--ask-folder", "--browse-title", "Pick",
                                           "--additional", "x.cab,y.cab",    "--optional",
                                           "z.cab",        "--split-parts",  "3",
                                           "--head-size",  "1000",           "--part-base",
                                           "pkg",          "--string",       "103=Title",
                                           "--string",     "469=",           "--compression",
                                           "none",         "--file-time",    "2020-02-03 04:05:06"}),
                                     &command, &error))
        << error;
    ASSERT_EQ(command.kind, PackCommandKind::Build);
    const PackageSettings& s = command.build.settings;
    ASSERT_EQ(s.programs.size(), 2u);
    EXPECT_EQ(s.programs[0].file, "a.exe");
    EXPECT_EQ(s.programs[0].arguments, "/x");
    EXPECT_EQ(s.programs[1].arguments, "");
    EXPECT_FALSE(s.cleanupWorkDir);
    EXPECT_FALSE(s.showProgress);
    EXPECT_TRUE(s.extractInPlace);
    EXPECT_TRUE(s.askForFolder);
    EXPECT_EQ(s.browseTitle, "Pick");
    EXPECT_EQ(s.additionalCabinets, "x.cab,y.cab");
    EXPECT_EQ(s.optionalCabinets, "z.cab");
    EXPECT_EQ(s.splitParts, 3u);
    EXPECT_EQ(s.headBytes, 1000u);
    EXPECT_EQ(s.partBaseName, "pkg");
    // The empty override for 469 must appear as an entry, not be dropped.
    EXPECT_EQ(s.overrides, (StringEntries{{103, "Title"}, {469, ""}}));
    EXPECT_EQ(command.build.folder.method, "none");
    EXPECT_TRUE(command.build.folder.fixedStamp);
    // 2020-02-03 packs as year 40 (2020-1980), month 2, day 3.
    EXPECT_EQ(command.build.folder.stamp.date, (40 << 9) | (2 << 5) | 3);
    // 04:05:06 stores 3 in the seconds field, because a DOS time keeps seconds in two-second
    // steps.
    EXPECT_EQ(command.build.folder.stamp.time, (4 << 11) | (5 << 5) | 3);
}

// Texts stay UTF-8 in the request; the build converts them to the code page
// (the refusal of a character the page lacks is in the build's table).
TEST(CommandLine, Utf8TextsBecomeWindows1252) {
    // With --utf8 the texts stay UTF-8 in the request, and EncodeCodePage converts them here. In
    // 1252, é becomes 0xE9, à becomes 0xE0 and the euro sign becomes 0x80. In 1251, Д becomes 0xC4
    // and а becomes 0xE0.
    PackCommand command;
    std::string error;
    ASSERT_TRUE(ParsePackCommandLine(
        With({"--utf8", "--browse-title", "D\xC3\xA9j\xC3\xA0", "--string", "103=\xE2\x82\xAC"}), &command, &error))
        << error;
    EXPECT_EQ(command.build.settings.browseTitle, "D\xC3\xA9j\xC3\xA0");
    std::string text;
    ASSERT_TRUE(EncodeCodePage(1252, command.build.settings.browseTitle, &text, &error)) << error;
    EXPECT_EQ(text, "D\xE9j\xE0");
    ASSERT_TRUE(EncodeCodePage(1252, command.build.settings.overrides.at(103), &text, &error)) << error;
    EXPECT_EQ(text, "\x80");
    // The character has no byte in 1252. The call fails, and the error quotes the character in its
    // UTF-8 form.
    EXPECT_FALSE(EncodeCodePage(1252, "\xE4\xB8\xAD.exe", &text, &error));
    EXPECT_NE(error.find("\xE4\xB8\xAD"), std::string::npos) << error;
    // Another single-byte page through iconv: Cyrillic in 1251.
    ASSERT_TRUE(EncodeCodePage(1251, "\xD0\x94\xD0\xB0.txt", &text, &error)) << error;
    EXPECT_EQ(text, "\xC4\xE0.txt");
    // Utf16OfCodePage reverses the 1251 bytes, giving back the Cyrillic letters.
    EXPECT_EQ(Utf16OfCodePage(1251, text), u"\u0414\u0430.txt");
    int page = 0;
    // Code page 932 is refused. Both "1250" and the "Windows-1250" spelling are accepted.
    EXPECT_FALSE(ParseCodePage("932", &page, &error));
    ASSERT_TRUE(ParseCodePage("Windows-1250", &page, &error));
    EXPECT_EQ(page, 1250);
}

// Options can be written as --opt=value or as --opt value. -o stands for --output and -q for
// quiet. When --no-progress is followed by --progress, the later one wins, so showProgress ends up
// true.
TEST(CommandLine, OptionForms) {
    PackCommand command;
    std::string error;
    // --opt=value, -o, --jobs and the flags with their negations.
    ASSERT_TRUE(
        ParsePackCommandLine({"build", "--stub=k.exe", "-o", "p.exe", "--files=dir", "--jobs=3", "--no-progress",
                              "--progress", "--force", "-q", "--codepage=1250", "--part-size", "64K"},
                             &command, &error))
        << error;
    EXPECT_EQ(command.build.stubPath, "k.exe");
    EXPECT_EQ(command.build.outputPath, "p.exe");
    EXPECT_EQ(command.control.jobs, 3u);
    EXPECT_TRUE(command.control.force);
    EXPECT_TRUE(command.quiet);
    EXPECT_TRUE(command.build.settings.showProgress);
    // The code page is kept as the text given and is read as a number only later, by
    // ParseCodePage.
    EXPECT_EQ(command.build.codePage, "1250");
    // "64K" is read as 64 × 1024 = 65536 bytes.
    EXPECT_EQ(command.build.partBytes, 65536u);
    // Help on every subcommand, and the version.
    for (const char* sub : {"build", "show", "verify"}) {
        // The same command object is reused on each pass, so kind and text must be set anew by
        // each call.
        ASSERT_TRUE(ParsePackCommandLine({sub, "--help"}, &command, &error)) << sub;
        EXPECT_EQ(command.kind, PackCommandKind::Help);
        EXPECT_NE(command.text.find(std::string("kestrel-pack ") + sub), std::string::npos) << command.text;
    }
    // -h with no subcommand also gives Help rather than the "subcommand is required" error.
    ASSERT_TRUE(ParsePackCommandLine({"-h"}, &command, &error));
    EXPECT_EQ(command.kind, PackCommandKind::Help);
    ASSERT_TRUE(ParsePackCommandLine({"--version"}, &command, &error));
    EXPECT_EQ(command.kind, PackCommandKind::Version);
    // A misspelled option is named with the nearest known one.
    EXPECT_FALSE(ParsePackCommandLine(With({"--compresion", "none"}), &command, &error));
    EXPECT_NE(error.find("did you mean --compression?"), std::string::npos) << error;
}

// Each branding and signing option is copied into the request unchanged. With these signing fields
// set, Requested reports a signing request.
TEST(CommandLine, BrandingAndSigningReachTheRequest) {
    PackCommand command;
    std::string error;
    ASSERT_TRUE(ParsePackCommandLine(With({"--title",
                                           "Acme Setup",
                                           "--icon",
                                           "a.ico",
                                           "--file-version",
                                           "1.2.3.4",
                                           "--product-version",
                                           "1.2",
                                           "--company",
                                           "Acme",
                                           "--product-name",
                                           "Rocket",
                                           "--description",
                                           "Installer",
                                           "--copyright",
                                           "(c) Acme",
                                           "--original-filename",
                                           "setup.exe",
                                           "--execution-level",
                                           "requireAdministrator",
                                           "--cert",
                                           "c.pem",
                                           "--key",
                                           "k.pem",
                                           "--timestamp-url",
                                           "http://ts",
                                           "--sign-description",
                                           "Rocket",
                                           "--sign-url",
                                           "https://acme"}),
                                     &command, &error))
        << error;
    // The execution level and the versions stay as text here; this parse does no check of their
    // form.
    const BrandingOptions& b = command.build.branding;
    EXPECT_EQ(b.title, "Acme Setup");
    EXPECT_EQ(b.iconPath, "a.ico");
    EXPECT_EQ(b.fileVersion, "1.2.3.4");
    EXPECT_EQ(b.productVersion, "1.2");
    EXPECT_EQ(b.companyName, "Acme");
    EXPECT_EQ(b.productName, "Rocket");
    EXPECT_EQ(b.fileDescription, "Installer");
    EXPECT_EQ(b.legalCopyright, "(c) Acme");
    EXPECT_EQ(b.originalFilename, "setup.exe");
    EXPECT_EQ(b.executionLevel, "requireAdministrator");
    const SigningOptions& s = command.build.signing;
    EXPECT_EQ(s.certificatePath, "c.pem");
    EXPECT_EQ(s.keyPath, "k.pem");
    EXPECT_EQ(s.timestampUrl, "http://ts");
    EXPECT_EQ(s.description, "Rocket");
    EXPECT_EQ(s.url, "https://acme");
    EXPECT_TRUE(s.Requested());
}

TEST(CommandLine, Mistakes) {
    // Each case pairs arguments with a piece of the expected error. --part-size and --split-parts
    // exclude each other. --args must follow --program directly, even with a flag between them.
    // --split-parts takes 1 to 999, and "2x" is named in the error. --head-size needs
    // --split-parts. A second --stub is refused. A --part-base holding a slash is refused.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "subcommand is required"},
        {{"pack"}, "subcommand is required"},
        {{"verify"}, "PACKAGE is required"},
        {{"verify", "a.exe", "b.exe"}, "extra argument: b.exe"},
        {{"build", "--stub", "k.exe", "--files", "d"}, "--output"},
        {{"build", "--stub", "k.exe", "--output", "p.exe"}, "exactly one payload"},
        {With({"--cabinet", "c.cab"}), "exactly one payload"},
        {With({"--part-size", "0"}), "--part-size needs a size"},
        {With({"--part-size", "1M", "--split-parts", "2"}), "cannot be combined"},
        {With({"--jobs", "0"}), "not in range"},
        {With({"--args", "x"}), "right after the --program"},
        {With({"--program", "a", "--no-cleanup", "--args", "x"}), "right after the --program"},
        {With({"--split-parts", "0"}), "1 to 999"},
        {With({"--split-parts", "1000"}), "1 to 999"},
        {With({"--split-parts", "2x"}), "2x"},
        {With({"--head-size", "10"}), "need --split-parts"},
        {With({"--string", "abc"}), "ID=TEXT"},
        {With({"--string", "70000=x"}), "ID=TEXT"},
        {With({"--file-time", "2020-13-01"}), "YYYY-MM-DD"},
        {With({"--file-time", "1979-12-31"}), "YYYY-MM-DD"},
        {With({"--marker", "CRC1,0x00000000", "--check-off"}), "cannot be combined"},
        {With({"--stub", "other.exe"}), "--stub: At Most 1"},
        {With({"--frobnicate"}), "unknown option"},
        {With({"--browse-title"}), "--browse-title: 1 required"},
        {With({"--split-parts", "2", "--part-base", "a/b"}), "without folder"},
    };
    // Each case gets a fresh command and error, so nothing from an earlier case can make it pass.
    for (const auto& [args, expected] : cases) {
        PackCommand command;
        std::string error;
        EXPECT_FALSE(ParsePackCommandLine(args, &command, &error)) << expected;
        // Only a substring is required, so the error can say more than the case lists.
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

}  // namespace
