// package_sign.cpp: osslsigncode run as a child process, with its output read
// back. Only options that osslsigncode 2.5 already has are used.
#include "package_sign.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Runs program with args, waits, and gives its exit status (-1 when it could
// not be started, 127 when it was not found) and everything it printed.
int RunTool(const std::vector<std::string>& args, std::string* output) {
    // Clearing first means any early failure returns an empty output rather than a previous run's
    // text.
    output->clear();
    int pipeEnds[2];
    // One pipe takes both the child's standard output and its standard error, so output holds the
    // two interleaved in the order they were written.
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    // When fork fails, no child will ever use the pipe, so both ends are closed here before
    // reporting -1.
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return -1;
    }
    if (child == 0) {
        // In the child, both standard streams are pointed at the write end, and the original pipe
        // descriptors are then closed so only the duplicates remain.
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv;
        // execvp takes non-const char pointers; the strings in args stay alive because the process
        // image is either replaced or the child exits at once.
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH for argv[0], so a bare name such as the default tool name works; it
        // returns only when the program could not be started.
        execvp(argv[0], argv.data());
        // _exit keeps the child from running the parent's exit handlers or flushing the parent's
        // copied stdio buffers; 127 is the value callers treat as "not found".
        _exit(127);
    }
    // The parent must close its own write end, or read would never see end of file after the child
    // exits and the loop below would block.
    close(pipeEnds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        // Zero means every writer has closed the pipe; a negative result also stops the loop, and
        // the text gathered so far is kept.
        if (got <= 0) break;
        output->append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting only after the pipe is drained keeps a child with a lot of output from blocking on a
    // full pipe while the parent waits for it.
    if (waitpid(child, &status, 0) != child) return -1;
    // A child ended by a signal gives -1, the same value as a start failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The last non-empty line of a tool's output, for a message.
std::string LastLine(const std::string& text) {
    // Trailing newlines, carriage returns and spaces are skipped first; for "ok\nfailed: x\n\n",
    // end lands on the 'x'.
    size_t end = text.find_last_not_of("\r\n ");
    if (end == std::string::npos) return "";
    // Searching back from end finds the newline before the last line; when there is none, the line
    // starts at offset 0, so the example above gives "failed: x".
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string FolderOf(const std::string& path) {
    // Only '/' counts as a separator; a path without one gives "", which puts the temporary file
    // in the working directory, where that bare output name is as well.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file that holds the password for the tool's -readpass, readable by the
// owner only; removed when it goes out of scope.
class PasswordFile {
public:
    // Because the file is removed here, every return path of the signer after Write cleans it up,
    // the error returns included.
    ~PasswordFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    bool Write(const std::string& password, std::string* error) {
        // mkstemp fills in the trailing XXXXXX in place and creates the file exclusively, with
        // owner-only permissions.
        char name[] = "/tmp/kestrel-pack-pass-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) {
            *error = "cannot make a file for the password";
            return false;
        }
        // path_ is set before the write, so the destructor removes the file even when the write
        // below fails.
        path_ = name;
        // The whole password must go out in one write call; a short write counts as a failure.
        const bool written = write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size());
        close(fd);
        if (!written) *error = "cannot write the password file";
        return written;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

std::string SigningToolName() {
    // An unset or empty variable falls back to the default name.
    const char* name = std::getenv("KESTREL_OSSLSIGNCODE");
    return name != nullptr && name[0] != '\0' ? name : "osslsigncode";
}

bool CheckSigningOptions(const SigningOptions& options, std::string* error) {
    // Four rules are checked in order, each with its own message: a PKCS#12 file excludes a
    // certificate and key; otherwise both of those are needed; at most one password source; a
    // named environment variable must exist.
    if (!options.pkcs12Path.empty() && (!options.certificatePath.empty() || !options.keyPath.empty())) {
        *error = "give either --pkcs12 or --cert with --key, not both";
        return false;
    }
    if (options.pkcs12Path.empty() && (options.certificatePath.empty() || options.keyPath.empty())) {
        *error = "signing needs --cert and --key (PEM files), or --pkcs12";
        return false;
    }
    if (!options.passwordFile.empty() && !options.passwordEnv.empty()) {
        *error = "give the password through --password-file or --password-env, not both";
        return false;
    }
    // Only the variable's presence is tested, so an empty value passes.
    if (!options.passwordEnv.empty() && std::getenv(options.passwordEnv.c_str()) == nullptr) {
        *error = "the environment variable " + options.passwordEnv + " (--password-env) is not set";
        return false;
    }
    return true;
}

bool SignPackageFile(const std::string& inPath, const std::string& outPath, const SigningOptions& options,
                     std::string* error) {
    // Checking again here also guarantees that the getenv call below gives a non-null value when
    // passwordEnv is set.
    if (!CheckSigningOptions(options, error)) return false;
    // The digest is always SHA-256, whatever the options say.
    std::vector<std::string> args = {SigningToolName(), "sign", "-h", "sha256"};
    if (!options.pkcs12Path.empty()) {
        args.insert(args.end(), {"-pkcs12", options.pkcs12Path});
    } else {
        args.insert(args.end(), {"-certs", options.certificatePath, "-key", options.keyPath});
    }
    // Declared before the tool runs, so a password file written here lasts until RunTool returns
    // and is removed on every return after that.
    PasswordFile passwordFile;
    if (!options.passwordFile.empty()) {
        // A named password file is handed to the tool as it is; only a password from the
        // environment is copied into a temporary file, which keeps it off the command line.
        args.insert(args.end(), {"-readpass", options.passwordFile});
    } else if (!options.passwordEnv.empty()) {
        if (!passwordFile.Write(std::getenv(options.passwordEnv.c_str()), error)) return false;
        args.insert(args.end(), {"-readpass", passwordFile.Path()});
    }
    if (!options.description.empty()) args.insert(args.end(), {"-n", options.description});
    if (!options.url.empty()) args.insert(args.end(), {"-i", options.url});
    if (!options.timestampUrl.empty()) args.insert(args.end(), {"-ts", options.timestampUrl});

    // The tool writes a new file; it becomes the output only when signing
    // succeeded as a whole.
    const std::string temporary = FolderOf(outPath) + ".kestrel-pack-signing-" + std::to_string(getpid());
    // The process id in the name keeps two concurrent signers writing into the same folder apart;
    // a stale file with that name is removed first.
    unlink(temporary.c_str());
    // Because the tool never writes outPath directly, inPath may be the same file as outPath.
    args.insert(args.end(), {"-in", inPath, "-out", temporary});
    std::string output;
    const int status = RunTool(args, &output);
    if (status != 0) {
        unlink(temporary.c_str());
        // 127 is what RunTool's child exits with when execvp fails, so it is read as the tool not
        // being installed.
        if (status == 127) {
            *error = "cannot sign: " + SigningToolName() + " is not installed (Debian package osslsigncode)";
        } else {
            *error = "signing failed: " + LastLine(output);
        }
        return false;
    }
    struct stat inInfo;
    // The signed file gets the input's permission bits, so a file at 0755 stays executable; if
    // stat fails, the temporary file keeps the permissions it was created with.
    if (stat(inPath.c_str(), &inInfo) == 0) chmod(temporary.c_str(), inInfo.st_mode & 07777);
    // The temporary file lies in outPath's folder, so rename replaces outPath in one step and
    // readers see either the old file or the whole signed one.
    if (rename(temporary.c_str(), outPath.c_str()) != 0) {
        *error = "cannot rename the signed package to " + outPath + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

SignatureReport CheckPackageSignature(const std::string& path, bool present, const std::string& caFile) {
    SignatureReport report;
    report.present = present;
    // Without a certificate table the tool is not run, and every other flag stays false.
    if (!present) return report;
    std::vector<std::string> args = {SigningToolName(), "verify"};
    if (!caFile.empty()) args.insert(args.end(), {"-CAfile", caFile});
    args.insert(args.end(), {"-in", path});
    std::string output;
    const int status = RunTool(args, &output);
    // A missing tool or one that could not be started leaves checked false; any other nonzero exit
    // is still parsed for a signer and a reason.
    if (status == 127 || status < 0) return report;
    report.checked = true;
    // Both a zero exit status and the tool's success line are needed for verified.
    report.verified = status == 0 && output.find("Signature verification: ok") != std::string::npos;
    // The signer is the first "Subject:" after "Signer's certificate:".
    size_t signerAt = output.find("Signer's certificate:");
    // When the signer heading is absent, the search starts at offset 0 and takes the first
    // "Subject:" anywhere.
    size_t subject = output.find("Subject:", signerAt == std::string::npos ? 0 : signerAt);
    if (subject != std::string::npos) {
        // 8 is the length of "Subject:"; the spaces that follow it are skipped.
        size_t start = output.find_first_not_of(' ', subject + 8);
        size_t end = output.find('\n', start);
        report.signer = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    // A digest that matches while the chain check fails is an intact
    // signature by a certificate this machine does not trust (a test
    // certificate, say); a mismatch means the file changed after signing.
    report.intact = report.verified || (output.find("Calculated message digest") != std::string::npos &&
                                        output.find("MISMATCH") == std::string::npos);
    if (!report.verified) {
        // A digest mismatch is checked first and wins over any "Verify error:" line the tool also
        // printed.
        const size_t reason = output.find("Verify error:");
        if (output.find("MISMATCH") != std::string::npos) {
            report.detail = "the file was changed after it was signed (its digest does not match)";
        } else if (reason != std::string::npos) {
            const size_t end = output.find('\n', reason);
            // 14 skips "Verify error:" (13 characters) and the space after it, keeping the rest of
            // that line.
            report.detail =
                output.substr(reason + 14, end == std::string::npos ? std::string::npos : end - reason - 14);
        } else {
            // With neither a mismatch nor an error line, the last thing the tool printed serves as
            // the reason.
            report.detail = LastLine(output);
        }
    }
    return report;
}
