// pack_command_line.h: the command line of kestrel-pack, parsed into a request.
#pragma once

#include <string>
#include <vector>

#include "package_build.h"
#include "package_sign.h"

enum class PackCommandKind { Help, Version, Build, Verify, Sign };

struct PackCommand {
    PackCommandKind kind = PackCommandKind::Help;
    BuildRequest build;
    std::string verifyPath;
    std::string caFile;        // verify: trusted certificates for the signature check
    SigningOptions signing;    // build (as its last step) and sign
    std::string signInput;     // sign: the package to sign
    std::string signOutput;    // sign: where the signed package goes (default: in place)
};

// Parses the arguments after the program name. False with a message that
// names the offending option for anything malformed or missing.
bool ParsePackCommandLine(const std::vector<std::string>& args, PackCommand* command, std::string* error);

// The text of --help.
const char* PackUsageText();
