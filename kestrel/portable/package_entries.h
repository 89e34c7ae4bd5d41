// package_entries.h: the string-table entries that configure a package, the
// capacities kestrel loads them with, and the rules by which it reads them.
//
// The stub reads its settings through these rules, and kestrel-pack writes
// and verifies packages through the same ones, so a setting always reads the
// same on both sides. Pure text rules: no Windows headers.
//
//   entry      kind    capacity  setting
//   460        flag    5         clean up the work folder
//   461        number  10        stub size
//   462        flag    5         show the progress dialog
//   463        flag    5         extract in place
//   464        list    260       additional cabinets (all must be present)
//   465        text    260       split part base name
//   466        number  10        split part count
//   467        number  5         program count
//   468        number  10        payload size copy (never consulted)
//   469        number  10        payload size
//   470        list    260       optional cabinets
//   471        flag    5         ask for the target folder
//   115        text    260       folder browser title
//   200 + k    text    260       file of program k (k = 0..99)
//   300 + k    text    260       argument text of program k
//
// Each entry is loaded into a buffer of its capacity (terminating NUL
// included); a longer text is cut to capacity - 1 characters, and an absent
// entry reads as the empty text.
#pragma once

#include <cstddef>
#include <cstdint>

// Capacities in characters, terminating NUL included. pathChars is also the
// capacity of every path, name, message and argument text of the stub.
const int pathChars = 260;
const int flagChars = 5;
const int numberChars = 10;

enum PackageEntryId : uint16_t {
    EntryBrowseTitle = 115,
    EntryProgramBase = 200,    // 200 + k: file of the k-th program, counted from 0
    EntryArgumentsBase = 300,  // 300 + k: its argument text
    EntryCleanupWorkDir = 460,
    EntryStubSize = 461,
    EntryShowProgress = 462,
    EntryExtractInPlace = 463,
    EntryAdditionalCabinets = 464,
    EntryPartBaseName = 465,
    EntrySplitPartCount = 466,
    EntryProgramCount = 467,
    EntryPayloadSizeEcho = 468,
    EntryPayloadSize = 469,
    EntryOptionalCabinets = 470,
    EntryAskForFolder = 471,
};

// Program entries run from 200 to 299 and 300 to 399.
const int maxPrograms = 100;

// The name of the work cabinet file that the payload is copied into.
extern const char workCabinetName[];

// Capacity in characters, terminating NUL included, of the buffer that
// kestrel loads the entry into; 0 for ids that are no package entry.
int EntryCapacity(uint16_t id);

// 1 for the ids that the packer owns (200-399, 460-471): a stub's own values
// for them are dropped and the package's written instead.
int IsPackageEntry(uint16_t id);

// A flag is on when its text contains the character "1" anywhere: "1", "01",
// "10" and " 1" are on; "", "0" and "2" are off. A null text is off.
int IsFlagOn(const char* text);

// The decimal value of text by the C atoi rules: leading white space (9-13
// and 32) is skipped, then an optional sign, then digits up to the first
// non-digit; no leading digit gives 0. Unlike atoi, a value beyond the int
// range saturates at INT_MAX or INT_MIN instead of being undefined. A null
// text gives 0.
int ReadNumber(const char* text);

// Walks a comma-separated list in place. *cursor points into the list text
// (initially its start); each call skips empty items (",,", a leading or
// trailing comma), cuts the next item at its comma by writing a NUL there,
// advances *cursor past it and returns the item, spaces included. Returns
// null when no item is left. The list text is used up by one walk.
char* NextListItem(char** cursor);

// The path of split part number (counted from 1): folder, base name, a dot
// and the number with at least three digits ("setup.001", "setup.1000").
// folder may be empty for the bare name. Returns 1 when the whole path
// fitted into capacity characters, 0 when it was cut (a cut path could name
// another file, so callers refuse it).
int FormatSplitPartName(char* name, size_t capacity, const char* folder, const char* baseName, int number);
