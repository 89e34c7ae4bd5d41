// host_layer_test.cpp: the tools' host layer: names judged by kestrel's own
// rule and by what Windows creates, the name key that Windows compares,
// the folder walk's policy, stamps in UTC, and outputs that survive a
// failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "code_page.h"
#include "dos_time.h"
#include "folder_walk.h"
#include "host_cabinet.h"
#include "host_files.h"
#include "name_rules.h"

namespace fs = std::filesystem;

namespace {

// CheckStoredName counts the prefix characters with the name against a total of 259. "..x" is
// accepted, so only ".." as a whole part is refused. Device names are refused even with an
// extension or inside a subfolder. Trailing dots and spaces are refused in folder parts too.
TEST(HostNames, StoredNamesFollowKestrelAndWindows) {
    struct Case {
        std::string name;
        size_t prefix;
        const char* reason;  // null: accepted
    };
    const Case cases[] = {
        {"setup.exe", workFolderPrefixChars, nullptr},
        {"docs\\guide.txt", workFolderPrefixChars, nullptr},
        {"..x", workFolderPrefixChars, nullptr},
        {"CON.txt", workFolderPrefixChars, "device name"},
        {"sub\\lpt1", workFolderPrefixChars, "device name"},
        {"..\\up.txt", workFolderPrefixChars, "kestrel refuses it"},
        {"C:x", workFolderPrefixChars, "kestrel refuses it"},
        {"\\abs", workFolderPrefixChars, "kestrel refuses it"},
        {"a*b.txt", workFolderPrefixChars, "Windows cannot create it"},
        {"a?b.txt", workFolderPrefixChars, "Windows cannot create it"},
        {"a\"b", workFolderPrefixChars, "Windows cannot create it"},
        {std::string("tab\tname"), workFolderPrefixChars, "Windows cannot create it"},
        {"trailing.", workFolderPrefixChars, "Windows drops"},
        {"trailing ", workFolderPrefixChars, "Windows drops"},
        {"dir.\\file", workFolderPrefixChars, "Windows drops"},
        {"a\\\\b", workFolderPrefixChars, "empty folder name"},
        // 259 characters in all fit kestrel's buffers; 260 do not.
        {std::string(259 - workFolderPrefixChars, 'n'), workFolderPrefixChars, nullptr},
        {std::string(260 - workFolderPrefixChars, 'n'), workFolderPrefixChars, "passes the 259 characters"},
        {std::string(255, 'n'), 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string reason;
        // reason is printed with every failure, so a wrong acceptance or refusal shows the text
        // that was returned.
        const bool ok = CheckStoredName(c.name, c.prefix, &reason);
        EXPECT_EQ(ok, c.reason == nullptr) << c.name << ": " << reason;
        if (c.reason != nullptr) {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        }
    }
}

TEST(HostNames, WindowsComparesNamesWithoutCapitals) {
    // Keys are compared under one code page. 1252 pairs ÿ at 0xFF with Ÿ at 0x9F, '/' matches '\',
    // and ß is not expanded to "ss".
    const std::pair<std::pair<int, std::string>, std::pair<std::string, bool>> cases[] = {
        {{1252, "Plain.TXT"}, {"plain.txt", true}},
        {{1252, "caf\xC9.txt"}, {"caf\xE9.txt", true}},  // É and é
        {{1252, "\x8A"}, {"\x9A", true}},                // Š and š
        {{1252, "\xFF"}, {"\x9F", true}},                // ÿ and Ÿ
        {{1252, "a/b"}, {"A\\B", true}},
        {{1252, "a.txt"}, {"b.txt", false}},
        {{1251, "\xC4"}, {"\xE4", true}},  // Д and д
        {{1250, "\xA3"}, {"\xB3", true}},  // Ł and ł
        {{1252, "\xDF"}, {"ss", false}},   // ß stays itself
    };
    for (const auto& [left, right] : cases) {
        EXPECT_EQ(WindowsNameKey(left.first, left.second) == WindowsNameKey(left.first, right.first), right.second)
            << left.second << " / " << right.first;
    }
}

// in/empty/deeper holds folders but no files; in/sub holds b.txt and in holds a.txt. Unlike
// BuildFilesTest, the folder name does not include a process id.
class HostWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("kestrel-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root / "in" / "empty" / "deeper");
        fs::create_directories(root / "in" / "sub");
        std::ofstream(root / "in" / "sub" / "b.txt") << "bee";
        std::ofstream(root / "in" / "a.txt") << "a";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(HostWalkTest, EmptyFoldersAreLeftOutWithANote) {
    HostWalk walk;
    std::string error;
    // The walk succeeds despite the empty folders; they are reported in notes rather than as an
    // error.
    ASSERT_TRUE(ListHostFolder((root / "in").string(), &walk, &error)) << error;
    ASSERT_EQ(walk.files.size(), 2u);
    EXPECT_EQ(walk.files[0].relativeName, "a.txt");
    EXPECT_EQ(walk.files[1].relativeName, "sub\\b.txt");
    ASSERT_EQ(walk.notes.size(), 1u);
    // The two nested empty folders give one note, and that note names the innermost, deeper.
    EXPECT_NE(walk.notes[0].find("deeper"), std::string::npos) << walk.notes[0];
}

TEST_F(HostWalkTest, LinksAndSpecialFilesAreRefusedByName) {
    HostWalk walk;
    std::string error;
    fs::create_directory_symlink(root / "in" / "sub", root / "in" / "linked");
    EXPECT_FALSE(ListHostFolder((root / "in").string(), &walk, &error));
    EXPECT_NE(error.find("linked is a symbolic link"), std::string::npos) << error;
    // The link is removed, so the next refusal can only come from the pipe.
    fs::remove(root / "in" / "linked");
    ASSERT_EQ(mkfifo((root / "in" / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(ListHostFolder((root / "in").string(), &walk, &error));
    EXPECT_NE(error.find("pipe is not a regular file"), std::string::npos) << error;
    // Inputs named directly are followed; two inputs of one name collide.
    fs::remove(root / "in" / "pipe");
    // The same path given twice is followed as a named input, but both copies would be stored as
    // "a.txt", which is refused.
    EXPECT_FALSE(ListHostInputs({(root / "in" / "a.txt").string(), (root / "in" / "a.txt").string()}, &walk, &error));
    EXPECT_NE(error.find("both be stored as \"a.txt\""), std::string::npos) << error;
}

// HostAtomicFile writes to a temporary file beside the target. Dropping it without Commit removes
// the temporary file and keeps the old one. WriteAt patches bytes already written, turning "new!"
// into "New!" before Commit puts it in place.
TEST_F(HostWalkTest, AnAtomicOutputKeepsTheOldFileUntilCommit) {
    const std::string path = (root / "out.bin").string();
    std::ofstream(path) << "old";
    {
        HostAtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, &error)) << error;
        ASSERT_TRUE(file.Write(reinterpret_cast<const uint8_t*>("new!"), 4));
        EXPECT_TRUE(fs::exists(file.TemporaryPath()));
        // Dropped without Commit: the old file stays, the temporary one goes.
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadHostFile(path, &bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
    // Exactly two entries, in/ and out.bin, so no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);  // in/ and out.bin
    HostAtomicFile file;
    ASSERT_TRUE(file.Open(path, &error)) << error;
    ASSERT_TRUE(file.Write(reinterpret_cast<const uint8_t*>("new!"), 4));
    ASSERT_TRUE(file.WriteAt(0, reinterpret_cast<const uint8_t*>("N"), 1));
    ASSERT_TRUE(file.Commit(&error)) << error;
    ASSERT_TRUE(ReadHostFile(path, &bytes, &error));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "New!");
}

// Sink that keeps the bytes of the last cabinet it is handed and always reports success.
class CabinetInMemory : public CabCabinetSink {
public:
    bool TakeCabinet(uint32_t, const std::string&, const std::vector<uint8_t>& bytes) override {
        cabinet = bytes;
        return true;
    }
    std::vector<uint8_t> cabinet;
};

// Many small folders, so that workers run ahead of the writer, finish out of
// order and wait for it: the bytes are those of one job, every time.
TEST_F(HostWalkTest, FoldersOnSeveralJobsGiveTheSameCabinet) {
    std::vector<HostCabinetFile> files;
    // 60 files of 9000 + 131n bytes, from 9000 up to 16729, filled with a pattern that depends on
    // n so that the files differ.
    for (int n = 0; n < 60; ++n) {
        const fs::path path = root / ("f" + std::to_string(n));
        std::string content;
        for (int i = 0; i < 9000 + n * 131; ++i)
            content += static_cast<char>((i * (n + 3)) % 97 + (i % 7 == 0 ? n : 0));
        std::ofstream(path, std::ios::binary) << content;
        HostCabinetFile file;
        file.path = path.string();
        file.storedName = "f" + std::to_string(n);
        file.size = content.size();
        files.push_back(file);
    }
    std::vector<uint8_t> first;
    // For each method the first one-job run sets first, and every later run, including the closing
    // one-job run, must match it. first is set again for each method, since methods give different
    // bytes.
    for (const char* method : {"mszip", "quantum:15", "none"}) {
        for (unsigned jobs : {1u, 2u, 4u, 1u}) {
            SCOPED_TRACE(std::string(method) + ", " + std::to_string(jobs) + " jobs");
            HostCabinetOptions options;
            std::string error;
            ASSERT_TRUE(ParseCabMethod(method, &options.method, &error));
            // Files of 9000 to 16729 bytes in folders of 40000 give about three or four files
            // each, so 60 files make well over the 10 folders checked below.
            options.folderBytes = 40000;  // about 4 files a folder
            options.jobs = jobs;
            uint64_t progressed = 0;
            // The callback keeps the latest done count, which must end at the sum of all file
            // sizes.
            options.progress = [&progressed](uint64_t done, uint64_t) { progressed = done; };
            CabinetInMemory sink;
            CabWriteResult result;
            ASSERT_TRUE(WriteHostCabinets(files, options, &sink, &result, &error)) << error;
            if (jobs == 1) first = sink.cabinet;
            EXPECT_EQ(sink.cabinet, first);
            // The spooled cabinet that kestrel-pack streams is the same, byte for byte.
            SpooledCabinet spooled;
            ASSERT_TRUE(WriteSpooledCabinet(files, options, &spooled, &error)) << error;
            // TotalBytes is known before any read. The buffer is filled in two reads, 100 bytes
            // and then the rest, and a read past the end must fail.
            std::vector<uint8_t> streamed(static_cast<size_t>(spooled.TotalBytes()));
            ASSERT_TRUE(spooled.Read(streamed.data(), 100));
            ASSERT_TRUE(spooled.Read(streamed.data() + 100, streamed.size() - 100));
            EXPECT_FALSE(spooled.Read(streamed.data(), 1));
            EXPECT_EQ(streamed, first);
            uint64_t total = 0;
            for (const HostCabinetFile& file : files) total += file.size;
            EXPECT_EQ(progressed, total);
            // The two bytes are read little-endian.
            EXPECT_GT(sink.cabinet[26] | (sink.cabinet[27] << 8), 10);  // folder count in the header
        }
    }
    // A file that shrank after the listing is named, with any number of jobs.
    fs::resize_file(root / "f30", 10);
    for (unsigned jobs : {1u, 3u}) {
        HostCabinetOptions options;
        options.folderBytes = 40000;
        options.jobs = jobs;
        CabinetInMemory sink;
        CabWriteResult result;
        std::string error;
        EXPECT_FALSE(WriteHostCabinets(files, options, &sink, &result, &error));
        EXPECT_NE(error.find("f30 is shorter than when the folder was listed"), std::string::npos) << error;
    }
}

// DosStampOfUtc must give the same stamp under Kolkata and New York, while DosFromTime uses local
// time. At UTC+5:30, 22:13:20 becomes 03:43:20 on the next day, and the even seconds mean no
// two-second rounding.
TEST(HostStamps, UtcStampsDoNotDependOnTheZone) {
    const char* old = std::getenv("TZ");
    // The value is copied now because setenv may change or free what getenv returned.
    const std::string saved = old != nullptr ? old : "";
    const time_t moment = 1700000000;  // 2023-11-14 22:13:20 UTC
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    const DosStamp india = DosStampOfUtc(moment);
    uint16_t localDate = 0, localTime = 0;
    DosFromTime(moment, &localDate, &localTime);
    setenv("TZ", "America/New_York", 1);
    tzset();
    const DosStamp newYork = DosStampOfUtc(moment);
    // TZ is restored before the checks run, so a failed EXPECT cannot leave the zone changed for
    // later tests.
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    EXPECT_EQ(india.date, newYork.date);
    EXPECT_EQ(india.time, newYork.time);
    EXPECT_EQ(FormatDosDateTime(india.date, india.time), "2023-11-14 22:13:20");
    EXPECT_EQ(FormatDosDateTime(localDate, localTime), "2023-11-15 03:43:20");  // the local form differs
}

}  // namespace
