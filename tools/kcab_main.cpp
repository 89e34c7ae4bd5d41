// kcab_main.cpp: the command line of kcab, a tool to list, extract, test and
// create cabinet files.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli_support.h"
#include "kcab.h"

#ifndef KESTREL_VERSION
#define KESTREL_VERSION "unknown"
#endif

namespace {

const char usageText[] =
    "kcab: list, extract, test and create cabinet files\n"
    "usage: kcab list CAB\n"
    "       kcab extract CAB DIR\n"
    "       kcab test CAB\n"
    "       kcab create [-m none|mszip|quantum[:BITS]] [--set-size BYTES] -o OUT.cab FILE|DIR...\n"
    "       kcab --help | --version | COMMAND --help";

const char footerText[] =
    "Exit status: 0 success; 1 some files refused or not written, or create failed;\n"
    "2 usage error; 10 + code when the decoder fails (e.g. 14 CabErrCorrupt).\n";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(usageText, "kcab");
    app.set_version_flag("--version", std::string("kcab ") + KESTREL_VERSION);
    app.footer(footerText);
    app.require_subcommand(1);

    std::string cabinet, target;
    CLI::App* list = app.add_subcommand("list", "print every file entry of CAB: size, date and time, attributes, name");
    list->add_option("CAB", cabinet, "the cabinet")->required();
    CLI::App* test = app.add_subcommand("test", "decode everything in CAB and check it, writing nothing");
    test->add_option("CAB", cabinet, "the cabinet")->required();
    CLI::App* extract = app.add_subcommand(
        "extract",
        "write every file that CAB delivers into DIR (folders are created; files continued into later cabinets of "
        "a set are finished from the cabinets beside CAB)");
    extract->add_option("CAB", cabinet, "the cabinet")->required();
    extract->add_option("DIR", target, "the target folder")->required();

    CreateOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    CLI::App* create = app.add_subcommand(
        "create",
        "write OUT.cab from the files and folders given (folders recursively, names relative to the folder; symbolic "
        "links and special files below a folder are refused, empty folders left out); with --set-size, a set of "
        "cabinets of at most BYTES each: OUT.cab, OUT2.cab, ...");
    create->add_option("-m,--method", options.method,
                       "none, mszip (the default) or quantum[:BITS] (window of 2^BITS bytes, BITS 10 to 21)");
    create->add_option("--set-size", options.setSizeBytes, "write a set of cabinets of at most BYTES each")
        ->check(CLI::Range(1ull, 0x7FFFFFFFull));
    create->add_option("--codepage", options.codePage,
                       "code page of the stored names: 1252 (the default), 874 or 1250 to 1258");
    create->add_option("-j,--jobs", options.jobs, "threads that compress folders (default: the machine's cores)")
        ->check(CLI::Range(1u, 256u));
    create->add_option("-o,--output", options.outputPath, "the (first) cabinet to write")->required();
    create->add_flag("-q,--quiet", options.quiet, "print nothing but errors");
    create->add_flag("-v,--verbose", options.verbose, "also print what was left out (empty folders)");
    create->add_option("INPUTS", options.inputs, "files and folders to pack")->required();

    const std::vector<std::string> args(argv + 1, argv + argc);
    const int parsed = ParseToolCommandLine(&app, "kcab", args);
    if (parsed >= 0) return parsed;
    if (list->parsed()) return RunDecode(DecodeMode::List, cabinet, std::string());
    if (test->parsed()) return RunDecode(DecodeMode::Test, cabinet, std::string());
    if (extract->parsed()) return RunDecode(DecodeMode::Extract, cabinet, target);
    if (!options.outputPath.empty() && options.outputPath.back() == '/') {
        std::fprintf(stderr, "kcab: -o needs a file name, not a folder\n");
        return kcabExitUsage;
    }
    return RunCreate(options);
}
