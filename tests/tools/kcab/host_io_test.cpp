// host_io_test.cpp: the POSIX CabIo callbacks and kcab's name and time rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "dos_time.h"
#include "host_io.h"
#include "name_rules.h"

namespace {

TEST(HostIo, OpenFlagsMapToPosix) {
    struct Case {
        int32_t flags;
        int expected;
    } cases[] = {
        {0x8000, O_RDONLY},
        {0x8001, O_WRONLY},
        {0x8002, O_RDWR},
        {0x8121, O_WRONLY | O_CREAT},  // the front end's output files
        {0x0301, O_WRONLY | O_CREAT | O_TRUNC},
        {0x0502, O_RDWR | O_CREAT | O_EXCL},
        {0x0009, O_WRONLY | O_APPEND},
        {0x4040, O_RDONLY},  // text and temporary have no POSIX meaning
    };
    for (const Case& c : cases) {
        // As the cases show, the low two bits pick the access mode, 0x0100 adds create, 0x0200
        // truncate, 0x0400 exclusive and 0x0008 append. O_CLOEXEC is masked off for the comparison
        // and must be set in every result.
        EXPECT_EQ(HostOpenFlags(c.flags) & ~O_CLOEXEC, c.expected) << std::hex << c.flags;
        EXPECT_NE(HostOpenFlags(c.flags) & O_CLOEXEC, 0);
    }
    // 0x100 maps to owner read and 0x80 to owner write.
    EXPECT_EQ(HostOpenMode(0x180), static_cast<unsigned>(S_IRUSR | S_IWUSR));  // 0600
    EXPECT_EQ(HostOpenMode(0x100), static_cast<unsigned>(S_IRUSR));
    EXPECT_EQ(HostOpenMode(0), 0u);
}

TEST(HostIo, ReadWriteSeekOnARealFile) {
    char path[] = "/tmp/kestrel-hostio-XXXXXX";
    // mkstemp makes a unique file, closed at once so that HostOpen can reopen it by name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    int32_t handle = HostOpen(path, 0x0302, 0x180);  // read-write, create, truncate
    ASSERT_NE(handle, -1);
    EXPECT_EQ(HostWrite(handle, "0123456789", 10), 10);
    // Seeking 0 from origin 1 answers the current position, after the 10 written bytes.
    EXPECT_EQ(HostSeek(handle, 0, 1), 10);
    EXPECT_EQ(HostSeek(handle, 3, 0), 3);
    char buffer[16] = {};
    // The zeroed buffer ends the 7 bytes read, so STREQ can compare them as a string.
    EXPECT_EQ(HostRead(handle, buffer, 16), 7);  // short at the end of the file
    EXPECT_STREQ(buffer, "3456789");
    EXPECT_EQ(HostRead(handle, buffer, 4), 0);
    // A negative target from the start is refused.
    EXPECT_EQ(HostSeek(handle, -1, 0), -1);
    EXPECT_EQ(HostClose(handle), 0);
    // The handle is gone after the first close, so a second close fails.
    EXPECT_NE(HostClose(handle), 0);
    EXPECT_EQ(HostOpen("/nonexistent/kestrel", 0x8000, 0x180), -1);
    unlink(path);
}

TEST(HostIo, StarOpensAnUnnamedScratchFile) {
    // Only the exact name "*" means scratch.
    EXPECT_TRUE(HostIsScratchName("*"));
    EXPECT_FALSE(HostIsScratchName("*x"));
    EXPECT_FALSE(HostIsScratchName("x*"));
    EXPECT_FALSE(HostIsScratchName(""));

    int32_t handle = HostOpen("*", 0x8302, 0x180);
    ASSERT_NE(handle, -1);
    std::string block(40000, 'q');
    EXPECT_EQ(HostWrite(handle, block.data(), static_cast<uint32_t>(block.size())), 40000);
    // Reads back the last 10 of the 40000 bytes.
    EXPECT_EQ(HostSeek(handle, 39990, 0), 39990);
    char buffer[10];
    EXPECT_EQ(HostRead(handle, buffer, 10), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string(10, 'q'));
    // It has no name left in any folder: its link count is 0.
    struct stat info;
    // The handle goes straight to fstat, so here a handle is a file descriptor.
    ASSERT_EQ(fstat(handle, &info), 0);
    EXPECT_EQ(info.st_nlink, 0u);
    EXPECT_EQ(HostClose(handle), 0);

    // A second scratch file is another file.
    int32_t a = HostOpen("*", 0x8302, 0x180);
    int32_t b = HostOpen("*", 0x8302, 0x180);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    EXPECT_EQ(HostWrite(a, "aa", 2), 2);
    // Seeking 0 from origin 2 answers b's size; 0 shows that a's write went to another file.
    EXPECT_EQ(HostSeek(b, 0, 2), 0);
    HostClose(a);
    HostClose(b);
}

TEST(SafeNames, CabinetNamesBecomeRelativePathsOrAreRefused) {
    struct Case {
        const char* name;
        const char* expected;  // null: refused
    } cases[] = {
        {"readme.txt", "readme.txt"},
        {"docs\\guide.txt", "docs/guide.txt"},
        {"a/b\\c", "a/b/c"},
        {"a\\\\b", "a/b"},
        {".\\a", nullptr},  // kestrel refuses a "." folder as well
        {"a..b", "a..b"},
        {"..x", "..x"},
        {"..\\x", nullptr},
        {"a\\..\\x", nullptr},
        {"a/../x", nullptr},
        {"a\\..", nullptr},
        {"..", nullptr},
        {"C:x", nullptr},
        {"C:\\x", nullptr},
        {"a:b", nullptr},
        {"\\abs", nullptr},
        {"/abs", nullptr},
        {"\\\\server\\share", nullptr},
        {"", nullptr},
        {".", nullptr},
        {"\\", nullptr},
    };
    for (const Case& c : cases) {
        std::string relative, reason;
        // Backslashes become slashes and repeated separators collapse. Any "." or ".." component,
        // any colon, a leading separator and an empty name are refused, while dots inside a
        // component stay.
        const bool ok = CabNameToRelativePath(c.name, &relative, &reason);
        EXPECT_EQ(ok, c.expected != nullptr) << c.name;
        // A refused name must come with a reason; an accepted name that should be refused has
        // already failed the check above.
        if (ok && c.expected) {
            EXPECT_EQ(relative, c.expected) << c.name;
        } else if (!ok) {
            EXPECT_FALSE(reason.empty()) << c.name;
        }
    }
}

TEST(SafeNames, ContinuationCabinetNamesMustBePlain) {
    EXPECT_TRUE(IsPlainFileName("out2.cab"));
    // A continuation name may hold no separator and no colon, and may not be empty, "." or "..".
    for (const char* name : {"", ".", "..", "../x.cab", "a/b.cab", "a\\b.cab", "C:x.cab"}) {
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    }
}

TEST(DosTime, WordsFormatAndConvert) {
    // The date word holds years since 1980 from bit 9, the month from bit 5 and the day. The time
    // word holds hours from bit 11, minutes from bit 5 and seconds halved, so 10 prints as 20.
    EXPECT_EQ(FormatDosDateTime((44 << 9) | (5 << 5) | 17, (13 << 11) | (45 << 5) | 10), "2024-05-17 13:45:20");
    // Zero fields print as they stand, month and day 0 included.
    EXPECT_EQ(FormatDosDateTime(0, 0), "1980-00-00 00:00:00");

    // With TZ set to UTC, the expected moment 1715953520 does not depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    time_t moment = 0;
    ASSERT_TRUE(TimeFromDos((44 << 9) | (5 << 5) | 17, (13 << 11) | (45 << 5) | 10, &moment));
    EXPECT_EQ(moment, 1715953520);
    uint16_t date = 0, time = 0;
    // Second 21 is stored as 10, that is 20 seconds.
    DosFromTime(moment + 1, &date, &time);  // odd seconds round down
    EXPECT_EQ(date, (44 << 9) | (5 << 5) | 17);
    EXPECT_EQ(time, (13 << 11) | (45 << 5) | 10);
    // A moment before 1980 comes out as the first DOS day and second.
    DosFromTime(0, &date, &time);  // 1970: before DOS time begins
    EXPECT_EQ(FormatDosDateTime(date, time), "1980-01-01 00:00:00");
    EXPECT_FALSE(TimeFromDos(0, 0, &moment));                    // month 0
    // (1 << 5) | 1 is the valid date 1980-01-01, so only hour 24 makes this fail.
    EXPECT_FALSE(TimeFromDos((1 << 5) | 1, 24 << 11, &moment));  // hour 24
}

}  // namespace
