// kcab_decode.cpp: list, extract and test, through the cabinet decoder.
//
// All three walk the cabinet with CabDecoderExtract. List declines every file,
// so no data block is read and every entry is announced. Extract and test
// accept every file; extract writes it under the target folder (through a
// temporary name, see extract_output.h), test into /dev/null.
//
// A cabinet of a set is walked from the cabinet given to the end of the set:
// one extraction call per cabinet, each finishing the files that begin in its
// cabinet (the decoder follows a file into the next cabinets by itself), the
// next cabinet found by the name that the current one stores, beside it.
// Files continued from a cabinet before the first one walked cannot be
// decoded and are only announced. Continuation cabinets are opened only under
// names that cannot point anywhere else.
//
// A kestrel package is read as the cabinet that its payload (and split parts)
// hold, after kestrel's verdict on its marker has been reported.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cabdecode.h"
#include "cabinet_summary.h"
#include "dos_time.h"
#include "extract_output.h"
#include "host_io.h"
#include "kcab.h"
#include "name_codepage.h"
#include "package_payload.h"
#include "name_rules.h"

namespace {

// Beyond this many cabinets a set is taken to loop.
const int maxSetCabinets = 65536;

// The temporary file being written, for the signal handler: an interrupted
// extraction removes it rather than leave a hidden half-written file.
char interruptedTemporary[4096];
volatile sig_atomic_t haveInterruptedTemporary = 0;

void RemoveTemporaryAndExit(int signalNumber) {
    if (haveInterruptedTemporary) unlink(interruptedTemporary);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void NoteTemporary(const std::string& path) {
    haveInterruptedTemporary = 0;
    if (path.empty() || path.size() >= sizeof interruptedTemporary) return;
    std::memcpy(interruptedTemporary, path.c_str(), path.size() + 1);
    haveInterruptedTemporary = 1;
}

struct DecodeSession {
    DecodeOptions options;
    NameCodepage names;
    std::string targetDir;    // with a trailing '/', or empty
    std::string cabinetDir;   // folder of the cabinets, with a trailing '/', or empty
    mode_t fileMode = 0666;   // 0666 less the umask
    int walkStep = 0;         // 0 for the cabinet given, 1 for the next one, ...
    bool sawCabinet = false;  // the current call has reported its own cabinet
    std::string nextCabinet;  // ...and the name of the next one it stores
    // The file being written, while its bytes arrive.
    std::string temporaryPath, finalPath;
    bool replaceFinal = false;
    // Counts for the summary and the exit status.
    int failedFiles = 0;   // refused, unconvertible or unwritable
    int skippedFiles = 0;  // left alone by the existing-file policy
    int filesDone = 0;
    unsigned long long bytesDone = 0;
    std::set<std::string> methods;
    std::string stopReason;  // why a callback stopped the walk
};

const char* NextCabinetProblem(int code) {
    switch (code) {
        case CabErrOpen: return "is missing or cannot be opened";
        case CabErrNotCabinet: return "is not a cabinet";
        case CabErrVersion: return "has an unsupported format version";
        case CabErrWrongCabinet: return "does not belong to this set (other set id or position)";
        case CabErrReserve: return "has other reserve sizes than this set";
        case CabErrCorrupt: return "is damaged";
        default: return "cannot be used";
    }
}

// A stored name for messages: printable ASCII as it is, other bytes as \xNN.
std::string EscapedName(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

// The name of the entry in UTF-8; false (reported and counted) when it
// cannot be converted.
bool EntryName(DecodeSession* session, const CabNotice* notice, std::string* name) {
    std::string reason;
    if (session->names.StoredToUtf8(notice->text1, notice->attributes, name, &reason)) return true;
    std::fprintf(stderr, "kcab: the name \"%s\" cannot be converted: %s; it was skipped\n",
                 EscapedName(notice->text1).c_str(), reason.c_str());
    ++session->failedFiles;
    *name = EscapedName(notice->text1);
    return false;
}

// Creates every folder of relative (a '/'-joined path) below root; the last
// component is the file and is not created. For names from a cabinet
// (followLinks false) it refuses to pass through anything that is not a real
// folder, so a link planted in the target cannot lead out; the target folder
// that the user names may itself be reached through links.
bool MakeParentFolders(const std::string& root, const std::string& relative, bool followLinks, std::string* problem) {
    size_t slash = relative.find('/');
    while (slash != std::string::npos) {
        const std::string folder = root + relative.substr(0, slash);
        if (slash == 0 || relative[slash - 1] == '/') {
            // The root of an absolute target, or a doubled separator.
            slash = relative.find('/', slash + 1);
            continue;
        }
        struct stat info;
        if ((followLinks ? stat(folder.c_str(), &info) : lstat(folder.c_str(), &info)) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                *problem = folder + " exists and is not a folder";
                return false;
            }
        } else if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *problem = "cannot create folder " + folder + ": " + std::strerror(errno);
            return false;
        }
        slash = relative.find('/', slash + 1);
    }
    return true;
}

// 0 means "skip" to the decoder; a descriptor 0 moves to another number.
int32_t UsableHandle(int fd) {
    if (fd != 0) return fd;
    int other = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return other;
}

int32_t OpenOutput(DecodeSession* session, const CabNotice* notice) {
    std::string name;
    const bool named = EntryName(session, notice, &name);
    if (session->options.mode == DecodeMode::Test) {
        const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            session->stopReason = std::string("cannot open /dev/null: ") + std::strerror(errno);
            return -1;
        }
        return UsableHandle(fd);
    }
    if (!named) return 0;
    std::string relative, reason;
    if (!CabNameToRelativePath(name, &relative, &reason)) {
        std::fprintf(stderr, "kcab: refused \"%s\": %s; it was not extracted\n", name.c_str(), reason.c_str());
        ++session->failedFiles;
        return 0;
    }
    std::string problem;
    if (!MakeParentFolders(session->targetDir, relative, false, &problem)) {
        std::fprintf(stderr, "kcab: skipped \"%s\": %s\n", name.c_str(), problem.c_str());
        ++session->failedFiles;
        return 0;
    }
    const std::string path = session->targetDir + relative;
    time_t storedTime = 0;
    const bool haveTime = TimeFromDos(notice->date, notice->time, &storedTime);
    const OutputDecision decision = DecideOutput(path, session->options.existing, haveTime, storedTime);
    if (decision.action == OutputAction::Skip) {
        ++session->skippedFiles;
        return 0;
    }
    if (decision.action == OutputAction::Refuse) {
        std::fprintf(stderr, "kcab: not extracted \"%s\": %s\n", name.c_str(), decision.reason.c_str());
        ++session->failedFiles;
        return 0;
    }
    std::string temporaryPath;
    const int fd = CreateTemporaryBeside(path, &temporaryPath, &problem);
    if (fd < 0) {
        std::fprintf(stderr, "kcab: skipped \"%s\": %s\n", name.c_str(), problem.c_str());
        ++session->failedFiles;
        return 0;
    }
    const int32_t handle = UsableHandle(fd);
    if (handle < 0) {
        unlink(temporaryPath.c_str());
        return -1;
    }
    session->temporaryPath = temporaryPath;
    NoteTemporary(temporaryPath);
    session->finalPath = path;
    session->replaceFinal = decision.action == OutputAction::Replace;
    return handle;
}

int32_t CloseOutput(DecodeSession* session, const CabNotice* notice) {
    if (session->options.mode == DecodeMode::Test) {
        close(notice->handle);
        ++session->filesDone;
        return 1;
    }
    const std::string temporaryPath = session->temporaryPath;
    session->temporaryPath.clear();
    NoteTemporary(std::string());
    // The time and the permissions are set on the temporary file, so that the
    // file appears under its name complete.
    time_t moment;
    if (TimeFromDos(notice->date, notice->time, &moment)) {
        const struct timespec times[2] = {{moment, 0}, {moment, 0}};
        futimens(notice->handle, times);
    }
    mode_t mode = session->fileMode;
    if (notice->attributes & 0x01) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    fchmod(notice->handle, mode);
    if (close(notice->handle) != 0) {
        std::fprintf(stderr, "kcab: writing %s failed: %s\n", session->finalPath.c_str(), std::strerror(errno));
        unlink(temporaryPath.c_str());
        return 0;
    }
    std::string problem;
    if (!CommitTemporary(temporaryPath, session->finalPath, session->replaceFinal, &problem)) {
        std::fprintf(stderr, "kcab: %s\n", problem.c_str());
        ++session->failedFiles;
        return 1;
    }
    ++session->filesDone;
    return 1;
}

void PrintEntry(DecodeSession* session, const CabNotice* notice, const char* note) {
    std::string name;
    EntryName(session, notice, &name);
    std::printf("%10u %s 0x%04x %s%s\n", static_cast<unsigned>(notice->size),
                FormatDosDateTime(notice->date, notice->time).c_str(), notice->attributes, name.c_str(), note);
    ++session->filesDone;
    session->bytesDone += static_cast<uint32_t>(notice->size);
}

int32_t NextCabinet(DecodeSession* session, CabNotice* notice) {
    const std::string name = notice->text1;
    if (notice->error != 0) {
        session->stopReason = "continuation cabinet \"" + name + "\" (looked for " + session->cabinetDir + name + ") " +
                              NextCabinetProblem(notice->error);
        return -1;
    }
    if (name.empty()) {
        session->stopReason = "a file continues beyond this cabinet, but it names no next cabinet";
        return -1;
    }
    if (!IsPlainFileName(name)) {
        session->stopReason = "continuation cabinet name \"" + name + "\" is not a plain file name; refused to open it";
        return -1;
    }
    return 0;
}

int32_t HandleNotice(int32_t type, CabNotice* notice) {
    DecodeSession* session = static_cast<DecodeSession*>(notice->user);
    const bool listing = session->options.mode == DecodeMode::List;
    switch (type) {
        case NoticeCabinetOpened:
            if (!session->sawCabinet) {
                session->sawCabinet = true;
                session->nextCabinet = notice->text1;
            }
            return 0;
        case NoticeContinuedFile:
            // In a later cabinet of the walk the file was finished from the
            // cabinet where it begins; in the first it cannot be decoded.
            if (session->walkStep == 0) {
                if (listing) {
                    PrintEntry(session, notice, "  (continued from an earlier cabinet)");
                } else {
                    std::fprintf(stderr,
                                 "kcab: note: \"%s\" begins in an earlier cabinet (%s); start from that cabinet "
                                 "to extract it\n",
                                 EscapedName(notice->text1).c_str(), EscapedName(notice->text2).c_str());
                }
            }
            return 0;
        case NoticeOpenOutput:
            if (listing) {
                PrintEntry(session, notice, "");
                return 0;
            }
            return OpenOutput(session, notice);
        case NoticeCloseOutput: return CloseOutput(session, notice);
        case NoticeNextCabinet: return NextCabinet(session, notice);
        default: return 0;
    }
}

std::string ErrorAdvice(int code) {
    switch (code) {
        case CabErrOpen: return "the cabinet cannot be opened: check that it exists and is readable";
        case CabErrNotCabinet: return "the file is not a cabinet (no \"MSCF\" header) and not a kestrel package";
        case CabErrVersion: return "the cabinet has a format version other than 1.3";
        case CabErrCorrupt: return "the cabinet is damaged or truncated (bad structure or checksum)";
        case CabErrMemory: return "out of memory";
        case CabErrCompression: return "a folder uses an unknown compression method";
        case CabErrDecompress: return "compressed data is damaged";
        case CabErrWrite: return "an output file could not be written (disk full?)";
        case CabErrReserve: return "a continuation cabinet has other reserve sizes than the first one";
        case CabErrWrongCabinet: return "a continuation cabinet does not belong to this set";
        case CabErrAborted: return "extraction stopped";
        default: return "the decoder failed";
    }
}

// One extraction call over cabinetName; 0 on success, else the exit status.
int DecodeOneCabinet(DecodeSession* session, const std::string& cabinetName, const std::string& shownPath) {
    std::vector<uint16_t> words;
    if (ReadFolderCompressions(session->cabinetDir + cabinetName, &words)) {
        for (uint16_t word : words) session->methods.insert(CompressionWordName(word));
    }
    session->sawCabinet = false;
    session->nextCabinet.clear();
    CabError error = {};
    CabIo io = HostCabIo();
    CabDecoder* decoder = CabDecoderCreate(io.alloc, io.free, io.open, io.read, io.write, io.close, io.seek, &error);
    if (decoder == nullptr) {
        std::fprintf(stderr, "kcab: %s: out of memory\n", CabErrorName(error.code));
        return kcabExitDecoderBase + error.code;
    }
    const int ok =
        CabDecoderExtract(decoder, cabinetName.c_str(), session->cabinetDir.c_str(), HandleNotice, nullptr, session);
    CabDecoderDestroy(decoder);
    if (ok) return kcabExitOk;

    std::string message = ErrorAdvice(error.code);
    if (error.code == CabErrAborted && !session->stopReason.empty()) {
        message += ": " + session->stopReason;
    }
    if (error.code == CabErrOpen && session->cabinetDir.size() + cabinetName.size() > cabMaxPathChars) {
        message =
            "the cabinet's path is longer than the decoder's 256 characters; run kcab from the "
            "cabinet's folder";
    }
    if (error.code == CabErrVersion) {
        char word[16];
        std::snprintf(word, sizeof word, " (0x%04x)", static_cast<unsigned>(error.detail));
        message += word;
    }
    std::fprintf(stderr, "kcab: %s: %s: %s\n", CabErrorName(error.code), shownPath.c_str(), message.c_str());
    if (!session->temporaryPath.empty()) {
        // The decoder has closed the file in progress; it is incomplete and
        // was never given its name, so whatever stood there is untouched.
        unlink(session->temporaryPath.c_str());
        NoteTemporary(std::string());
        std::fprintf(stderr, "kcab: \"%s\" was not extracted: its data is incomplete\n", session->finalPath.c_str());
        session->temporaryPath.clear();
    }
    return kcabExitDecoderBase + error.code;
}

// Walks from the cabinet given to the end of its set (or only the one).
int DecodeSet(DecodeSession* session, const std::string& firstName, bool walk, const std::string& shownFirst,
              int* cabinets) {
    std::string name = firstName;
    std::set<std::string> seen;
    for (session->walkStep = 0;; ++session->walkStep) {
        seen.insert(name);
        const std::string shown = session->walkStep == 0 ? shownFirst : session->cabinetDir + name;
        const int status = DecodeOneCabinet(session, name, shown);
        ++*cabinets;
        if (status != kcabExitOk) return status;
        const std::string next = session->nextCabinet;
        if (!walk || next.empty()) return kcabExitOk;
        if (!IsPlainFileName(next) || seen.count(next) != 0 || session->walkStep + 1 >= maxSetCabinets) {
            std::fprintf(stderr, "kcab: %s names \"%s\" as its next cabinet, which kcab does not open%s\n",
                         shown.c_str(), EscapedName(next).c_str(),
                         IsPlainFileName(next) ? " (the set would loop)" : " (not a plain file name)");
            return kcabExitPartial;
        }
        struct stat info;
        if (stat((session->cabinetDir + next).c_str(), &info) != 0) {
            std::fprintf(stderr,
                         "kcab: %s: the set continues in \"%s\", which is missing (looked for %s%s); the files "
                         "before it are done, --this-cabinet-only stops at one cabinet\n",
                         CabErrorName(CabErrOpen), next.c_str(), session->cabinetDir.c_str(), next.c_str());
            return kcabExitDecoderBase + CabErrOpen;
        }
        name = next;
    }
}

std::string JoinedMethods(const std::set<std::string>& methods) {
    std::string joined;
    for (const std::string& method : methods) joined += (joined.empty() ? "" : ", ") + method;
    return joined.empty() ? "none used" : joined;
}

// Reports kestrel's verdict on the package; false when kestrel would reject it.
bool ReportPackage(const std::string& path, const VerifyReport& report, FILE* out) {
    std::fprintf(out, "%s: kestrel package, marker \"%s\": %s\n", path.c_str(), report.marker.c_str(),
                 report.verdict.c_str());
    for (const std::string& problem : report.problems) std::fprintf(out, "  problem: %s\n", problem.c_str());
    return report.Passed();
}

// Writes the package's cabinet into a private folder, for the decoder to open.
bool StageCabinet(const std::vector<uint8_t>& cabinet, std::string* folder, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kcab-package-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) {
        *error = std::string("cannot create a temporary folder: ") + std::strerror(errno);
        return false;
    }
    *folder = pattern + "/";
    FILE* stream = std::fopen((*folder + "payload.cab").c_str(), "wb");
    const bool written = stream != nullptr && std::fwrite(cabinet.data(), 1, cabinet.size(), stream) == cabinet.size();
    if (stream == nullptr || std::fclose(stream) != 0 || !written) {
        *error = "cannot write the payload to " + *folder;
        return false;
    }
    return true;
}

}  // namespace

const char* CabErrorName(int code) {
    static const char* const names[] = {"CabErrNone",    "CabErrOpen",    "CabErrNotCabinet",   "CabErrVersion",
                                        "CabErrCorrupt", "CabErrMemory",  "CabErrCompression",  "CabErrDecompress",
                                        "CabErrWrite",   "CabErrReserve", "CabErrWrongCabinet", "CabErrAborted"};
    return code >= 0 && code <= 11 ? names[code] : "CabErrUnknown";
}

int RunDecode(const DecodeOptions& options) {
    DecodeSession session;
    session.options = options;
    const std::string& inputPath = options.inputPath;
    std::string error;
    if (!session.names.Open(options.codepage.empty() ? defaultNameCodepage : options.codepage, &error)) {
        std::fprintf(stderr, "kcab: %s\n", error.c_str());
        return kcabExitUsage;
    }
    const mode_t mask = umask(0);
    umask(mask);
    session.fileMode = 0666 & ~mask;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) signal(signalNumber, RemoveTemporaryAndExit);
    const size_t slash = inputPath.find_last_of('/');
    std::string cabinetName = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
    session.cabinetDir = slash == std::string::npos ? std::string() : inputPath.substr(0, slash + 1);
    if (cabinetName.empty()) {
        std::fprintf(stderr, "kcab: \"%s\" names a folder, not a cabinet file\n", inputPath.c_str());
        return kcabExitUsage;
    }
    if (options.mode == DecodeMode::Extract) {
        session.targetDir = options.targetDir.empty() ? std::string("./") : options.targetDir;
        if (session.targetDir.back() != '/') session.targetDir += '/';
        std::string problem;
        if (!MakeParentFolders("", session.targetDir, true, &problem)) {
            std::fprintf(stderr, "kcab: %s\n", problem.c_str());
            return kcabExitPartial;
        }
    }

    // A kestrel package: its payload is the cabinet.
    bool walk = !options.thisCabinetOnly;
    bool packageRejected = false;
    std::string stagedFolder;
    if (LooksLikeExecutable(inputPath)) {
        PackageCabinet package;
        switch (ReadPackageCabinet(inputPath, &package, &error)) {
            case PackageProbe::NotPackage:
                std::fprintf(stderr,
                             "kcab: %s: an executable, but not a kestrel package (no stub size in its string "
                             "table)\n",
                             inputPath.c_str());
                return kcabExitDecoderBase + CabErrNotCabinet;
            case PackageProbe::Broken:
                std::fprintf(stderr, "kcab: %s: a kestrel package whose payload cannot be read: %s\n",
                             inputPath.c_str(), error.c_str());
                return kcabExitDecoderBase + CabErrNotCabinet;
            case PackageProbe::Package: break;
        }
        packageRejected = !ReportPackage(inputPath, package.report, options.mode == DecodeMode::List ? stdout : stderr);
        if (!StageCabinet(package.cabinet, &stagedFolder, &error)) {
            std::fprintf(stderr, "kcab: %s\n", error.c_str());
            return kcabExitPartial;
        }
        session.cabinetDir = stagedFolder;
        cabinetName = "payload.cab";
        walk = false;  // the payload is one cabinet, its parts already joined
    }

    int cabinets = 0;
    const int status = DecodeSet(&session, cabinetName, walk, inputPath, &cabinets);
    if (!stagedFolder.empty()) {
        unlink((stagedFolder + "payload.cab").c_str());
        rmdir(stagedFolder.c_str());
    }
    if (status != kcabExitOk) return status;

    switch (options.mode) {
        case DecodeMode::List:
            std::printf("%d file(s), %llu bytes, %d cabinet(s), compression: %s\n", session.filesDone,
                        session.bytesDone, cabinets, JoinedMethods(session.methods).c_str());
            break;
        case DecodeMode::Test:
            std::printf("%s: %d file(s) in %d cabinet(s) decoded, all data blocks intact\n", inputPath.c_str(),
                        session.filesDone, cabinets);
            break;
        case DecodeMode::Extract:
            std::printf("%d file(s) extracted from %d cabinet(s)", session.filesDone, cabinets);
            if (session.skippedFiles > 0) std::printf(", %d left as they were", session.skippedFiles);
            if (session.failedFiles > 0) std::printf(", %d not extracted", session.failedFiles);
            std::printf("\n");
            break;
    }
    if (session.failedFiles > 0) {
        std::fprintf(stderr,
                     options.mode == DecodeMode::Extract ? "kcab: %d file(s) were not extracted\n"
                                                         : "kcab: %d name(s) could not be converted\n",
                     session.failedFiles);
        return kcabExitPartial;
    }
    if (packageRejected) {
        std::fprintf(stderr, "kcab: %s: kestrel would reject this package\n", inputPath.c_str());
        return kcabExitPartial;
    }
    return kcabExitOk;
}
