// name_rules.h: the names that the tools store in cabinets and the names they
// take from cabinets, both judged by the stub's own rule (IsSafeCabinetName in
// kestrel/portable/safe_name.h) and, for names a tool writes, by what Windows
// can create.
//
// A cabinet is untrusted input: its names may hold a drive ("C:x"), an
// absolute path ("\abs"), ".." components with either separator or a device
// name. Such names are refused, never rewritten into something else.
#pragma once

#include <cstddef>
#include <string>

// The longest work-folder prefix that kestrel chooses: the Windows folder's
// "temp\" folder and "KSV" with three digits, "C:\Windows\temp\KSV000\".
const size_t workFolderPrefixChars = 23;
// kestrel joins that prefix and a stored name into a 260-character buffer,
// terminating NUL included.
const size_t stubPathChars = 260;

// On success *relative is the name with '/' between its components, "."
// components dropped. Refuses (false, *reason for a person) every name that
// the stub's rule refuses.
bool CabNameToRelativePath(const std::string& name, std::string* relative, std::string* reason);

// True for a name that can only mean a file beside the current cabinet (the
// stub's rule for continuation cabinets). Names of continuation cabinets must
// be such names.
bool IsPlainFileName(const std::string& name);

// Checks a name that a tool is about to store (components separated by '\',
// single-byte text in the package's code page). False, with *reason saying
// what is wrong in words, when the stub's rule refuses it, when Windows cannot
// create it (a control character or one of < > : " | ? *, a component that
// ends in a dot or a blank, which Windows drops), or when prefixChars plus
// the name do not fit kestrel's 260-character path buffer.
bool CheckStoredName(const std::string& name, size_t prefixChars, std::string* reason);
