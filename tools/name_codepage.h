// name_codepage.h: file names of a cabinet between its 8-bit code page and
// the UTF-8 of a Linux host.
//
// A cabinet stores names as 8-bit text in the code page of the machine that
// made it (Windows-1252 for kestrel's packages), unless attribute 0x80 says
// that the name is UTF-8. Conversion goes through iconv; a name that cannot be
// converted is reported, never passed on as raw bytes.
#pragma once

#include <cstdint>
#include <string>

// Attribute bit of a file entry whose name is stored as UTF-8.
const uint16_t cabAttrNameIsUtf8 = 0x80;

// The code page that names are read and written in unless told otherwise.
extern const char defaultNameCodepage[];

// Two iconv conversions for one code page; copying is not allowed.
class NameCodepage {
public:
    NameCodepage() = default;
    ~NameCodepage();
    NameCodepage(const NameCodepage&) = delete;
    NameCodepage& operator=(const NameCodepage&) = delete;

    // Prepares both directions for the code page ("WINDOWS-1252", "CP850",
    // "UTF-8", ... as iconv names them). False with a message when iconv does
    // not know it.
    bool Open(const std::string& codepage, std::string* error);

    // The UTF-8 form of a stored name. With cabAttrNameIsUtf8 in attributes the
    // name must already be valid UTF-8. False with *reason when the bytes are
    // not a name of that code page (or not UTF-8).
    bool StoredToUtf8(const std::string& stored, uint16_t attributes, std::string* utf8, std::string* reason);

    // The stored form of a UTF-8 name: in the code page when every character
    // has a byte there (*nameIsUtf8 false), otherwise the UTF-8 itself
    // (*nameIsUtf8 true, the entry then needs cabAttrNameIsUtf8). False with
    // *reason when the name is not valid UTF-8.
    bool Utf8ToStored(const std::string& utf8, std::string* stored, bool* nameIsUtf8, std::string* reason);

private:
    void Close();
    void* toUtf8_ = nullptr;    // iconv_t, or null
    void* fromUtf8_ = nullptr;  // iconv_t, or null
};

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& text);
