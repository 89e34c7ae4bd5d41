// build_files_test.cpp: the file-system side of a build: folder listing, the
// payload cabinet made from a folder, the files a build writes, and the
// date stamps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "dos_time.h"
#include "folder_walk.h"
#include "host_files.h"
#include "pack_test_support.h"
#include "package_build.h"
#include "package_verify.h"

namespace fs = std::filesystem;

namespace {

// Fixture that gives each test its own payload tree under the temp folder. It holds b.txt, a.txt,
// sub/Y.txt and sub/deeper/z.bin, so every subfolder holds at least one file.
class BuildFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the test's name and the process id, so different tests, or two
        // runs at once, never share a tree.
        root = fs::temp_directory_path() /
               ("kestrel-pack-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "-" + std::to_string(getpid()));
        // Clears anything an earlier run left behind, so the listing sees only the four files
        // written below.
        fs::remove_all(root);
        fs::create_directories(root / "payload" / "sub" / "deeper");
        // b.txt is written before a.txt, so the order checked later cannot come from the order the
        // files were created.
        Write(root / "payload" / "b.txt", "bee");
        Write(root / "payload" / "a.txt", "a");
        // 5000 bytes gives the size check in ListingIsSortedAndRelative a value that no other file
        // here has.
        Write(root / "payload" / "sub" / "deeper" / "z.bin", std::string(5000, 'z'));
        // The capital Y makes sub\Y.txt sort ahead of sub\deeper\z.bin. A sort that ignored case
        // would put deeper first, since d comes before y.
        Write(root / "payload" / "sub" / "Y.txt", "why");
    }
    void TearDown() override { fs::remove_all(root); }

    // Binary mode keeps the text byte for byte. The unnamed stream is flushed and closed at the
    // end of the statement, so the file is complete before the next line runs.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    fs::path root;
};

TEST_F(BuildFilesTest, ListingIsSortedAndRelative) {
    HostWalk walk;
    std::string error;
    // ASSERT rather than EXPECT, so a failed listing stops the test before files[3] is read from
    // an empty vector.
    ASSERT_TRUE(ListHostFolder((root / "payload").string(), &walk, &error)) << error;
    const std::vector<HostInputFile>& files = walk.files;
    std::vector<std::string> names;
    for (const HostInputFile& file : files) names.push_back(file.relativeName);
    // Bytewise: capitals before small letters, '\' (0x5C) before letters.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "sub\\Y.txt", "sub\\deeper\\z.bin"}));
    // Index 3 is sub\deeper\z.bin in the order checked just above, so its size must be the 5000
    // bytes written in SetUp.
    EXPECT_EQ(files[3].size, 5000u);
}

TEST_F(BuildFilesTest, LinksAndMissingFoldersAreRefused) {
    HostWalk files;
    std::string error;
    // A path that does not exist at all gets the same "is not a folder" refusal as a path that is
    // not a directory.
    EXPECT_FALSE(ListHostFolder((root / "absent").string(), &files, &error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos);
    // The link points to a plain file inside the same folder. The listing is still refused, so any
    // link fails, wherever it points.
    fs::create_symlink(root / "payload" / "a.txt", root / "payload" / "link.txt");
    EXPECT_FALSE(ListHostFolder((root / "payload").string(), &files, &error));
    EXPECT_NE(error.find("links are not followed"), std::string::npos) << error;
}

// Runs one full build into two parts and checks the report against the files on disk. It then
// verifies the package, rebuilds and compares the bytes, and finally tries an output path inside
// the payload folder.
TEST_F(BuildFilesTest, BuildWritesPackageAndPartsThatVerify) {
    BuildRequest request;
    request.stubPath = FIXTURE_STUB;
    // The space in "My Setup" must carry through to the part names and to entry 465.
    request.outputPath = (root / "out" / "My Setup.exe").string();
    request.folder.folder = (root / "payload").string();
    // With fixedStamp set, the stored dates do not depend on when SetUp wrote the files, which the
    // byte-for-byte rebuild check below relies on.
    request.folder.fixedStamp = true;
    // Two parts: partPaths must hold two paths, and the second is "My Setup.002". Its base comes
    // from the output name without ".exe", padded to three digits.
    request.settings.splitParts = 2;
    fs::create_directories(root / "out");
    BuildReport report;
    std::string error;
    ASSERT_TRUE(BuildPackage(request, &report, &error)) << error;
    // 4 is the number of files SetUp wrote into payload.
    EXPECT_EQ(report.packedFiles, 4u);
    ASSERT_EQ(report.partPaths.size(), 2u);
    EXPECT_EQ(fs::path(report.partPaths[1]).filename(), "My Setup.002");
    // Entry 465 holds the part base name, the output file name without its extension.
    EXPECT_EQ(report.package.entries.at(465), "My Setup");
    // The file on disk is as long as the report says, so the report describes what was written and
    // not only what was planned.
    EXPECT_EQ(fs::file_size(request.outputPath), report.package.fileBytes);
    ASSERT_EQ(report.package.partSizes.size(), 2u);
    EXPECT_EQ(fs::file_size(report.partPaths[1]), report.package.partSizes[1]);

    VerifyReport verdict;
    // Verification reads the package back from disk. On failure, the verdict text is printed.
    ASSERT_TRUE(VerifyPackageFile(request.outputPath, &verdict, &error)) << error;
    EXPECT_TRUE(verdict.Passed()) << verdict.verdict;

    // The same request again gives the same bytes.
    const std::vector<uint8_t> first = ReadTestFile(request.outputPath);
    // The same request and the same report object are used again, and the output file is
    // overwritten.
    ASSERT_TRUE(BuildPackage(request, &report, &error)) << error;
    EXPECT_EQ(ReadTestFile(request.outputPath), first);

    // An output inside the packed folder would be packed by the next build.
    request.outputPath = (root / "payload" / "sub" / ".." / "pkg.exe").string();
    // The path has ".." in it, so the text does not start with payload/sub, yet it is refused. The
    // check therefore resolves ".." before comparing, the same rule that PathsInsideFolders
    // expects.
    EXPECT_FALSE(BuildPackage(request, &report, &error));
    EXPECT_NE(error.find("lies inside the folder"), std::string::npos) << error;
}

// Only the folder and the last extension are removed: "a.b.exe" keeps "a.b". A name without a dot,
// or with only a leading dot, stays whole.
TEST(BuildFiles, DefaultPartBaseNames) {
    const std::pair<const char*, const char*> cases[] = {{"setup.exe", "setup"},
                                                         {"out/setup.exe", "setup"},
                                                         {"a.b.exe", "a.b"},
                                                         {"noext", "noext"},
                                                         {".hidden", ".hidden"}};
    for (const auto& [path, base] : cases) EXPECT_EQ(DefaultPartBaseName(path), base) << path;
}

// Covers a trailing separator on the folder, a sibling whose name merely begins with the folder's
// name, and a path that leaves the folder through "..".
TEST(BuildFiles, PathsInsideFolders) {
    const fs::path temp = fs::temp_directory_path();
    EXPECT_TRUE(HostPathIsInside((temp / "x" / "y.exe").string(), (temp / "x").string()));
    EXPECT_TRUE(HostPathIsInside((temp / "x" / "y.exe").string(), (temp / "x" / "").string()));
    // "xy" begins with "x" as text but is another folder, so the test expects whole path parts to
    // be compared, not string prefixes.
    EXPECT_FALSE(HostPathIsInside((temp / "xy" / "y.exe").string(), (temp / "x").string()));
    // Once ".." is resolved, x/../y.exe is temp/y.exe, which lies beside x rather than in it.
    EXPECT_FALSE(HostPathIsInside((temp / "x" / ".." / "y.exe").string(), (temp / "x").string()));
}

// Date bits: year minus 1980 from bit 9 up, month at bits 5-8, day at bits 0-4. Time bits: hour
// from bit 11, minute at bits 5-10, seconds halved at bits 0-4. Example: 1980-01-01 gives
// (0<<9)|(1<<5)|1 = 0x21. The time 23:59:59 stores 29, and 12:30:01 stores 0.
TEST(BuildFiles, DosStamps) {
    struct StampCase {
        const char* text;
        bool ok;
        uint16_t date, time;
    };
    // 2107 is year 127, the largest that fits seven bits; 1979 and 2108 fall outside. 2100 is
    // refused because a year divisible by 100 but not by 400 is not a leap year. Missing seconds,
    // a trailing character or hour 24 also fail.
    const StampCase cases[] = {
        {"1980-01-01", true, 0x0021, 0},
        {"2107-12-31 23:59:59", true, static_cast<uint16_t>((127 << 9) | (12 << 5) | 31),
         static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)},
        {"2024-02-29 12:30:01", true, static_cast<uint16_t>((44 << 9) | (2 << 5) | 29),
         static_cast<uint16_t>((12 << 11) | (30 << 5) | 0)},
        {"2024-02-30", false, 0, 0},
        {"2023-02-29", false, 0, 0},
        {"2100-02-29", false, 0, 0},
        {"1979-12-31", false, 0, 0},
        {"2108-01-01", false, 0, 0},
        {"2024-01-01 24:00:00", false, 0, 0},
        {"2024-01-01 12:00", false, 0, 0},
        {"2024-01-01x", false, 0, 0},
        {"yesterday", false, 0, 0},
    };
    for (const StampCase& c : cases) {
        DosStamp stamp;
        std::string error;
        EXPECT_EQ(ParseDosStamp(c.text, &stamp, &error), c.ok) << c.text;
        // Date and time are checked only when the text was accepted. Refused cases make no claim
        // about what was left in stamp.
        if (c.ok) {
            EXPECT_EQ(stamp.date, c.date) << c.text;
            EXPECT_EQ(stamp.time, c.time) << c.text;
        }
    }
}

}  // namespace
