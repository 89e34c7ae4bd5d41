// package_state.cpp: storage for the process-wide values of a run.
#include "package_state.h"

// Definitions of the globals declared in package_state.h. As namespace-scope objects they start
// zero-filled, so each path is empty and each handle and pointer null until start-up sets them.
HINSTANCE instanceHandle;
PackageConfig packageConfig;

char mainWindowTitle[windowTextChars];
char mainWindowClass[windowTextChars];

char exePath[pathChars];
char exeName[pathChars];
char exeDir[pathChars];
char workDir[pathChars];
char workDirBare[pathChars];
char cabinetPath[pathChars];

char markerText[markerLength + 1];

HANDLE workerThread;
CabDecoder* activeDecoder;
int activeCabinetFile;
volatile LONG stopRequested;
