// folder_walk.h: the files that the tools pack, found below folders.
//
// One policy for kcab create and kestrel-pack:
//   - regular files are packed, under their path relative to the folder given
//     ('\' between components); a file given directly keeps its own name;
//   - a symbolic link below a folder is an error that names it: following it
//     could pack files from outside the folder, leaving it out would ship a
//     package without a file the vendor meant to ship (an input named on the
//     command line is followed: the user named it on purpose);
//   - fifos, sockets and devices are errors that name them;
//   - an empty folder is left out with a note: a cabinet holds files only,
//     and extraction creates the folders its files need;
//   - names are sorted bytewise, so the listing never depends on the order in
//     which the file system returns them; two inputs giving the same name are
//     an error.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct HostInputFile {
    std::string path;          // on the host
    std::string relativeName;  // in the cabinet, components joined by '\'
    uint64_t size = 0;
    time_t modified = 0;
    bool readOnly = false;
};

struct HostWalk {
    std::vector<HostInputFile> files;
    std::vector<std::string> notes;  // what was left out, for a person
};

// Every file below folder (see the policy above). False with a message for
// a folder that is absent or unreadable, a link or a special file.
bool ListHostFolder(const std::string& folder, HostWalk* walk, std::string* error);

// The files of several inputs, each a file or a folder, merged and sorted.
bool ListHostInputs(const std::vector<std::string>& inputs, HostWalk* walk, std::string* error);
