// kcab_main.cpp: the command line of kcab, a tool to list, extract, test and
// create cabinet files, and to look into kestrel packages.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "command_suggestion.h"
#include "kcab.h"
#include "name_codepage.h"

#ifndef KESTREL_VERSION
// Used only in the --version text, so a build that does not define it still compiles and reports
// "kcab unknown".
#define KESTREL_VERSION "unknown"
#endif

namespace {

// Shown by --help under the command overview. The exit numbers written here are plain text:
// changing the kcabExit constants or the decoder error codes does not update them.
const char footerText[] =
    "A cabinet of a set is read from the cabinet given to the end of the set: the next cabinets are found\n"
    "beside it by the names that each cabinet stores. A kestrel package (a .exe made by kestrel-pack) is read\n"
    "as the cabinet that it carries, after kestrel's verdict on its integrity marker is reported.\n"
    "\n"
    "Files that already exist: by default extract leaves every existing name alone, reports it and exits\n"
    "with 1, so that a script never loses a file by accident; --skip-existing leaves them quietly,\n"
    "--keep-newer replaces only writable files older than the stored ones, --overwrite replaces files\n"
    "(read-only ones too) and symbolic links. Nothing is ever written through a symbolic link, and a folder\n"
    "is never replaced by a file. Each file is written under a temporary name and renamed when complete.\n"
    "\n"
    "Exit status: 0 success; 1 some files refused or not written, a name that cannot be converted, a package\n"
    "that kestrel would reject, or create failed; 2 usage error; 10 + code when the decoder fails\n"
    "(11 CabErrOpen, also for a missing cabinet of a set; 14 CabErrCorrupt; 21 CabErrAborted).";

// Accepts only decimal digits, at most 12 of them, so strtoull cannot overflow, and rejects zero.
// For example, "4096" gives 4096 and true, while "0", "1e6", "-5" and "" give false. The upper
// limit of 2147483647 bytes is checked later by RunCreate.
bool ParseSize(const std::string& text, unsigned long long* value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) {
        return false;
    }
    *value = std::strtoull(text.c_str(), nullptr, 10);
    return *value > 0;
}

// Gives every command-line mistake found by kcab itself the same form as the others and exit
// status 2.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "kcab: %s\nRun with --help for more information.\n", message.c_str());
    return kcabExitUsage;
}

// The long option names of a command, "--help" included.
std::vector<std::string> LongNames(const CLI::App* command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command->get_options()) {
        // CLI11 returns long names without their dashes, so "--" is added to compare them with the
        // raw argument, which keeps its "--".
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// Finds a misspelt command or long option before CLI11 sees the line, so the
// message can name what was probably meant. Empty when nothing is amiss.
std::string MisspellingOf(CLI::App* app, const std::vector<std::string>& args) {
    // The first bare word seen before any command is taken as the command. Later bare words, such
    // as CAB or DIR, are never checked.
    std::vector<std::string> commands;
    for (const CLI::App* command : app->get_subcommands({})) commands.push_back(command->get_name());
    CLI::App* command = nullptr;
    for (const std::string& arg : args) {
        // Everything after "--" is a positional argument, so checking stops there.
        if (arg == "--") break;
        // Needs more than two characters, so a lone "--" and short options such as "-o" or "-j"
        // are not checked.
        const bool isOption = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
        if (command == nullptr && !arg.empty() && arg[0] != '-') {
            bool known = false;
            for (const std::string& name : commands) known = known || name == arg;
            if (!known) {
                const std::string closest = ClosestName(arg, commands);
                return "unknown command \"" + arg + "\"" +
                       (closest.empty() ? "" : "; did you mean \"" + closest + "\"?");
            }
            // From here on, options are checked against this command's names instead of the app's
            // own. For example, "--overwrite" placed before "extract" is reported as unknown.
            command = app->get_subcommand(arg);
        } else if (isOption) {
            // The "=value" part is cut off, so "--codepage=cp850" is checked as "--codepage".
            const std::string name = arg.substr(0, arg.find('='));
            const std::vector<std::string> known = LongNames(command != nullptr ? command : app);
            bool found = false;
            for (const std::string& candidate : known) found = found || candidate == name;
            if (!found) {
                const std::string closest = ClosestName(name, known);
                return "unknown option " + name + (closest.empty() ? "" : "; did you mean " + closest + "?");
            }
        }
    }
    return std::string();
}

// Shared by list, extract and test. A null thisCabinetOnly leaves out the --this-cabinet-only
// flag, though all three callers shown pass one.
void AddNameOptions(CLI::App* command, std::string* codepage, bool* thisCabinetOnly) {
    command
        ->add_option("--codepage", *codepage,
                     std::string("code page of the stored names, converted to UTF-8 (default ") + defaultNameCodepage +
                         "; names flagged with attribute 0x80 are read as UTF-8)")
        ->type_name("NAME");
    if (thisCabinetOnly != nullptr) {
        command->add_flag("--this-cabinet-only", *thisCabinetOnly,
                          "read only the cabinet given, not the cabinets of its set that follow it");
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kcab: list, extract, test and create Microsoft cabinet files; look into kestrel packages", "kcab"};
    app.set_version_flag("--version", std::string("kcab ") + KESTREL_VERSION);
    // Exactly one command must be given; none, or a second one, ends in a parse error and exit
    // status 2.
    app.require_subcommand(1);

    DecodeOptions decode;
    CreateOptions create;
    // hardware_concurrency may return 0 when the count is unknown; taking the max with 1 keeps at
    // least one thread.
    create.jobs = std::max(1u, std::thread::hardware_concurrency());
    // At most one of these can be set (see the excludes calls below); they are turned into a
    // single ExistingPolicy after parsing.
    bool overwrite = false, skipExisting = false, keepNewer = false;
    // Kept as text and parsed after CLI11, so that an empty string means "not given" and a bad
    // value gets kcab's own message.
    std::string setSize;

    CLI::App* list = app.add_subcommand("list",
                                        "print every file entry: size, date and time, attributes, name; "
                                        "then a summary line");
    list->add_option("CAB", decode.inputPath, "cabinet or kestrel package")->required();
    AddNameOptions(list, &decode.codepage, &decode.thisCabinetOnly);

    CLI::App* extract = app.add_subcommand("extract", "write every file into DIR (folders are created)");
    extract->add_option("CAB", decode.inputPath, "cabinet or kestrel package")->required();
    extract->add_option("DIR", decode.targetDir, "target folder")->required();
    AddNameOptions(extract, &decode.codepage, &decode.thisCabinetOnly);
    CLI::Option* overwriteOption =
        extract->add_flag("--overwrite", overwrite, "replace existing files, read-only ones and symbolic links too");
    CLI::Option* skipOption = extract->add_flag("--skip-existing", skipExisting, "leave existing names alone quietly");
    CLI::Option* newerOption =
        extract->add_flag("--keep-newer", keepNewer, "replace only writable files that are older than the stored ones");
    // Giving any two of the three flags together makes CLI11 fail the parse, which ends in exit
    // status 2.
    overwriteOption->excludes(skipOption)->excludes(newerOption);
    skipOption->excludes(newerOption);

    CLI::App* test = app.add_subcommand("test", "decode everything and check it, writing nothing");
    test->add_option("CAB", decode.inputPath, "cabinet or kestrel package")->required();
    AddNameOptions(test, &decode.codepage, &decode.thisCabinetOnly);

    CLI::App* createCommand = app.add_subcommand(
        "create", "write OUT.cab from files and folders (folders recursively, names relative to the folder)");
    createCommand
        ->add_option("-m,--method", create.method,
                     "compression: none, mszip (the default) or quantum[:BITS] (Quantum with a window of "
                     "2^BITS bytes, BITS 10 to 21, default 21)")
        ->type_name("METHOD");
    createCommand
        ->add_option("--set-size", setSize, "write a set of cabinets of at most BYTES each: OUT.cab, OUT2.cab, ...")
        ->type_name("BYTES");
    createCommand->add_option("-o,--output", create.outputPath, "the cabinet to write; its folder must exist")
        ->required()
        ->type_name("OUT.cab");
    createCommand
        ->add_option("--codepage", create.codePage,
                     "code page of the stored names: 1252 (the default), 874 or 1250 to 1258")
        ->type_name("NUMBER");
    createCommand->add_option("-j,--jobs", create.jobs, "threads that compress folders (default: the machine's cores)")
        ->check(CLI::Range(1u, 256u));
    createCommand->add_flag("-q,--quiet", create.quiet, "print nothing but errors");
    createCommand->add_flag("-v,--verbose", create.verbose, "also print what was left out (empty folders)");
    createCommand->add_option("FILES", create.inputs, "files and folders to store")->required()->type_name("FILE|DIR");

    // Set after the commands are added, so that only the overview carries it.
    app.footer(footerText);

    const std::vector<std::string> args(argv + 1, argv + argc);
    // Runs before CLI11 parses, so that an unknown name gets a suggestion instead of CLI11's
    // generic error.
    const std::string misspelling = MisspellingOf(&app, args);
    if (!misspelling.empty()) return UsageError(misspelling);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, the version or the error. It returns 0 for --help and
        // --version, which stay a success; every other code becomes the usage status.
        const int code = app.exit(error);
        return code == 0 ? kcabExitOk : kcabExitUsage;
    }

    // create is handled first and returns, so the decode fields and the extract flags are only
    // read for list, extract and test.
    if (app.got_subcommand(createCommand)) {
        // A value that is given but not accepted by ParseSize (zero, non-digits, more than 12
        // digits) is a usage error; an empty setSize leaves setSizeBytes as it was.
        if (!setSize.empty() && !ParseSize(setSize, &create.setSizeBytes)) {
            return UsageError("--set-size needs a positive number of bytes");
        }
        // A path ending in '/' names a folder, so it cannot be used as the cabinet's file name.
        if (create.outputPath.back() == '/') return UsageError("-o needs a file name, not a folder");
        return RunCreate(create);
    }
    // Extract is chosen when neither list nor test was given, since create has already returned
    // and exactly one command is required.
    decode.mode = app.got_subcommand(list)   ? DecodeMode::List
                  : app.got_subcommand(test) ? DecodeMode::Test
                                             : DecodeMode::Extract;
    // With none of the three flags set, the policy is Refuse: extract leaves existing names alone
    // and exits with 1, as the footer describes.
    decode.existing = overwrite      ? ExistingPolicy::Overwrite
                      : skipExisting ? ExistingPolicy::Skip
                      : keepNewer    ? ExistingPolicy::KeepNewer
                                     : ExistingPolicy::Refuse;
    return RunDecode(decode);
}
