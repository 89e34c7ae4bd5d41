// pack_command_line.h: the command line of kestrel-pack (CLI11, shared
// conventions in host/cli_support.h), parsed into a request.
//
//   kestrel-pack build [PACKAGE.toml] [OPTIONS]   build a package
//   kestrel-pack show  [PACKAGE.toml] [OPTIONS]   print the settings as a package file
//   kestrel-pack verify PACKAGE.exe               check a package as kestrel would
//
// Options given on the command line override the package file's settings;
// any --program replaces the file's programs.
#pragma once

#include <string>
#include <vector>

#include "package_build.h"
#include "package_sign.h"

enum class PackCommandKind { Help, Version, Build, Show, Verify, Sign };

struct PackCommand {
    PackCommandKind kind = PackCommandKind::Help;
    std::string text;  // the help or version text
    BuildRequest build;
    BuildControl control;
    bool quiet = false;
    bool verbose = false;
    std::string verifyPath;
    std::string verifyCodePage = "1252";
    std::string caFile;      // verify: trusted certificates for the signature check
    SigningOptions signing;  // sign: the key and its options
    std::string signInput;   // sign: the package to sign
    std::string signOutput;  // sign: where the signed package goes (default: in place)
};

// Parses the arguments after the program name. False, with a message that
// names the offending option or setting, for a usage error (exit status 2).
bool ParsePackCommandLine(const std::vector<std::string>& args, PackCommand* command, std::string* error);
