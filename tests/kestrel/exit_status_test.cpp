// exit_status_test.cpp: the exit code decided from what a run noted.
#include <gtest/gtest.h>

#include "exit_status.h"

namespace {

// The RunFacts fields are taken by position here. A nonzero first field wins over everything else,
// even a failed extraction or a 3010. A set second field gives ExitExtractFailed, even when a
// program also failed to start. A set third field gives ExitProgramNotStarted over a program's
// 3010. Otherwise the fifth field, the waited program's code, is returned, and it is 0 when
// nothing ran.
TEST(ExitStatus, DecidedByOneRule) {
    const struct {
        const char* what;
        RunFacts facts;
        unsigned code;
    } cases[] = {
        {"nothing to start", {0, 0, 0, 0, 0}, 0},
        {"program ended with 0", {0, 0, 0, 1, 0}, 0},
        {"reboot required", {0, 0, 0, 1, 3010}, 3010},
        {"reboot initiated", {0, 0, 0, 2, 1641}, 1641},
        {"the last waited program counts", {0, 0, 0, 2, 7}, 7},
        {"a program not started", {0, 0, 1, 1, 3010}, ExitProgramNotStarted},
        {"extraction failed before programs", {0, 1, 0, 1, 0}, ExitExtractFailed},
        {"extraction failed and a program failed to start", {0, 1, 1, 0, 0}, ExitExtractFailed},
        {"damaged package", {ExitPackageInvalid, 0, 0, 0, 0}, ExitPackageInvalid},
        {"missing part", {ExitSourceAbsent, 1, 0, 0, 0}, ExitSourceAbsent},
        {"cancelled", {ExitUserCancelled, 0, 0, 1, 3010}, ExitUserCancelled},
        {"no work folder", {ExitWorkFolderFailed, 0, 0, 0, 0}, ExitWorkFolderFailed},
    };
    for (const auto& c : cases) EXPECT_EQ(DecideExitCode(c.facts), c.code) << c.what;
}

// The codes are pinned to the Windows Installer numbers named beside them, so that callers reading
// the exit code get those meanings. Renumbering any code fails here.
TEST(ExitStatus, CodesFollowWindowsInstallerConventions) {
    EXPECT_EQ(ExitUserCancelled, 1602u);      // ERROR_INSTALL_USEREXIT
    EXPECT_EQ(ExitExtractFailed, 1603u);      // ERROR_INSTALL_FAILURE
    EXPECT_EQ(ExitSourceAbsent, 1612u);       // ERROR_INSTALL_SOURCE_ABSENT
    EXPECT_EQ(ExitPackageInvalid, 1620u);     // ERROR_INSTALL_PACKAGE_INVALID
    EXPECT_EQ(ExitProgramNotStarted, 1627u);  // ERROR_FUNCTION_FAILED
    EXPECT_EQ(ExitBadCommandLine, 1639u);     // ERROR_INVALID_COMMAND_LINE
    EXPECT_EQ(ExitWorkFolderFailed, 82u);     // ERROR_CANNOT_MAKE
}

}  // namespace
