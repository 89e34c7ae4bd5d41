// extract_output.cpp: the existing-file policy, temporary names and renames.
#include "extract_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the trailing slash, so "a/b.txt" gives "a/" and a bare name gives "", and the result can
// be put before a new name as it is.
std::string FolderPart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

OutputDecision Decision(OutputAction action, const std::string& reason = std::string()) {
    OutputDecision decision;
    decision.action = action;
    decision.reason = reason;
    return decision;
}

}  // namespace

OutputDecision DecideOutput(const std::string& path, ExistingPolicy policy, bool haveStoredTime, time_t storedTime) {
    struct stat info;
    // lstat, not stat, so a symbolic link is judged as the link itself; any failure of lstat, not
    // only a missing name, is taken as a free name.
    if (lstat(path.c_str(), &info) != 0) {
        return Decision(OutputAction::Write);
    }
    const bool isFolder = S_ISDIR(info.st_mode);
    const bool isLink = S_ISLNK(info.st_mode);
    const bool isFile = S_ISREG(info.st_mode);
    // By its mode bits, not access(): for root every file is writable.
    const bool readOnly = isFile && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // Skip is tested before the type checks, so with --skip-existing even a folder or other
    // non-file at the name is skipped, not refused.
    if (policy == ExistingPolicy::Skip) {
        return Decision(OutputAction::Skip, "it exists (--skip-existing)");
    }
    if (isFolder) {
        return Decision(OutputAction::Refuse, "a folder of that name exists; it is never replaced by a file");
    }
    if (!isFile && !isLink) {
        return Decision(OutputAction::Refuse, "something other than a file exists at that name");
    }
    // Overwrite ends at Replace below for a regular file or a link; Skip cannot arrive here, and
    // its case is listed only so that every enumerator is covered.
    switch (policy) {
        case ExistingPolicy::Refuse:
            return Decision(OutputAction::Refuse, std::string(isLink ? "a symbolic link" : "a file") +
                                                      " of that name exists (--overwrite replaces it, --skip-existing "
                                                      "leaves it quietly)");
        case ExistingPolicy::KeepNewer:
            if (isLink) {
                return Decision(OutputAction::Refuse,
                                "a symbolic link of that name exists; only --overwrite replaces it");
            }
            if (readOnly) {
                return Decision(OutputAction::Refuse,
                                "a read-only file of that name exists; only --overwrite replaces it");
            }
            // Equal times skip as well: an existing file with time 200 is kept against a stored
            // 200 and replaced against 300. Without a stored time the file is kept.
            if (!haveStoredTime || info.st_mtime >= storedTime) {
                return Decision(OutputAction::Skip,
                                "the file there is as new as the stored one or newer (--keep-newer)");
            }
            return Decision(OutputAction::Replace);
        case ExistingPolicy::Overwrite:
        case ExistingPolicy::Skip: break;
    }
    return Decision(OutputAction::Replace);
}

int CreateTemporaryBeside(const std::string& path, std::string* temporaryPath, std::string* problem) {
    // "docs/report.txt" gives "docs/.kcab-report.txt-XXXXXX"; the name part is cut to its first 40
    // bytes, and a name without a folder puts the file in the current folder.
    std::string pattern = FolderPart(path) + ".kcab-" + NamePart(path).substr(0, 40) + "-XXXXXX";
    // mkostemp replaces the six X's in pattern itself and creates the file exclusively, so pattern
    // then holds the temporary file's real name; O_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = mkostemp(&pattern[0], O_CLOEXEC);
    if (fd < 0) {
        *problem = "cannot create a file in " + (FolderPart(path).empty() ? std::string(".") : FolderPart(path)) +
                   ": " + std::strerror(errno);
        return -1;
    }
    *temporaryPath = pattern;
    return fd;
}

bool CommitTemporary(const std::string& temporaryPath, const std::string& path, bool replace, std::string* problem) {
    int result = 0;
    if (replace) {
        // rename replaces a link itself, never the file that it points to.
        result = rename(temporaryPath.c_str(), path.c_str());
    } else {
        result = renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        // EINVAL and ENOSYS come from a file system or kernel without RENAME_NOREPLACE; EEXIST is
        // not retried and is reported below.
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link fails
            // just the same when the name is taken.
            result = link(temporaryPath.c_str(), path.c_str());
            // link leaves both names in place, so the temporary name is removed only after the
            // real name exists.
            if (result == 0) unlink(temporaryPath.c_str());
        }
    }
    // The message is built before unlink so that errno still holds the failure of rename,
    // renameat2 or link.
    if (result != 0) {
        *problem = "cannot rename the finished file to " + path + ": " +
                   (errno == EEXIST ? std::string("something else took the name meanwhile") : std::strerror(errno));
        unlink(temporaryPath.c_str());
        return false;
    }
    return true;
}
