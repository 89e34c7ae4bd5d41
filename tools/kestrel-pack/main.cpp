// main.cpp: kestrel-pack, the tool that assembles kestrel packages and checks
// them. Exit status 0 on success, 1 on a failed build or check, 2 on a usage
// error.
#include <cstdio>
#include <string>
#include <vector>

#include "cli_support.h"
#include "pack_command_line.h"
#include "package_build.h"
#include "package_file.h"
#include "package_sign.h"
#include "package_verify.h"

namespace {

// Each line of a possibly multi-line message gets its own "kestrel-pack: " prefix. An empty text
// prints nothing, and a trailing newline adds no empty line: for "a\n" the loop prints "a" and
// stops with start at 2, the size.
void PrintLines(const char* prefix, const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::fprintf(stderr, "kestrel-pack: %s%s\n", prefix, text.substr(start, end - start).c_str());
        start = end + 1;
    }
}

// Warnings and removed-part notes go to stderr even with --quiet, which only drops the summary on
// stdout; the build's other notes need --verbose.
int RunBuild(const PackCommand& command) {
    const BuildRequest& request = command.build;
    BuildReport report;
    std::string error;
    if (!BuildPackage(request, command.control, &report, &error)) {
        PrintLines("", error);
        return toolExitFailed;
    }
    const AssembledPackage& package = report.package;
    for (const std::string& warning : package.warnings) PrintLines("warning: ", warning);
    if (command.verbose) {
        for (const std::string& note : report.notes) PrintLines("note: ", note);
    }
    for (const std::string& removed : report.removedParts) {
        PrintLines("note: ", "removed " + removed + ", a part of an earlier build with more parts");
    }
    // Quiet stops here, after warnings and notes but before any line on stdout.
    if (command.quiet) return toolExitOk;
    // The payload figure is headBytes, the payload bytes kept in the package file. The (N files)
    // suffix appears only when the build packed a folder.
    std::printf("%s: %llu bytes: stub %llu, marker %s, payload %llu", request.outputPath.c_str(),
                static_cast<unsigned long long>(package.fileBytes), static_cast<unsigned long long>(package.stubBytes),
                package.marker.c_str(), static_cast<unsigned long long>(package.headBytes));
    if (report.packedFiles > 0) std::printf(" (%zu files)", report.packedFiles);
    std::printf("\n");
    // partSizes is read with the same index as partPaths, so it must hold at least one size for
    // each path the report lists.
    for (size_t n = 0; n < report.partPaths.size(); ++n) {
        std::printf("%s: %llu bytes\n", report.partPaths[n].c_str(),
                    static_cast<unsigned long long>(package.partSizes[n]));
    }
    if (report.signedPackage) std::printf("%s: signed\n", request.outputPath.c_str());
    return toolExitOk;
}

int RunSign(const PackCommand& command) {
    std::string error;
    // With no --output, the parser has already set signOutput to signInput, so signing happens in
    // place.
    if (!SignPackageFile(command.signInput, command.signOutput, command.signing, &error)) {
        // The input path leads the message so the failing file is named.
        PrintLines("", command.signInput + ": " + error);
        return toolExitFailed;
    }
    std::printf("%s: signed\n", command.signOutput.c_str());
    return toolExitOk;
}

// The Authenticode signature's part of verify's report; false when a
// signature is present and the file changed after it was signed.
bool ReportSignature(const std::string& path, const VerifyReport& report, const std::string& caFile, bool print) {
    // Whether the file has a certificate table, as verify measured it, is passed on with the CA
    // file that decides trust.
    const SignatureReport signature = CheckPackageSignature(path, report.certificateTableBytes != 0, caFile);
    if (!signature.present) {
        if (print) std::printf("  signature: none (the package is not signed)\n");
        return true;
    }
    // A present but unchecked signature, because the signing tool is missing, still passes. A
    // signature that is intact but not trusted also passes, after its own message.
    if (!signature.checked) {
        if (print) std::printf("  signature: present, not checked (%s is not installed)\n", SigningToolName().c_str());
    } else if (signature.verified) {
        if (print) std::printf("  signature: present, verifies\n");
    } else if (signature.intact) {
        if (print)
            std::printf(
                "  signature: present and intact, but its certificate is not trusted here (%s); "
                "--ca-file names certificates to trust\n",
                signature.detail.c_str());
    } else {
        if (print) std::printf("  problem: signature present, DOES NOT VERIFY: %s\n", signature.detail.c_str());
    }
    if (print && !signature.signer.empty()) std::printf("  signed by: %s\n", signature.signer.c_str());
    if (print) std::printf("  the signature covers the package file only, not split parts or cabinets beside it\n");
    // Only a checked signature that is not intact fails. An untrusted but intact certificate, or
    // no tool to check with, leaves the verdict to the package checks.
    return !signature.checked || signature.intact;
}

int RunVerify(const PackCommand& command) {
    const std::string& path = command.verifyPath;
    VerifyReport report;
    std::string error;
    // The code page from --codepage tells the verifier how the package's texts were encoded; a
    // failure here is a file that could not be checked at all.
    if (!VerifyPackageFile(path, command.verifyCodePage, &report, &error)) {
        PrintLines("", error);
        return toolExitFailed;
    }
    if (!command.quiet) {
        std::printf("%s: %s\n", path.c_str(), report.verdict.c_str());
        if (report.extracted) {
            std::printf("  the payload cabinet extracts: %zu files, %llu bytes\n", report.cabinetFiles,
                        static_cast<unsigned long long>(report.cabinetFileBytes));
        }
        for (const std::string& problem : report.problems) std::printf("  problem: %s\n", problem.c_str());
        for (const std::string& note : report.notes) std::printf("  note: %s\n", note.c_str());
    }
    // The signature is checked even with --quiet, only without printing, so a broken signature
    // still fails a quiet verify.
    const bool signatureSound = ReportSignature(path, report, command.caFile, !command.quiet);
    const bool passed = report.Passed() && signatureSound;
    // The final ok or FAILED line is printed in every mode, quiet included, so scripts always get
    // one verdict line.
    std::printf("%s: %s\n", path.c_str(), passed ? "ok" : "FAILED");
    return passed ? toolExitOk : toolExitFailed;
}

}  // namespace

// A usage error gets the help hint and status 2. Help and version text from the parser goes to
// stdout with status 0, as does the merged package file that show prints.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    PackCommand command;
    std::string error;
    if (!ParsePackCommandLine(args, &command, &error)) {
        PrintLines("", error);
        std::fprintf(stderr, "Run kestrel-pack --help (or kestrel-pack COMMAND --help) for the usage.\n");
        return toolExitUsage;
    }
    switch (command.kind) {
        case PackCommandKind::Help:
        case PackCommandKind::Version: std::fputs(command.text.c_str(), stdout); return toolExitOk;
        case PackCommandKind::Show: std::fputs(PackageFileText(command.build).c_str(), stdout); return toolExitOk;
        case PackCommandKind::Build: return RunBuild(command);
        case PackCommandKind::Verify: return RunVerify(command);
        case PackCommandKind::Sign: return RunSign(command);
    }
    // Reached only for a kind the switch does not name.
    return toolExitFailed;
}
