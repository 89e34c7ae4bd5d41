// installed_stub.h: the kestrel.exe that an installed kestrel-pack uses when
// no --stub is given.
//
// An installation puts the programs under PREFIX/bin and the stub under
// PREFIX/share/kestrel, so the stub is found relative to the running program,
// wherever the prefix is.
#pragma once

#include <string>

// Where the installed stub is looked for: ../share/kestrel/kestrel.exe from
// the folder of the running program (through /proc/self/exe). Empty when the
// program's own path cannot be found.
std::string InstalledStubCandidate();

// That path when a file is there, otherwise empty.
std::string FindInstalledStub();
