// pack_command_line.cpp: option parsing for build and verify.
#include "pack_command_line.h"

#include <set>

#include "installed_stub.h"
#include "package_entries.h"
#include "windows_1252.h"

namespace {

const char usageText[] =
    "usage: kestrel-pack build [--stub KESTREL.EXE] --output PACKAGE.EXE PAYLOAD [SETTINGS]\n"
    "       kestrel-pack verify PACKAGE.EXE [--ca-file CERTS.PEM]\n"
    "       kestrel-pack sign PACKAGE.EXE [--output SIGNED.EXE] SIGNING\n"
    "       kestrel-pack --help | --version\n"
    "\n"
    "build writes the stub with its string table replaced, the integrity marker\n"
    "and the payload cabinet; verify checks a package as kestrel would. Without\n"
    "--stub, build uses the installed stub, ../share/kestrel/kestrel.exe from the\n"
    "folder of kestrel-pack.\n"
    "\n"
    "payload (one of):\n"
    "  --cabinet FILE          a ready cabinet\n"
    "  --files DIR             a cabinet of every file below DIR, in name order\n"
    "  --compression METHOD    with --files: none, mszip (default) or quantum[:BITS]\n"
    "  --file-time STAMP       with --files: store this date for every file\n"
    "                          (\"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM:SS\"),\n"
    "                          instead of each file's modification time\n"
    "settings:\n"
    "  --program NAME          a program to start after extraction (repeatable)\n"
    "  --args TEXT             argument text of the program just named\n"
    "  --no-cleanup            keep the work folder (460 = 0)\n"
    "  --no-progress           run without the progress dialog (462 = 0)\n"
    "  --in-place              extract beside the package (463 = 1)\n"
    "  --ask-folder            let the user pick the folder (471 = 1)\n"
    "  --browse-title TEXT     instruction line of the folder browser (115)\n"
    "  --additional A,B        cabinets beside the package that must be present (464)\n"
    "  --optional A,B          cabinets beside the package used when present (470)\n"
    "  --split-parts N         cut the payload's tail into N part files (1 to 999)\n"
    "  --head-size BYTES       payload bytes kept in the package (default: an\n"
    "                          equal share)\n"
    "  --part-base NAME        base name of the part files (default: the\n"
    "                          output's name without extension)\n"
    "signing (build signs as its last step when a key is given; sign signs a\n"
    "built package; both through osslsigncode):\n"
    "  --cert FILE             certificate chain (PEM), with --key\n"
    "  --key FILE              private key (PEM)\n"
    "  --pkcs12 FILE           certificate and key in one PKCS#12 file\n"
    "  --password-file FILE    the key's password, read from FILE\n"
    "  --password-env NAME     the key's password, read from environment variable NAME\n"
    "  --timestamp-url URL     an RFC 3161 time-stamping service\n"
    "  --sign-description TEXT the product's description in the signature\n"
    "  --sign-url URL          the product's web address in the signature\n"
    "  The signature covers the package file only: split parts and further\n"
    "  cabinets beside it are not covered (kestrel's checksum still covers parts).\n"
    "verify:\n"
    "  --ca-file FILE          certificates to trust when checking a signature\n"
    "for tests and repairs:\n"
    "  --string ID=TEXT        store TEXT as entry ID, over any computed value\n"
    "                          (repeatable; an empty TEXT removes the entry)\n"
    "  --marker TEXT           store this 15-character marker as it is\n"
    "  --check-off             store the marker with the check turned off (CRC0)\n"
    "  --utf8                  option texts are UTF-8; store them as Windows-1252\n"
    "                          (without it they are taken as Windows-1252 bytes)\n"
    "\n"
    "Exit status: 0 on success (verify: the package passes), 1 otherwise.\n";

bool ParseCount(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > limit) return false;
    *value = result;
    return true;
}

// The signing options shared by build and sign; false when option is none of them.
bool SigningOption(const std::string& option, const std::string& value, SigningOptions* signing) {
    if (option == "--cert") {
        signing->certPath = value;
    } else if (option == "--key") {
        signing->keyPath = value;
    } else if (option == "--pkcs12") {
        signing->pkcs12Path = value;
    } else if (option == "--password-file") {
        signing->passwordFile = value;
    } else if (option == "--password-env") {
        signing->passwordEnv = value;
    } else if (option == "--timestamp-url") {
        signing->timestampUrl = value;
    } else if (option == "--sign-description") {
        signing->description = value;
    } else if (option == "--sign-url") {
        signing->url = value;
    } else {
        return false;
    }
    return true;
}

const std::set<std::string> signingOptions = {"--cert",         "--key",           "--pkcs12",
                                              "--password-file", "--password-env", "--timestamp-url",
                                              "--sign-description", "--sign-url"};

class ArgumentWalker {
public:
    explicit ArgumentWalker(const std::vector<std::string>& args) : args_(args) {}
    bool Done() const { return index_ >= args_.size(); }
    const std::string& Next() { return args_[index_++]; }
    // The value after option; false with a message when there is none.
    bool Value(const std::string& option, std::string* value, std::string* error) {
        if (Done()) {
            *error = option + " needs a value";
            return false;
        }
        *value = Next();
        return true;
    }

private:
    const std::vector<std::string>& args_;
    size_t index_ = 0;
};

bool ParseBuild(ArgumentWalker* walker, BuildRequest* request, SigningOptions* signing, std::string* error) {
    PackageSettings& settings = request->settings;
    bool utf8 = false, sawCompression = false, sawFileTime = false, argsAllowed = false;
    std::set<std::string> seen;
    std::vector<std::string*> texts;  // option texts subject to --utf8
    std::vector<std::pair<uint16_t, std::string>> overrides;
    while (!walker->Done()) {
        const std::string option = walker->Next();
        const bool repeatable = option == "--program" || option == "--args" || option == "--string";
        if (!repeatable && !seen.insert(option).second) {
            *error = option + " is given twice";
            return false;
        }
        static const std::set<std::string> switches = {"--no-cleanup", "--no-progress", "--in-place",
                                                       "--ask-folder", "--check-off",   "--utf8"};
        static const std::set<std::string> valued = {
            "--stub",       "--output",      "--cabinet",    "--files",      "--compression", "--file-time",
            "--program",    "--args",        "--browse-title", "--additional", "--optional",  "--split-parts",
            "--head-size",  "--part-base",   "--string",     "--marker"};
        if (signingOptions.count(option) != 0) {
            std::string value;
            if (!walker->Value(option, &value, error)) return false;
            SigningOption(option, value, signing);
            continue;
        }
        if (switches.count(option) == 0 && valued.count(option) == 0) {
            *error = "unknown option \"" + option + "\" (see kestrel-pack --help)";
            return false;
        }
        std::string value;
        if (valued.count(option) != 0 && !walker->Value(option, &value, error)) return false;
        const bool wasArgsAllowed = argsAllowed;
        argsAllowed = false;
        if (option == "--stub") {
            request->stubPath = value;
        } else if (option == "--output") {
            request->outputPath = value;
        } else if (option == "--cabinet") {
            request->cabinetPath = value;
        } else if (option == "--files") {
            request->folder.folder = value;
        } else if (option == "--compression") {
            request->folder.method = value;
            sawCompression = true;
        } else if (option == "--file-time") {
            if (!ParseDosStamp(value, &request->folder.stamp, error)) return false;
            request->folder.fixedStamp = true;
            sawFileTime = true;
        } else if (option == "--program") {
            settings.programs.push_back(PackageProgram{value, ""});
            argsAllowed = true;
        } else if (option == "--args") {
            if (!wasArgsAllowed) {
                *error = "--args belongs right after the --program it gives arguments to";
                return false;
            }
            settings.programs.back().arguments = value;
        } else if (option == "--no-cleanup") {
            settings.cleanupWorkDir = false;
        } else if (option == "--no-progress") {
            settings.showProgress = false;
        } else if (option == "--in-place") {
            settings.extractInPlace = true;
        } else if (option == "--ask-folder") {
            settings.askForFolder = true;
        } else if (option == "--browse-title") {
            settings.hasBrowseTitle = true;
            settings.browseTitle = value;
        } else if (option == "--additional") {
            settings.additionalCabinets = value;
        } else if (option == "--optional") {
            settings.optionalCabinets = value;
        } else if (option == "--split-parts") {
            uint64_t parts = 0;
            if (!ParseCount(value, 999, &parts) || parts == 0) {
                *error = "--split-parts needs a number from 1 to 999, not \"" + value + "\"";
                return false;
            }
            settings.splitParts = static_cast<uint32_t>(parts);
        } else if (option == "--head-size") {
            if (!ParseCount(value, 0xFFFFFFFFull, &settings.headBytes)) {
                *error = "--head-size needs a byte count, not \"" + value + "\"";
                return false;
            }
            settings.hasHeadBytes = true;
        } else if (option == "--part-base") {
            if (value.empty() || value.find_first_of("/\\") != std::string::npos) {
                *error = "--part-base needs a file name without folder, not \"" + value + "\"";
                return false;
            }
            settings.partBaseName = value;
        } else if (option == "--string") {
            const size_t equals = value.find('=');
            uint64_t id = 0;
            if (equals == std::string::npos || !ParseCount(value.substr(0, equals), 65535, &id)) {
                *error = "--string needs ID=TEXT with an id from 0 to 65535, not \"" + value + "\"";
                return false;
            }
            overrides.emplace_back(static_cast<uint16_t>(id), value.substr(equals + 1));
        } else if (option == "--marker") {
            settings.hasMarker = true;
            settings.marker = value;
        } else if (option == "--check-off") {
            settings.checkOff = true;
        } else if (option == "--utf8") {
            utf8 = true;
        } else {
            *error = "unknown option \"" + option + "\" (see kestrel-pack --help)";
            return false;
        }
    }
    if (request->stubPath.empty()) {
        // An installed kestrel-pack carries its stub under share/kestrel.
        request->stubPath = FindInstalledStub();
        if (request->stubPath.empty()) {
            *error = "build needs --stub (no installed stub at " + InstalledStubCandidate() + ")";
            return false;
        }
    }
    if (request->outputPath.empty()) {
        *error = "build needs --output";
        return false;
    }
    if (request->cabinetPath.empty() == request->folder.folder.empty()) {
        *error = "build needs exactly one payload: --cabinet FILE or --files DIR";
        return false;
    }
    if (!request->cabinetPath.empty() && (sawCompression || sawFileTime)) {
        *error = "--compression and --file-time apply to --files only; a ready cabinet is packed as it is";
        return false;
    }
    if ((settings.hasHeadBytes || !settings.partBaseName.empty()) && settings.splitParts == 0) {
        *error = "--head-size and --part-base need --split-parts";
        return false;
    }
    if (settings.hasMarker && settings.checkOff) {
        *error = "--marker and --check-off cannot be combined; put the state character into the marker";
        return false;
    }
    if (utf8) {
        for (PackageProgram& program : settings.programs) {
            texts.push_back(&program.file);
            texts.push_back(&program.arguments);
        }
        texts.push_back(&settings.browseTitle);
        texts.push_back(&settings.additionalCabinets);
        texts.push_back(&settings.optionalCabinets);
        texts.push_back(&settings.partBaseName);
        texts.push_back(&settings.marker);
        for (auto& override : overrides) texts.push_back(&override.second);
        for (std::string* text : texts) {
            std::string converted;
            if (!Windows1252FromUtf8(*text, &converted, error)) return false;
            *text = converted;
        }
    }
    for (const auto& [id, text] : overrides) settings.overrides[id] = text;
    if (signing->Requested() || !signing->passwordFile.empty() || !signing->passwordEnv.empty() ||
        !signing->timestampUrl.empty()) {
        return CheckSigningOptions(*signing, error);
    }
    return true;
}

bool ParseSign(const std::vector<std::string>& args, PackCommand* command, std::string* error) {
    ArgumentWalker walker(args);
    std::set<std::string> seen;
    while (!walker.Done()) {
        const std::string option = walker.Next();
        if (option.empty() || option[0] != '-') {
            if (!command->signInput.empty()) {
                *error = "sign takes one package file";
                return false;
            }
            command->signInput = option;
            continue;
        }
        if (!seen.insert(option).second) {
            *error = option + " is given twice";
            return false;
        }
        std::string value;
        if (option != "--output" && signingOptions.count(option) == 0) {
            *error = "unknown option \"" + option + "\" for sign (see kestrel-pack --help)";
            return false;
        }
        if (!walker.Value(option, &value, error)) return false;
        if (option == "--output") {
            command->signOutput = value;
        } else {
            SigningOption(option, value, &command->signing);
        }
    }
    if (command->signInput.empty()) {
        *error = "sign needs the package file to sign";
        return false;
    }
    if (command->signOutput.empty()) command->signOutput = command->signInput;
    return CheckSigningOptions(command->signing, error);
}

}  // namespace

bool ParsePackCommandLine(const std::vector<std::string>& args, PackCommand* command, std::string* error) {
    *command = PackCommand();
    if (args.empty()) {
        *error = "no command given (see kestrel-pack --help)";
        return false;
    }
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
        command->kind = PackCommandKind::Help;
        return true;
    }
    if (first == "--version") {
        command->kind = PackCommandKind::Version;
        return true;
    }
    if (first == "verify") {
        command->kind = PackCommandKind::Verify;
        for (size_t n = 1; n < args.size(); ++n) {
            if (args[n] == "--ca-file" && n + 1 < args.size() && command->caFile.empty()) {
                command->caFile = args[++n];
            } else if (!args[n].empty() && args[n][0] != '-' && command->verifyPath.empty()) {
                command->verifyPath = args[n];
            } else {
                *error = "verify takes exactly one package file (and an optional --ca-file FILE)";
                return false;
            }
        }
        if (command->verifyPath.empty()) {
            *error = "verify takes exactly one package file";
            return false;
        }
        return true;
    }
    if (first == "sign") {
        command->kind = PackCommandKind::Sign;
        return ParseSign(std::vector<std::string>(args.begin() + 1, args.end()), command, error);
    }
    if (first == "build") {
        command->kind = PackCommandKind::Build;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        ArgumentWalker walker(rest);
        return ParseBuild(&walker, &command->build, &command->signing, error);
    }
    *error = "unknown command \"" + first + "\"; use build, verify or sign (see kestrel-pack --help)";
    return false;
}

const char* PackUsageText() { return usageText; }
