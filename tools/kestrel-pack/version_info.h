// version_info.h: the version resource (VS_VERSIONINFO) as a tree of nodes.
//
// Every node is: u16 length (the whole node), u16 value length, u16 type
// (1 text, 0 binary), its key as UTF-16 with a NUL, padding to 4 bytes, its
// value, padding to 4 bytes, then its children. Offsets are aligned
// relative to the start of the resource. A text value's length counts
// UTF-16 units with the NUL; a binary value's counts bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VersionNode {
    std::u16string key;
    uint16_t type = 0;           // 1: value is text
    std::vector<uint8_t> value;  // binary value bytes; for text, the UTF-16 units without NUL
    std::vector<VersionNode> children;
};

// Parses a whole version resource. False with a message for lengths that
// leave their parent or a key without its NUL.
bool ParseVersionInfo(const std::vector<uint8_t>& bytes, VersionNode* root, std::string* error);

std::vector<uint8_t> SerializeVersionInfo(const VersionNode& root);

// The value of a text node as UTF-16 units, and the other way.
std::u16string VersionText(const VersionNode& node);
void SetVersionText(VersionNode* node, const std::u16string& text);

// The child with key, or null.
VersionNode* FindVersionChild(VersionNode* node, const std::u16string& key);

// Sets (or adds) the text value named name in the first string table of
// the StringFileInfo block. False when the resource has no string table.
bool SetVersionString(VersionNode* root, const std::u16string& name, const std::u16string& text);
