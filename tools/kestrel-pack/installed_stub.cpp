// installed_stub.cpp: the stub beside an installed kestrel-pack.
#include "installed_stub.h"

#include <sys/stat.h>
#include <unistd.h>

std::string InstalledStubCandidate() {
    char self[4096];
    // readlink neither adds a NUL nor fails on a long path, so the string is built from the
    // returned length, and -1 or 0 both mean the program's path is unknown.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return std::string();
    const std::string program(self, static_cast<size_t>(length));
    const size_t slash = program.find_last_of('/');
    if (slash == std::string::npos) return std::string();
    return program.substr(0, slash) + "/../share/kestrel/kestrel.exe";
}

std::string FindInstalledStub() {
    const std::string candidate = InstalledStubCandidate();
    struct stat info;
    // S_ISREG turns down a folder or device at that path. stat follows links, so a link to a
    // regular file is accepted.
    if (candidate.empty() || stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
    return candidate;
}
