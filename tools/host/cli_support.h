// cli_support.h: the option parser that kcab and kestrel-pack share: CLI11,
// with one way of reporting what went wrong.
//
// Both tools accept "--opt value" and "--opt=value", -h and --help on the
// tool and on every subcommand, and --version; a usage error prints the
// tool's name, the message, a suggestion for a misspelled option and a
// pointer to --help on standard error, and exits with toolExitUsage.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

const int toolExitOk = 0;
const int toolExitFailed = 1;
const int toolExitUsage = 2;

// Parses args (without the program name). Returns -1 when the caller goes
// on with the parsed options; toolExitOk with the help or the version text
// in *output; toolExitUsage with the message (and a suggestion for a
// misspelled option) in *error. No exception leaves it.
int ParseToolArgs(CLI::App* app, const std::vector<std::string>& args, std::string* output, std::string* error);

// The same, printing the text to standard output or, prefixed with the
// tool's name and followed by a pointer to --help, to standard error.
int ParseToolCommandLine(CLI::App* app, const std::string& tool, const std::vector<std::string>& args);

// The Levenshtein distance of two short texts: the fewest insertions,
// deletions and substitutions that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b);

// The known long option closest to option ("--jbos" gives "--jobs"), or ""
// when none is near; options of app and its subcommands are looked at.
std::string SuggestOption(const CLI::App& app, const std::string& option);
