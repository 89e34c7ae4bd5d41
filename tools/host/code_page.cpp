// code_page.cpp: UTF-8 to a single-byte code page and back, through the
// Windows-1252 table or iconv.
#include "code_page.h"

#include <cerrno>
#include <cstdint>

#include <iconv.h>

#include "windows_1252.h"

namespace {

// The only pages ParseCodePage accepts, matched by their decimal number.
const int singleBytePages[] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// The names iconv is given, as in "CP1250".
std::string IconvName(int codePage) { return "CP" + std::to_string(codePage); }

// Converts bytes with iconv; false when a sequence cannot be converted.
// *badOffset is then the input offset of the first one.
bool Convert(const std::string& to, const std::string& from, const std::string& input, std::string* output,
             size_t* badOffset) {
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    // With no converter for the pair, the failure offset points at the start of the input.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        *badOffset = 0;
        return false;
    }
    output->clear();
    // A copy, since iconv advances a non-const char pointer through its input.
    std::string in = input;
    char* inAt = in.empty() ? nullptr : &in[0];
    size_t inLeft = in.size();
    bool ok = true;
    // Output goes through a 256-byte buffer. E2BIG only means the buffer filled, so the loop
    // appends what was written and goes on. Any other error, an invalid or incomplete sequence,
    // stops the loop, and inLeft then gives the offset of the first byte not converted.
    while (inLeft > 0) {
        char buffer[256];
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
        output->append(buffer, static_cast<size_t>(outAt - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            *badOffset = in.size() - inLeft;
            break;
        }
    }
    iconv_close(converter);
    return ok;
}

// The UTF-8 character that starts at offset, for messages.
std::string CharacterAt(const std::string& utf8, size_t offset) {
    // Extends over the continuation bytes (10xxxxxx) after the lead byte, so a two-byte character
    // such as "é" is returned whole.
    size_t end = offset + 1;
    while (end < utf8.size() && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) ++end;
    return utf8.substr(offset, end - offset);
}

// Upper-cases one UTF-16 unit for the name key and turns '/' into '\'. 0x00E9 gives 0x00C9, 0x00FF
// gives 0x0178, 0x03B1 gives 0x0391 and 0x0451 gives 0x0401; 0x00F7 and 0x03C2 stay as they are.
char16_t FoldUnit(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return static_cast<char16_t>(unit - 0x20);
    if (unit == u'/') return u'\\';
    if ((unit >= 0x00E0 && unit <= 0x00FE && unit != 0x00F7)) return static_cast<char16_t>(unit - 0x20);
    if (unit == 0x00FF) return 0x0178;
    if (unit >= 0x0100 && unit <= 0x017E && unit != 0x0130 && unit != 0x0131 && unit != 0x0138 && unit != 0x0149) {
        // Latin Extended-A pairs: capital even before 0x0139 and from 0x014A, odd between.
        const bool oddCapitals = (unit >= 0x0139 && unit <= 0x0148) || (unit >= 0x0179 && unit <= 0x017E);
        // 0x0101 is odd outside the odd-capital ranges, so it becomes 0x0100; 0x013A is even
        // inside them, so it becomes 0x0139.
        const bool isSmall = oddCapitals ? (unit % 2 == 0) : (unit % 2 == 1);
        return isSmall ? static_cast<char16_t>(unit - 1) : unit;
    }
    if (unit >= 0x03B1 && unit <= 0x03C9 && unit != 0x03C2) return static_cast<char16_t>(unit - 0x20);
    if (unit >= 0x0430 && unit <= 0x044F) return static_cast<char16_t>(unit - 0x20);
    if (unit >= 0x0450 && unit <= 0x045F) return static_cast<char16_t>(unit - 0x50);
    return unit;
}

}  // namespace

bool ParseCodePage(const std::string& text, int* codePage, std::string* error) {
    std::string digits = text;
    // Only ASCII letters are lowered, so "CP1250" and "Windows-1250" both reduce to "1250" once
    // the prefix below is stripped.
    for (char& c : digits) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* prefix : {"windows-", "cp"}) {
        const std::string p = prefix;
        if (digits.compare(0, p.size(), p) == 0) digits = digits.substr(p.size());
    }
    for (int page : singleBytePages) {
        if (digits == std::to_string(page)) {
            *codePage = page;
            return true;
        }
    }
    *error = "unknown code page \"" + text +
             "\"; a package holds single-byte names: 1252 (the default), 874 or 1250 to 1258";
    return false;
}

bool EncodeCodePage(int codePage, const std::string& utf8, std::string* text, std::string* error) {
    // 1252 goes through the table; other pages go through iconv, whose failure offset picks out
    // the offending character for the message.
    if (codePage == 1252) return Windows1252FromUtf8(utf8, text, error);
    size_t badOffset = 0;
    if (!Convert(IconvName(codePage), "UTF-8", utf8, text, &badOffset)) {
        *error = "\"" + CharacterAt(utf8, badOffset) + "\" in \"" + utf8 +
                 "\" is not UTF-8 or has no character in code page " + std::to_string(codePage);
        return false;
    }
    return true;
}

std::u16string Utf16OfCodePage(int codePage, const std::string& text) {
    if (codePage == 1252) return Utf16FromWindows1252(text);
    std::u16string units;
    for (char c : text) {
        std::string utf16;
        size_t badOffset = 0;
        // Each byte is converted on its own. One UTF-16LE unit is two bytes, least significant
        // first, and they are put back together here. A byte that iconv rejects, or that gives any
        // other length, is kept as its own value.
        if (Convert("UTF-16LE", IconvName(codePage), std::string(1, c), &utf16, &badOffset) && utf16.size() == 2) {
            units.push_back(
                static_cast<char16_t>(static_cast<uint8_t>(utf16[0]) | (static_cast<uint8_t>(utf16[1]) << 8)));
        } else {
            units.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
        }
    }
    return units;
}

std::string Utf8OfCodePage(int codePage, const std::string& text) {
    std::string utf8;
    for (char16_t unit : Utf16OfCodePage(codePage, text)) {
        // Each unit becomes one to three UTF-8 bytes, chosen by its value: 0x00E9 gives 0xC3 0xA9,
        // and 0x20AC gives 0xE2 0x82 0xAC.
        if (unit < 0x80) {
            utf8.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return utf8;
}

std::u16string WindowsNameKey(int codePage, const std::string& text) {
    // Names that differ only in the case of the letters FoldUnit handles, or in '/' against '\',
    // give equal keys.
    std::u16string key = Utf16OfCodePage(codePage, text);
    for (char16_t& unit : key) unit = FoldUnit(unit);
    return key;
}
