// version_info.cpp: parsing and writing VS_VERSIONINFO nodes.
#include "version_info.h"

#include <cstddef>
#include <cstring>

namespace {

// Rounds up to the next multiple of 4: 5 gives 8, and 8 stays 8.
size_t Align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// Little-endian. The caller must make sure that both at and at + 1 lie inside bytes.
uint16_t ReadU16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void PutU16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<uint8_t>(value);
    (*bytes)[at + 1] = static_cast<uint8_t>(value >> 8);
}

void AppendU16(std::vector<uint8_t>* bytes, uint16_t value) {
    bytes->push_back(static_cast<uint8_t>(value));
    bytes->push_back(static_cast<uint8_t>(value >> 8));
}

void PadTo4(std::vector<uint8_t>* bytes) {
    while (bytes->size() % 4 != 0) bytes->push_back(0);
}

// Parses the node at offset, which must end by limit.
bool ParseNode(const std::vector<uint8_t>& bytes, size_t offset, size_t limit, VersionNode* node, size_t* end,
               std::string* error) {
    // The header is three u16 fields: length, value length and type.
    if (offset + 6 > limit) {
        *error = "the version resource ends inside a node header";
        return false;
    }
    const size_t length = ReadU16(bytes, offset);
    const size_t valueLength = ReadU16(bytes, offset + 2);
    node->type = ReadU16(bytes, offset + 4);
    // A length below 6 cannot hold its own header, and a length of 0 would keep the child loop
    // from ever advancing. The limit check keeps each child inside its parent.
    if (length < 6 || offset + length > limit) {
        *error = "a version node's length leaves its parent";
        return false;
    }
    const size_t nodeEnd = offset + length;
    size_t at = offset + 6;
    node->key.clear();
    // The key is read one unit at a time up to its NUL, and never past nodeEnd.
    for (;;) {
        if (at + 2 > nodeEnd) {
            *error = "a version node's key has no NUL";
            return false;
        }
        const char16_t unit = static_cast<char16_t>(ReadU16(bytes, at));
        at += 2;
        if (unit == 0) break;
        node->key.push_back(unit);
    }
    at = Align4(at);
    node->value.clear();
    node->children.clear();
    // For a text leaf, valueLength only decides that a value exists, and the text runs to its NUL
    // or to nodeEnd. Both "1.0" counted as 4 units and "1.0" counted as 8 bytes read the same
    // three units. Any children of such a node are not parsed.
    if (node->type == 1 && valueLength > 0) {
        // A text leaf: everything up to the node's end, cut at the NUL.
        // Tools disagree on whether the value length counts bytes or units.
        for (size_t p = at; p + 2 <= nodeEnd; p += 2) {
            if (ReadU16(bytes, p) == 0) break;
            node->value.push_back(bytes[p]);
            node->value.push_back(bytes[p + 1]);
        }
        *end = nodeEnd;
        return true;
    }
    // A type-1 node with a value length of 0 is a text block: it has an empty value, and the rest
    // of the node is its children.
    const size_t valueBytes = node->type == 1 ? 0 : valueLength;  // a text block without value
    if (at + valueBytes > nodeEnd) {
        *error = "a version node's value leaves the node";
        return false;
    }
    node->value.assign(bytes.begin() + static_cast<ptrdiff_t>(at),
                       bytes.begin() + static_cast<ptrdiff_t>(at + valueBytes));
    at = Align4(at + valueBytes);
    // Children start on 4-byte boundaries; fewer than 6 bytes left over are treated as trailing
    // padding.
    while (at + 6 <= nodeEnd) {
        VersionNode child;
        size_t childEnd = 0;
        if (!ParseNode(bytes, at, nodeEnd, &child, &childEnd, error)) return false;
        node->children.push_back(child);
        at = Align4(childEnd);
    }
    *end = nodeEnd;
    return true;
}

void WriteNode(const VersionNode& node, std::vector<uint8_t>* out) {
    // The output starts at offset 0 of the resource, so padding here aligns each node relative to
    // the resource start, as the layout requires.
    PadTo4(out);
    const size_t start = out->size();
    AppendU16(out, 0);  // length, set below
    // A text leaf carries its text and a NUL; a text block with children
    // (StringFileInfo, a string table) carries no value.
    const bool textLeaf = node.type == 1 && node.children.empty();
    // For example, the text leaf "1.0" holds 6 bytes, so 6/2+1 gives 4 units with the NUL; a
    // 52-byte binary value gives 52.
    const size_t valueUnits = textLeaf ? node.value.size() / 2 + 1 : node.type == 1 ? 0 : node.value.size();
    AppendU16(out, static_cast<uint16_t>(valueUnits));
    AppendU16(out, node.type);
    for (char16_t unit : node.key) AppendU16(out, static_cast<uint16_t>(unit));
    AppendU16(out, 0);
    PadTo4(out);
    if (node.type != 1 || textLeaf) out->insert(out->end(), node.value.begin(), node.value.end());
    if (textLeaf) AppendU16(out, 0);
    for (const VersionNode& child : node.children) WriteNode(child, out);
    // The length is patched in after the children are written, so it covers the header, the value
    // and all children, but not the padding that comes before a later sibling.
    PutU16(out, start, static_cast<uint16_t>(out->size() - start));
}

}  // namespace

bool ParseVersionInfo(const std::vector<uint8_t>& bytes, VersionNode* root, std::string* error) {
    size_t end = 0;
    // The end offset is not checked, so bytes after the root node are ignored.
    return ParseNode(bytes, 0, bytes.size(), root, &end, error);
}

std::vector<uint8_t> SerializeVersionInfo(const VersionNode& root) {
    std::vector<uint8_t> out;
    WriteNode(root, &out);
    return out;
}

std::u16string VersionText(const VersionNode& node) {
    std::u16string text;
    // An odd last byte is dropped.
    for (size_t i = 0; i + 1 < node.value.size(); i += 2) {
        text.push_back(static_cast<char16_t>(node.value[i] | (node.value[i + 1] << 8)));
    }
    return text;
}

void SetVersionText(VersionNode* node, const std::u16string& text) {
    // Setting type 1 makes WriteNode write the node as a text leaf with a NUL, provided it has no
    // children.
    node->type = 1;
    node->value.clear();
    for (char16_t unit : text) {
        node->value.push_back(static_cast<uint8_t>(unit));
        node->value.push_back(static_cast<uint8_t>(unit >> 8));
    }
}

VersionNode* FindVersionChild(VersionNode* node, const std::u16string& key) {
    for (VersionNode& child : node->children) {
        if (child.key == key) return &child;
    }
    return nullptr;
}

bool SetVersionString(VersionNode* root, const std::u16string& name, const std::u16string& text) {
    VersionNode* strings = FindVersionChild(root, u"StringFileInfo");
    if (strings == nullptr || strings->children.empty()) return false;
    // Only the first string table is changed, even when StringFileInfo holds tables for several
    // languages.
    VersionNode& table = strings->children.front();
    VersionNode* entry = FindVersionChild(&table, name);
    if (entry == nullptr) {
        VersionNode added;
        added.key = name;
        table.children.push_back(added);
        // The pointer refers into table.children and is used at once, before that vector can grow
        // again.
        entry = &table.children.back();
    }
    SetVersionText(entry, text);
    return true;
}
