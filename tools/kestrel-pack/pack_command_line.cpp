// pack_command_line.cpp: CLI11 options of build, show, verify and sign, merged
// over the package file.
#include "pack_command_line.h"

#include <map>
#include <memory>
#include <thread>

#include <unistd.h>

#include "cli_support.h"
#include "installed_stub.h"
#include "package_file.h"
#include "package_sign.h"

#ifndef KESTREL_VERSION
// Without a build-time version the --version text reads "kestrel-pack 0".
#define KESTREL_VERSION "0"
#endif

namespace {

// The main help text that CLI11 prints for kestrel-pack --help.
const char descriptionText[] =
    "kestrel-pack: assembles kestrel packages and checks them\n"
    "usage: kestrel-pack build [PACKAGE.toml] --stub KESTREL.EXE --output PACKAGE.EXE (--files DIR | --cabinet CAB) "
    "[SETTINGS]\n"
    "       kestrel-pack show [PACKAGE.toml] [SETTINGS]\n"
    "       kestrel-pack verify PACKAGE.EXE [--ca-file CERTS.PEM]\n"
    "       kestrel-pack sign PACKAGE.EXE [--output SIGNED.EXE] (--cert CERT --key KEY | --pkcs12 FILE) [...]\n"
    "       kestrel-pack --help | --version | COMMAND --help\n"
    "Without --stub (and no stub in the package file), build uses the installed stub,\n"
    "../share/kestrel/kestrel.exe from the folder of kestrel-pack.";

// Printed below the help of both build and show, since AddBuildOptions sets it on each subcommand
// it is called for.
const char buildFooter[] =
    "Programs: --args is the program's whole command line, as kestrel hands it over: its first word becomes the\n"
    "program's argv[0], so begin it with the program's name (--program setup.exe --args \"setup.exe /quiet\").\n"
    "Tokens in arguments: <tempdir> the work folder, <curdir> the package's folder (both end in a backslash),\n"
    "<nowait> start the program without waiting for it.\n"
    "Time stamps: --file-time, else SOURCE_DATE_EPOCH (seconds since 1970) when it is set, else each file's\n"
    "modification time in UTC; the package's bytes depend on neither the output's name, the time zone, the clock\n"
    "nor --jobs.\n"
    "Exit status: 0 success, 1 a failed build or check, 2 a usage error.";

// The values of the build and show options before they meet the package file.
struct BuildOptions {
    // The positional package file; when empty, only the options make up the request.
    std::string packageFile;
    std::string stub, output, cabinet, files, compression, fileTime, browseTitle, partBase, marker, codePage;
    std::vector<std::string> programs, args, additional, optional, strings;
    // 0 here is never acted on by itself: splitParts is copied only when Given reports
    // --split-parts, and its check keeps a given value from 1 to 999.
    uint32_t splitParts = 0;
    uint64_t headSize = 0;
    std::string partSize;
    // These defaults match the help texts but never reach the settings unless the flag appeared,
    // so a package file's own choice survives an absent flag.
    bool cleanup = true, progress = true, inPlace = false, askFolder = false, checkOff = false, utf8 = false;
    BrandingOptions branding;
    SigningOptions signing;
    // Each option is kept under its CLI11 name so Given can ask whether it appeared. The name is
    // the long form, so "-o,--output" is found as "--output" and "--cleanup,!--no-cleanup" as
    // "--cleanup".
    std::map<std::string, CLI::Option*> given;
};

// Registers one string option, records it for Given, and returns it so the caller can put it in a
// help group.
CLI::Option* Add(CLI::App* app, BuildOptions* o, const std::string& names, std::string* value, const char* help) {
    CLI::Option* option = app->add_option(names, *value, help);
    o->given[option->get_name()] = option;
    return option;
}

// Called once for build and once for show, each with its own BuildOptions. The jobs, force, quiet
// and verbose options of both bind to the same PackCommand fields, which is sound because exactly
// one subcommand parses.
void AddBuildOptions(CLI::App* app, BuildOptions* o, PackCommand* command) {
    app->add_option("PACKAGE", o->packageFile, "a package file (TOML) that describes the release");
    // Flags are recorded in given just as Add records string options.
    auto flag = [&](const std::string& names, bool* value, const char* help) {
        CLI::Option* option = app->add_flag(names, *value, help);
        o->given[option->get_name()] = option;
    };
    Add(app, o, "--stub", &o->stub, "kestrel.exe, the stub the package is built on");
    Add(app, o, "-o,--output", &o->output, "the package to write");
    Add(app, o, "--cabinet", &o->cabinet, "payload: a ready cabinet");
    Add(app, o, "--files", &o->files, "payload: a cabinet of every file below DIR, in name order");
    Add(app, o, "--compression", &o->compression, "with --files: none, mszip (default) or quantum[:BITS]");
    Add(app, o, "--file-time", &o->fileTime, "with --files: this stamp for every file (\"YYYY-MM-DD [HH:MM:SS]\")");
    CLI::Option* program =
        app->add_option("--program", o->programs, "a program to start after extraction (repeatable)");
    // One value per occurrence keeps o.programs in step with the --program entries of parse_order,
    // which PairPrograms consumes by counting.
    program->allow_extra_args(false);
    // Vector options are recorded by hand, since Add takes only a single string.
    o->given["--program"] = program;
    CLI::Option* args = app->add_option("--args", o->args, "the whole command line of the program just named");
    // Likewise each --args takes exactly one value, the whole command line in one word.
    args->allow_extra_args(false);
    o->given["--args"] = args;
    // The "!" name stores false, and both spellings count under "--cleanup", so --no-cleanup is
    // also "given".
    flag("--cleanup,!--no-cleanup", &o->cleanup, "remove the work folder at the end (default) or keep it");
    flag("--progress,!--no-progress", &o->progress, "show the progress dialog (default) or run without it");
    flag("--in-place,!--no-in-place", &o->inPlace, "extract beside the package (no programs are started)");
    flag("--ask-folder,!--no-ask-folder", &o->askFolder, "let the user pick the folder (no programs are started)");
    Add(app, o, "--browse-title", &o->browseTitle, "instruction line of the folder browser");
    CLI::Option* additional = app->add_option("--additional", o->additional,
                                              "cabinets beside the package that must be present (A,B or repeated)");
    // The delimiter splits "A,B" into two items, and repeats append: "--additional A,B
    // --additional C" collects A, B and C, which JoinList turns back into "A,B,C".
    additional->delimiter(',')->allow_extra_args(false);
    o->given["--additional"] = additional;
    CLI::Option* optional = app->add_option("--optional", o->optional, "cabinets beside the package used when present");
    optional->delimiter(',')->allow_extra_args(false);
    o->given["--optional"] = optional;
    // The range keeps 0 off the command line, so a splitParts of 0 in the settings still means no
    // splitting.
    o->given["--split-parts"] =
        app->add_option("--split-parts", o->splitParts, "cut the payload's tail into N part files")
            ->check(CLI::Range(1u, 999u));
    Add(app, o, "--part-size", &o->partSize, "cut the payload into pieces of at most SIZE (K, M, G: binary units)");
    // Recorded directly, since the option is a number rather than a string.
    o->given["--head-size"] = app->add_option("--head-size", o->headSize, "payload bytes kept in the package");
    Add(app, o, "--part-base", &o->partBase, "base name of the part files (default: the output's name)");
    Add(app, o, "--codepage", &o->codePage, "code page of names and texts: 1252 (default), 874, 1250 to 1258");
    CLI::Option* strings =
        app->add_option("--string", o->strings, "store TEXT as entry ID, over any computed value (ID=TEXT)");
    strings->allow_extra_args(false);
    o->given["--string"] = strings;
    Add(app, o, "--marker", &o->marker, "store this 15-character marker as it is");
    flag("--check-off", &o->checkOff, "store the marker with the check turned off (CRC0)");
    flag("--utf8", &o->utf8, "accepted for older scripts: texts are always read as UTF-8");

    BrandingOptions& b = o->branding;
    Add(app, o, "--title", &b.title, "branding: the caption of the dialogs")->group("Branding");
    Add(app, o, "--icon", &b.iconPath, "branding: an .ico file")->group("Branding");
    Add(app, o, "--file-version", &b.fileVersion, "branding: 1.2.3.4")->group("Branding");
    Add(app, o, "--product-version", &b.productVersion, "branding: 1.2.3.4")->group("Branding");
    Add(app, o, "--company", &b.companyName, "branding: company name")->group("Branding");
    Add(app, o, "--product-name", &b.productName, "branding: product name")->group("Branding");
    Add(app, o, "--description", &b.fileDescription, "branding: file description")->group("Branding");
    Add(app, o, "--copyright", &b.legalCopyright, "branding: legal copyright")->group("Branding");
    Add(app, o, "--original-filename", &b.originalFilename, "branding: original file name")->group("Branding");
    Add(app, o, "--execution-level", &b.executionLevel, "branding: asInvoker, highestAvailable or requireAdministrator")
        ->group("Branding");
    SigningOptions& s = o->signing;
    // The caption of the help group that the signing options below are listed under.
    const char* signing =
        "Signing through osslsigncode, as the build's last step (covers the package file, not split parts or "
        "cabinets beside it)";
    Add(app, o, "--cert", &s.certificatePath, "certificate")->group(signing);
    Add(app, o, "--key", &s.keyPath, "private key")->group(signing);
    Add(app, o, "--pkcs12", &s.pkcs12Path, "certificate and key in one file")->group(signing);
    Add(app, o, "--password-file", &s.passwordFile, "the key's password in a file")->group(signing);
    Add(app, o, "--password-env", &s.passwordEnv, "the key's password in an environment variable")->group(signing);
    Add(app, o, "--timestamp-url", &s.timestampUrl, "a time-stamping service")->group(signing);
    Add(app, o, "--sign-description", &s.description, "description in the signature")->group(signing);
    Add(app, o, "--sign-url", &s.url, "vendor address in the signature")->group(signing);

    // hardware_concurrency may report 0 when it cannot tell, so at least one thread is the
    // default. A given --jobs replaces it within 1 to 256.
    command->control.jobs = std::max(1u, std::thread::hardware_concurrency());
    app->add_option("-j,--jobs", command->control.jobs, "threads that compress (default: the machine's cores)")
        ->check(CLI::Range(1u, 256u));
    app->add_flag("--force", command->control.force,
                  "build although a check fails that kestrel survives (a missing program, a skipped name)");
    app->add_flag("-q,--quiet", command->quiet, "print nothing but errors");
    app->add_flag("-v,--verbose", command->verbose, "print what was left out and every step");
    app->footer(buildFooter);
}

// True only when the option appeared on the command line, since count() is 0 otherwise. A name
// that was never registered is also false.
bool Given(const BuildOptions& o, const std::string& name) {
    auto it = o.given.find(name);
    return it != o.given.end() && it->second->count() > 0;
}

// Programs and their arguments in the order given: --args belongs to the
// --program right before it.
bool PairPrograms(const CLI::App& app, const BuildOptions& o, std::vector<PackageProgram>* programs,
                  std::string* error) {
    // parse_order lists every occurrence of every option in command-line order. The two counters
    // walk o.programs and o.args alongside it.
    size_t nextProgram = 0, nextArgs = 0;
    bool argsAllowed = false;
    for (const CLI::Option* option : app.parse_order()) {
        if (option->get_name() == "--program") {
            // A new program starts with no arguments and opens the slot that one following --args
            // may fill.
            programs->push_back(PackageProgram{o.programs[nextProgram++], ""});
            argsAllowed = true;
            continue;
        }
        if (option->get_name() == "--args") {
            if (!argsAllowed) {
                *error = "--args belongs right after the --program it gives arguments to";
                return false;
            }
            // back() exists because argsAllowed is set only right after a push.
            programs->back().arguments = o.args[nextArgs++];
        }
        // Any option reached here closes the slot, including a filled --args. So "--program a
        // --args x --args y" fails at the second --args, and "--program a -q --args x" fails at
        // its only one.
        argsAllowed = false;
    }
    return true;
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string joined;
    // The comma goes before every item except the first: {"A","B","C"} gives "A,B,C", and an empty
    // list gives "".
    for (const std::string& item : items) joined += (joined.empty() ? "" : ",") + item;
    return joined;
}

bool ApplyBuildOptions(const CLI::App& app, const BuildOptions& o, BuildRequest* request, std::string* error) {
    // The package file is read first so every given option below overwrites its value. The checks
    // at the end then judge the merged request, whichever source supplied each value.
    if (!o.packageFile.empty() && !ReadPackageFile(o.packageFile, request, error)) return false;
    PackageSettings& settings = request->settings;
    const auto take = [&](const char* name, const std::string& value, std::string* target) {
        if (Given(o, name)) *target = value;
    };
    // Only the command line is judged here: one payload option given alone replaces whatever
    // payload the package file named.
    if (Given(o, "--cabinet") && Given(o, "--files")) {
        *error = "build needs exactly one payload: --cabinet FILE or --files DIR, not both";
        return false;
    }
    take("--stub", o.stub, &request->stubPath);
    take("--output", o.output, &request->outputPath);
    if (Given(o, "--cabinet")) {
        request->cabinetPath = o.cabinet;
        // Clearing the other payload lets a --cabinet override a package file's folder without
        // tripping the exactly-one check below; the --files branch mirrors it.
        request->folder.folder.clear();
    }
    if (Given(o, "--files")) {
        request->folder.folder = o.files;
        request->cabinetPath.clear();
    }
    take("--compression", o.compression, &request->folder.method);
    if (Given(o, "--file-time")) {
        // ParseDosStamp writes its own error message.
        if (!ParseDosStamp(o.fileTime, &request->folder.stamp, error)) return false;
        request->folder.fixedStamp = true;
    }
    // A given --program replaces the package file's whole program list rather than adding to it.
    if (Given(o, "--program")) {
        settings.programs.clear();
        if (!PairPrograms(app, o, &settings.programs, error)) return false;
    } else if (Given(o, "--args")) {
        *error = "--args belongs right after the --program it gives arguments to";
        return false;
    }
    if (Given(o, "--cleanup")) settings.cleanupWorkDir = o.cleanup;
    if (Given(o, "--progress")) settings.showProgress = o.progress;
    if (Given(o, "--in-place")) settings.extractInPlace = o.inPlace;
    if (Given(o, "--ask-folder")) settings.askForFolder = o.askFolder;
    if (Given(o, "--browse-title")) {
        settings.hasBrowseTitle = true;
        settings.browseTitle = o.browseTitle;
    }
    // The lists are stored as one comma-separated text.
    if (Given(o, "--additional")) settings.additionalCabinets = JoinList(o.additional);
    if (Given(o, "--optional")) settings.optionalCabinets = JoinList(o.optional);
    if (Given(o, "--split-parts")) settings.splitParts = o.splitParts;
    if (Given(o, "--head-size")) {
        settings.hasHeadBytes = true;
        settings.headBytes = o.headSize;
    }
    // ParseByteSize parses the size text; only a value it rejects reaches the message.
    if (Given(o, "--part-size") && !ParseByteSize(o.partSize, &request->partBytes)) {
        *error = "--part-size needs a size such as 500M, 64K or 1000000, not \"" + o.partSize + "\"";
        return false;
    }
    if (Given(o, "--part-base")) {
        // The base must be a bare name, so an empty text or any slash or backslash is refused.
        if (o.partBase.empty() || o.partBase.find_first_of("/\\") != std::string::npos) {
            *error = "--part-base needs a file name without folder, not \"" + o.partBase + "\"";
            return false;
        }
        settings.partBaseName = o.partBase;
    }
    take("--codepage", o.codePage, &request->codePage);
    // Each --string id must be 1 to 5 digits, so stoul cannot throw, and at most 65535, so it fits
    // the uint16_t key. Only the first "=" splits: "120=a=b" stores "a=b" under 120, "120=" stores
    // an empty text, and "70000=x" is refused.
    for (const std::string& entry : o.strings) {
        const size_t equals = entry.find('=');
        const std::string id = entry.substr(0, equals);
        if (equals == std::string::npos || id.empty() || id.size() > 5 ||
            id.find_first_not_of("0123456789") != std::string::npos || std::stoul(id) > 65535) {
            *error = "--string needs ID=TEXT with an id from 0 to 65535, not \"" + entry + "\"";
            return false;
        }
        // A repeated id keeps its last text. Overrides already in the settings are not cleared, so
        // a package file's other ids stay.
        settings.overrides[static_cast<uint16_t>(std::stoul(id))] = entry.substr(equals + 1);
    }
    if (Given(o, "--marker")) {
        settings.hasMarker = true;
        settings.marker = o.marker;
    }
    if (Given(o, "--check-off")) settings.checkOff = o.checkOff;
    // Each row names an option and points from its parsed field to the request field it replaces,
    // so one loop applies every branding and signing text through take.
    const std::pair<const char*, std::pair<const std::string*, std::string*>> texts[] = {
        {"--title", {&o.branding.title, &request->branding.title}},
        {"--icon", {&o.branding.iconPath, &request->branding.iconPath}},
        {"--file-version", {&o.branding.fileVersion, &request->branding.fileVersion}},
        {"--product-version", {&o.branding.productVersion, &request->branding.productVersion}},
        {"--company", {&o.branding.companyName, &request->branding.companyName}},
        {"--product-name", {&o.branding.productName, &request->branding.productName}},
        {"--description", {&o.branding.fileDescription, &request->branding.fileDescription}},
        {"--copyright", {&o.branding.legalCopyright, &request->branding.legalCopyright}},
        {"--original-filename", {&o.branding.originalFilename, &request->branding.originalFilename}},
        {"--execution-level", {&o.branding.executionLevel, &request->branding.executionLevel}},
        {"--cert", {&o.signing.certificatePath, &request->signing.certificatePath}},
        {"--key", {&o.signing.keyPath, &request->signing.keyPath}},
        {"--pkcs12", {&o.signing.pkcs12Path, &request->signing.pkcs12Path}},
        {"--password-file", {&o.signing.passwordFile, &request->signing.passwordFile}},
        {"--password-env", {&o.signing.passwordEnv, &request->signing.passwordEnv}},
        {"--timestamp-url", {&o.signing.timestampUrl, &request->signing.timestampUrl}},
        {"--sign-description", {&o.signing.description, &request->signing.description}},
        {"--sign-url", {&o.signing.url, &request->signing.url}},
    };
    for (const auto& [name, values] : texts) take(name, *values.first, values.second);

    // What the settings together must say. Neither the options nor the
    // package file name a stub: an installed kestrel-pack takes the one
    // installed beside it.
    if (request->stubPath.empty()) request->stubPath = FindInstalledStub();
    // The message names the path that was searched, which is empty when the program's own path
    // could not be read.
    if (request->stubPath.empty()) {
        *error = "build needs --stub (or a stub in the package file): there is no installed stub at " +
                 InstalledStubCandidate();
        return false;
    }
    // Like the stub, the output may come from either source, so it is checked only after merging.
    if (request->outputPath.empty()) {
        *error = "build needs --output (or an output in the package file)";
        return false;
    }
    // Equal emptiness means the merged request has either no payload or both.
    if (request->cabinetPath.empty() == request->folder.folder.empty()) {
        *error = "build needs exactly one payload: --cabinet FILE or --files DIR";
        return false;
    }
    // Given looks only at the command line, so this refuses the two options only when they are
    // given here with a ready cabinet.
    if (!request->cabinetPath.empty() && (Given(o, "--compression") || Given(o, "--file-time"))) {
        *error = "--compression and --file-time apply to --files only; a ready cabinet is packed as it is";
        return false;
    }
    // A head size or part base only has a meaning when the payload is split into parts.
    if ((settings.hasHeadBytes || !settings.partBaseName.empty()) && settings.splitParts == 0) {
        *error = "--head-size and --part-base need --split-parts";
        return false;
    }
    // A nonzero partBytes, from the command line or the package file, means cutting by size, which
    // excludes a part count and a head size.
    if (request->partBytes != 0 && (settings.splitParts != 0 || settings.hasHeadBytes)) {
        *error = "--part-size cannot be combined with --split-parts or --head-size";
        return false;
    }
    // A given marker is stored as it is, so a check state has to be written into the marker
    // itself.
    if (settings.hasMarker && settings.checkOff) {
        *error = "--marker and --check-off cannot be combined; put the state character into the marker";
        return false;
    }
    return true;
}

}  // namespace

bool ParsePackCommandLine(const std::vector<std::string>& args, PackCommand* command, std::string* error) {
    *command = PackCommand();
    CLI::App app(descriptionText, "kestrel-pack");
    // The version text begins with "kestrel-pack ", which is how printed output is later told
    // apart from help.
    app.set_version_flag("--version", std::string("kestrel-pack ") + KESTREL_VERSION);
    // Exactly one subcommand is required, so only one of the four subcommands below can be parsed.
    app.require_subcommand(1);
    BuildOptions buildOptions, showOptions;
    CLI::App* build = app.add_subcommand("build", "build a package (options override the package file)");
    AddBuildOptions(build, &buildOptions, command);
    CLI::App* show =
        app.add_subcommand("show", "print the settings, package file and options merged, as a package file");
    AddBuildOptions(show, &showOptions, command);
    CLI::App* verify = app.add_subcommand("verify", "check a package as kestrel would, and the checks of build");
    verify->add_option("PACKAGE", command->verifyPath, "the package file (.exe)")->required();
    // The verify code page is kept as given and handed to the verifier.
    verify->add_option("--codepage", command->verifyCodePage, "the code page the package was built for");
    verify->add_flag("-q,--quiet", command->quiet, "print nothing but the verdict");
    verify->add_option("--ca-file", command->caFile, "certificates to trust when checking a signature");
    CLI::App* sign = app.add_subcommand("sign",
                                        "sign a built package (osslsigncode); written to a temporary file "
                                        "and renamed, so a failure leaves the package as it was");
    sign->add_option("PACKAGE", command->signInput, "the package file (.exe)")->required();
    sign->add_option("-o,--output", command->signOutput, "where the signed package goes (default: in place)");
    SigningOptions& key = command->signing;
    sign->add_option("--cert", key.certificatePath, "certificate chain (PEM), with --key");
    sign->add_option("--key", key.keyPath, "private key (PEM)");
    sign->add_option("--pkcs12", key.pkcs12Path, "certificate and key in one PKCS#12 file");
    sign->add_option("--password-file", key.passwordFile, "the key's password, read from a file");
    sign->add_option("--password-env", key.passwordEnv, "the key's password, read from an environment variable");
    sign->add_option("--timestamp-url", key.timestampUrl, "an RFC 3161 time-stamping service");
    sign->add_option("--sign-description", key.description, "the product's description in the signature");
    sign->add_option("--sign-url", key.url, "the product's web address in the signature");

    std::string output;
    // Usage errors end here as false. An Ok code means CLI11 produced help or version text instead
    // of a command, and any other code means a subcommand was parsed.
    const int code = ParseToolArgs(&app, args, &output, error);
    if (code == toolExitUsage) return false;
    if (code == toolExitOk) {
        // rfind at position 0 is a prefix test, so any help text, including a subcommand's,
        // becomes Help.
        command->kind = output.rfind("kestrel-pack ", 0) == 0 ? PackCommandKind::Version : PackCommandKind::Help;
        command->text = output;
        return true;
    }
    if (verify->parsed()) {
        command->kind = PackCommandKind::Verify;
        return true;
    }
    if (sign->parsed()) {
        command->kind = PackCommandKind::Sign;
        // With no --output, the signed package replaces its input.
        if (command->signOutput.empty()) command->signOutput = command->signInput;
        // The sign command is accepted only if CheckSigningOptions accepts the key material it was
        // given.
        return CheckSigningOptions(command->signing, error);
    }
    const bool isBuild = build->parsed();
    command->kind = isBuild ? PackCommandKind::Build : PackCommandKind::Show;
    // Only the parsed subcommand's options are applied. show passes the same checks as build, so
    // it too needs a stub, an output and one payload.
    if (!ApplyBuildOptions(isBuild ? *build : *show, isBuild ? buildOptions : showOptions, &command->build, error)) {
        return false;
    }
    // Progress display needs stderr to be a terminal and --quiet to be off, so redirected output
    // gets none.
    command->control.progress = !command->quiet && isatty(STDERR_FILENO) != 0;
    return true;
}
