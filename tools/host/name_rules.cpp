// name_rules.cpp: the stub's name rule, and what Windows adds for names that
// a tool writes.
#include "name_rules.h"

#include "safe_name.h"

namespace {

const char* const forbiddenCharacters = "<>:\"|?*";

}  // namespace

bool CabNameToRelativePath(const std::string& name, std::string* relative, std::string* reason) {
    // A NUL inside the string would end the text that c_str hands to IsSafeCabinetName, so it is
    // checked separately.
    if (name.find('\0') != std::string::npos || !IsSafeCabinetName(name.c_str())) {
        *reason = "the name could lead outside the target folder or names a device";
        return false;
    }
    std::string result;
    size_t start = 0;
    // Splits on both separators and drops empty components. The condition is <= so the last
    // component is also taken. Example: "a\\\\b/c" becomes "a/b/c".
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(start, end - start);
        if (!component.empty()) {
            if (!result.empty()) result += '/';
            result += component;
        }
        start = end + 1;
    }
    *relative = result;
    return true;
}

bool IsPlainFileName(const std::string& name) {
    return name.find('\0') == std::string::npos && IsPlainCabinetName(name.c_str()) != 0;
}

bool CheckStoredName(const std::string& name, size_t prefixChars, std::string* reason) {
    // Characters that Windows cannot put in a name are named as such, even
    // where kestrel's own rule declines them as well.
    for (unsigned char c : name) {
        // NUL and ':' are skipped here so that a name holding them gets the stub rule's reason
        // below; every other Windows-forbidden character is reported as such first.
        if (c != 0 && c != ':' &&
            (c < 0x20 || std::string(forbiddenCharacters).find(static_cast<char>(c)) != std::string::npos)) {
            *reason = "Windows cannot create it: it holds a control character or one of < > : \" | ? *";
            return false;
        }
    }
    if (name.find('\0') != std::string::npos || !IsSafeCabinetName(name.c_str())) {
        *reason =
            "kestrel refuses it: it is empty, absolute, holds a drive or \":\", a \".\" or \"..\" folder, or a "
            "device name such as CON, NUL, COM1 or LPT1";
        return false;
    }
    for (unsigned char c : name) {
        // This second pass catches what the first one let through for the stub rule, such as a ':'
        // that the rule accepted.
        if (c < 0x20 || std::string(forbiddenCharacters).find(static_cast<char>(c)) != std::string::npos) {
            *reason = "Windows cannot create it: it holds a control character or one of < > : \" | ? *";
            return false;
        }
    }
    size_t start = 0;
    while (start < name.size()) {
        // Only '\' separates stored components. A doubled separator yields an empty component, and
        // a trailing separator leaves no final component for this loop to check.
        size_t end = name.find('\\', start);
        if (end == std::string::npos) end = name.size();
        if (end == start) {
            *reason = "it holds an empty folder name";
            return false;
        }
        const char last = name[end - 1];
        if (last == '.' || last == ' ') {
            *reason = "Windows drops the dot or blank at the end of \"" + name.substr(start, end - start) +
                      "\" and would create another name";
            return false;
        }
        start = end + 1;
    }
    // One of the 260 buffer characters is the terminating NUL. With the 23-character work-folder
    // prefix, a 236-character name fits (259), but 237 does not.
    if (prefixChars + name.size() > stubPathChars - 1) {
        *reason = "the path is " + std::to_string(name.size()) + " characters; under kestrel's work folder (" +
                  std::to_string(prefixChars) + " characters, as in C:\\Windows\\temp\\KSV000\\) it passes the " +
                  std::to_string(stubPathChars - 1) + " characters that kestrel's path buffers hold";
        return false;
    }
    return true;
}
