// extract_driver.h: the front end's side of the cabinet decoder, shared by
// extract_driver.cpp and file_prompt.cpp.
#pragma once

#include <windows.h>

#include "cabdecode.h"
#include "package_state.h"

// The last answer of the "Replace file" prompt; kept for the whole run.
enum ReplaceChoice : int {
    ReplaceNoAnswer = 0,
    ReplaceOne = 1,
    ReplaceAll = 2,
    SkipOne = 3,
    SkipAll = 4,
};

extern HWND progressWindow;
extern char targetDir[pathChars];
extern int replaceChoice;
extern char promptText[pathChars];

// Dialog procedure of the "Replace file" prompt (130) and of the deletion
// error (132).
INT_PTR CALLBACK FilePromptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The decoder's notification callback for one ExtractCabinetFile call: shows
// each file name, makes its folders, asks about existing files, and refuses a
// next cabinet that does not lie beside the current one.
int32_t HandleCabinetNotice(int32_t type, CabNotice* notice);
