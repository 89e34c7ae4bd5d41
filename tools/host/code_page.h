// code_page.h: the one single-byte ANSI code page of a package.
//
// kestrel reads every text as single-byte ANSI: its file names from the
// cabinet (8-bit names, which Windows takes in the ANSI code page) and its
// settings through LoadStringA, which converts the string table's UTF-16 with
// the same code page. The tools read names and option texts as UTF-8 and
// convert both the same way to one code page, named by its Windows number:
// 1252 (the default, Western European, by the table in windows_1252.h) or
// one of the other single-byte Windows code pages 874 and 1250 to 1258,
// through iconv. Double-byte code pages (932, 936, 949, 950) are refused:
// their second bytes can be a backslash, which kestrel's name rules would
// take for a separator.
#pragma once

#include <string>

const int defaultCodePage = 1252;

// The number of "1252", "cp1252" or "windows-1252" (any case). False with a
// message that lists the accepted pages for anything else.
bool ParseCodePage(const std::string& text, int* codePage, std::string* error);

// The single-byte text of utf8 in codePage. False, with *error naming the
// first character that is not UTF-8 or that the code page cannot hold.
bool EncodeCodePage(int codePage, const std::string& utf8, std::string* text, std::string* error);

// The UTF-16 of a single-byte text in codePage (what LoadStringA turns back
// into those bytes on a machine with that ANSI code page). Bytes that the
// page leaves undefined keep their value as a code unit.
std::u16string Utf16OfCodePage(int codePage, const std::string& text);

// The UTF-8 of a single-byte text in codePage, for messages and for `show`.
std::string Utf8OfCodePage(int codePage, const std::string& text);

// A key under which two names are equal when Windows takes them for the same
// file: letters folded to capitals (ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic, which covers the single-byte pages), '/' taken as '\'.
std::u16string WindowsNameKey(int codePage, const std::string& text);
