// file_record.cpp: each extracted file, in the log and in the run's facts.
#include "file_record.h"

#include "extract_driver.h"
#include "run_log.h"
#include "run_record.h"
#include "safe_name.h"
#include "text_buffer.h"

namespace {

// The size of the file being written, from its open notice.
int32_t openSize;

bool TargetExists(const char* name) {
    char target[pathChars];
    return FormatText(target, sizeof target, "%s%s", targetDir, name) &&
           GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int32_t RecordedCabinetNotice(int32_t type, CabNotice* notice) {
    if (type == NoticeCloseOutput) {
        int32_t result = HandleCabinetNotice(type, notice);
        LogLine("file written: %s (%ld bytes)", notice->text1, static_cast<long>(openSize));
        return result;
    }
    if (type != NoticeOpenOutput) return HandleCabinetNotice(type, notice);
    const bool safe = IsSafeCabinetName(notice->text1) != 0;
    const bool existed = safe && TargetExists(notice->text1);
    openSize = notice->size;
    int32_t result = HandleCabinetNotice(type, notice);
    if (result == 0) {
        LogLine("file declined: %s (%s)", notice->text1,
                !safe     ? "name refused"
                : existed ? "existing file kept"
                          : "cannot be written there");
        if (!existed) NoteExtractFailed();
    } else if (result == -1 && !StopRequested()) {
        // A refused name ends the run as a failure; the log says why.
        LogLine(!safe ? "file declined: %s (name refused)" : "file not written: %s", notice->text1);
    }
    return result;
}
