// name_codepage.cpp: iconv behind the name conversions.
#include "name_codepage.h"

#include <cerrno>

#include <iconv.h>

// This is an iconv code-page name, passed to Open as it stands.
const char defaultNameCodepage[] = "WINDOWS-1252";

namespace {

// This is the value iconv_open returns on failure.
const iconv_t noConversion = reinterpret_cast<iconv_t>(-1);

// Converts all of input; false when iconv stops at a byte or character that
// it cannot carry over (it must not guess).
bool ConvertAll(void* handle, const std::string& input, std::string* output) {
    iconv_t conversion = static_cast<iconv_t>(handle);
    // Resets the shift state so that leftovers from an earlier name cannot change this conversion.
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    // The output buffer allows 4 bytes per input byte plus 16, so 10 bytes get 56. If a conversion
    // needs more than that, iconv returns -1 and the name is refused.
    std::string result(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = &result[0];
    size_t outLeft = result.size();
    if (iconv(conversion, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return false;
    // The flush call writes any sequence needed to return the output to its initial state.
    if (iconv(conversion, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return false;
    result.resize(result.size() - outLeft);
    *output = result;
    return true;
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = at + text.size();
    while (at < end) {
        const unsigned char lead = *at;
        size_t extra = 0;
        uint32_t value = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, value = lead & 0x07;
        } else {
            return false;
        }
        // The lead byte must be followed by extra more bytes, so the remaining length must be
        // greater than extra.
        if (static_cast<size_t>(end - at) <= extra) return false;
        for (size_t i = 1; i <= extra; ++i) {
            if ((at[i] & 0xC0) != 0x80) return false;
            value = (value << 6) | (at[i] & 0x3F);
        }
        // For example, E0 80 80 decodes to 0, which is below 0x800 and so overlong; values from
        // D800 to DFFF (surrogates) are also refused.
        const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
        if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
        at += extra + 1;
    }
    return true;
}

NameCodepage::~NameCodepage() { Close(); }

void NameCodepage::Close() {
    if (toUtf8_ != nullptr) iconv_close(static_cast<iconv_t>(toUtf8_));
    if (fromUtf8_ != nullptr) iconv_close(static_cast<iconv_t>(fromUtf8_));
    toUtf8_ = fromUtf8_ = nullptr;
}

bool NameCodepage::Open(const std::string& codepage, std::string* error) {
    Close();
    iconv_t to = iconv_open("UTF-8", codepage.c_str());
    // The reverse direction is opened only if the forward one succeeded. On failure, the opened
    // handle is closed, and because Close ran first, both members stay null.
    iconv_t from = to == noConversion ? noConversion : iconv_open(codepage.c_str(), "UTF-8");
    if (to == noConversion || from == noConversion) {
        if (to != noConversion) iconv_close(to);
        *error = "unknown code page \"" + codepage + "\" (try WINDOWS-1252, CP850 or another name of iconv -l)";
        return false;
    }
    toUtf8_ = to;
    fromUtf8_ = from;
    return true;
}

bool NameCodepage::StoredToUtf8(const std::string& stored, uint16_t attributes, std::string* utf8,
                                std::string* reason) {
    // The UTF-8 flag bypasses the code page entirely, so this path works even when Open was never
    // called.
    if (attributes & cabAttrNameIsUtf8) {
        if (!IsValidUtf8(stored)) {
            *reason = "it is flagged as UTF-8 but is not valid UTF-8";
            return false;
        }
        *utf8 = stored;
        return true;
    }
    std::string converted;
    // The output of a successful conversion is still checked as UTF-8. If no code page is open,
    // every unflagged name is refused.
    if (toUtf8_ == nullptr || !ConvertAll(toUtf8_, stored, &converted) || !IsValidUtf8(converted)) {
        *reason = "it holds bytes that are no characters of the code page (choose another with --codepage)";
        return false;
    }
    *utf8 = converted;
    return true;
}

bool NameCodepage::Utf8ToStored(const std::string& utf8, std::string* stored, bool* nameIsUtf8, std::string* reason) {
    if (!IsValidUtf8(utf8)) {
        *reason = "it is not valid UTF-8";
        return false;
    }
    std::string converted;
    // Falls back to raw UTF-8 when no code page is open or when any character has no byte there.
    // In WINDOWS-1252, "Straße" is stored as 6 bytes, while a name containing a CJK character is
    // stored as UTF-8 with the flag set.
    if (fromUtf8_ != nullptr && ConvertAll(fromUtf8_, utf8, &converted)) {
        *stored = converted;
        *nameIsUtf8 = false;
        return true;
    }
    *stored = utf8;
    *nameIsUtf8 = true;
    return true;
}
