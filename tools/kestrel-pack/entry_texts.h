// entry_texts.h: the package-entry rules of package_entries.h applied to the
// packer's texts, which are std::string rather than fixed buffers.
//
// Nothing here has a rule of its own: each function hands the text to the
// stub's rule, so that the packer and the verifier read an entry exactly as
// kestrel will.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package_entries.h"
#include "string_table.h"

// A short name of the entry for messages ("stub size"), or "" for ids that
// are no package entry.
const char* EntryName(uint16_t id);

// The entries as kestrel loads them: every entry that has a capacity
// (EntryCapacity) cut at its first NUL, where the stub's C text ends, and to
// capacity - 1 characters. The stub's other texts are kept as they are.
StringEntries EntriesAsLoaded(const StringEntries& entries);

// The items of a ","-separated list by NextListItem: empty items skipped,
// the others kept exactly as written, spaces included.
std::vector<std::string> ReadListEntry(const std::string& text);

// The file name of split part number (counted from 1) by
// FormatSplitPartName, without a folder ("setup.001").
std::string SplitPartName(const std::string& baseName, uint32_t number);
