// extract_output.h: how an extracted file reaches its name without losing a
// file that was there before.
//
// Every file is written under a temporary name in its own folder and renamed
// to its real name only when all of its bytes are written, so an interrupted
// or failed extraction never leaves a half-written file under the real name
// and never removes the file that stood there. What is done with a file that
// already exists is the caller's choice (ExistingPolicy); whatever the policy,
// nothing is written through a symbolic link (a link is at most replaced
// itself) and a folder is never replaced by a file.
#pragma once

#include <ctime>
#include <string>

enum class ExistingPolicy {
    Refuse,     // the default: an existing name is left alone and reported as a failure
    Skip,       // an existing name is left alone quietly
    KeepNewer,  // a writable regular file older than the stored one is replaced
    Overwrite,  // regular files (read-only ones too) and links are replaced
};

enum class OutputAction {
    Write,    // the name is free: write the file
    Replace,  // write the file and replace what stands at the name
    Skip,     // leave the name alone; not a failure
    Refuse,   // leave the name alone; a failure that the user must see
};

struct OutputDecision {
    OutputAction action = OutputAction::Write;
    std::string reason;  // for Skip and Refuse: why, for a person
};

// Decides for path (which may or may not exist) under policy; storedTime is
// the file's time in the cabinet, valid when haveStoredTime.
OutputDecision DecideOutput(const std::string& path, ExistingPolicy policy, bool haveStoredTime, time_t storedTime);

// Creates an empty temporary file beside path (same folder, a hidden name
// that no cabinet name can collide with by chance). The descriptor, or -1
// with *problem set.
int CreateTemporaryBeside(const std::string& path, std::string* temporaryPath, std::string* problem);

// Gives the finished temporary file its real name. With replace the name may
// be taken (by a regular file or a link, which is replaced, not followed);
// without it the rename fails when anything has taken the name meanwhile.
// On failure the temporary file is removed and *problem says why.
bool CommitTemporary(const std::string& temporaryPath, const std::string& path, bool replace, std::string* problem);
