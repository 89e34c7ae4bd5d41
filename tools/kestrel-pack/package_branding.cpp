// package_branding.cpp: title, icon, version information and execution
// level written into a stub's resources.
#include "package_branding.h"

#include <algorithm>
#include <set>

#include "host_files.h"
#include "pe_image.h"
#include "resource_tree.h"
#include "string_table.h"
#include "version_info.h"

namespace {

// ApplyTitle writes the same title into each of these three string ids, in every language of the
// stub's string table.
const uint16_t titleStringId = 103;
const uint16_t errorCaptionStringId = 114;
const uint16_t launchErrorCaptionStringId = 118;
// The version resource and the manifest both use the name 1; they are told apart only by their
// resource type.
const uint16_t versionResourceId = 1;
const uint16_t manifestResourceId = 1;
// The fixed value must start with this DWORD. ApplyVersion refuses a version resource whose value
// starts otherwise.
const uint32_t fixedFileInfoSignature = 0xFEEF04BD;
// These are byte offsets of the file and product versions in the fixed value. Each version is a
// pair of little-endian 32-bit words: the high word at the offset and the low word 4 bytes later.
// So 24 bytes reach the end of the product version.
const size_t fixedFileVersionOffset = 8;
const size_t fixedProductVersionOffset = 16;

// These little-endian readers index without checks. Each caller bounds the reads first, as
// ApplyIcon, ApplyVersion and ParseIconFile do before calling them.
uint16_t ReadU16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendU16(std::vector<uint8_t>* b, uint16_t value) {
    b->push_back(static_cast<uint8_t>(value));
    b->push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>* b, uint32_t value) {
    AppendU16(b, static_cast<uint16_t>(value));
    AppendU16(b, static_cast<uint16_t>(value >> 16));
}

// UTF-16 of a UTF-8 text; false for bytes that are not UTF-8.
bool Utf16FromUtf8(const std::string& text, std::u16string* units, std::string* error) {
    units->clear();
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        // The lead byte gives the count of continuation bytes: 0xxxxxxx has none, 110xxxxx one,
        // 1110xxxx two and 11110xxx three. A stray continuation byte (10xxxxxx) or 11111xxx maps
        // to 4 and is refused.
        const size_t extra = lead < 0x80             ? 0
                             : (lead & 0xE0) == 0xC0 ? 1
                             : (lead & 0xF0) == 0xE0 ? 2
                             : (lead & 0xF8) == 0xF0 ? 3
                                                     : 4;
        // A sequence whose continuation bytes would run to or past the end of the text is refused.
        if (extra == 4 || i + extra >= text.size()) {
            *error = "\"" + text + "\" is not UTF-8";
            return false;
        }
        // The lead keeps 5, 4 or 3 value bits for 1, 2 or 3 extra bytes. For example, é is C3 A9:
        // 0xC3 & 0x1F gives 3, then (3 << 6) | 0x29 gives 0xE9.
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                *error = "\"" + text + "\" is not UTF-8";
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // This refuses overlong forms (values that would fit in fewer bytes), values above
        // U+10FFFF and encoded surrogates.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *error = "\"" + text + "\" is not UTF-8";
            return false;
        }
        // A value above the BMP becomes a surrogate pair. For U+1F600, subtracting 0x10000 leaves
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            units->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            units->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units->push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return true;
}

// The image and the section index are handed back so ApplyBranding can serialize the edited tree
// for the same virtual address and replace that same section.
bool LoadTree(const std::vector<uint8_t>& file, PeImage* image, size_t* sectionIndex, ResourceTree* tree,
              std::string* error) {
    if (!ParsePeImage(file, image, error)) return false;
    if (!FindResourceSection(*image, sectionIndex, error)) return false;
    const PeSection& section = image->sections[*sectionIndex];
    // Raw data is padded to the file alignment, so a smaller nonzero virtual size bounds the real
    // resource data. A zero virtual size falls back to the raw size.
    const size_t bytes =
        section.virtualSize != 0 && section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
    return ParseResourceTree(file.data() + section.rawPointer, bytes, section.virtualAddress, tree, error);
}

bool ApplyTitle(ResourceTree* tree, const std::string& title, std::string* error) {
    std::u16string units;
    if (!Utf16FromUtf8(title, &units, error)) return false;
    // The limit counts UTF-16 units, so a character above the BMP uses two of the 99.
    if (units.size() > maxTitleChars) {
        *error = "--title is " + std::to_string(units.size()) + " characters; kestrel shows at most " +
                 std::to_string(maxTitleChars);
        return false;
    }
    // Every language present in the string table gets the title. A stub with no string table
    // cannot take one.
    std::vector<uint16_t> languages = StringTableLanguages(*tree);
    if (languages.empty()) {
        *error = "the stub has no string table to hold the title";
        return false;
    }
    for (uint16_t language : languages) {
        // Each language's table is read whole and written back, so its other strings are kept.
        StringUnits entries;
        if (!ReadStringUnits(*tree, language, &entries, error)) return false;
        entries[titleStringId] = units;
        entries[errorCaptionStringId] = units;
        entries[launchErrorCaptionStringId] = units;
        if (!WriteStringUnits(tree, language, entries, error)) return false;
    }
    return true;
}

bool IsType(const ResourceItem& item, uint16_t type) { return item.type.isId && item.type.id == type; }

bool ApplyIcon(ResourceTree* tree, const std::string& iconPath, std::string* error) {
    std::vector<uint8_t> file;
    if (!ReadHostFile(iconPath, &file, error)) return false;
    std::vector<IconImage> images;
    if (!ParseIconFile(file, &images, error)) {
        *error = iconPath + ": " + *error;
        return false;
    }
    // The old group's images go with it; images of other groups stay.
    uint16_t language = 0x0409;
    bool foundGroup = false;
    std::set<uint16_t> oldImages;
    for (const ResourceItem& item : tree->items) {
        if (!IsType(item, resourceTypeGroupIcon) || !(item.name == ResourceId(brandedIconGroup))) continue;
        if (!foundGroup) language = item.language;
        foundGroup = true;
        const std::vector<uint8_t>& d = item.data;
        // Group data is a 6-byte header with the image count at offset 4, followed by 14-byte
        // entries whose last two bytes (offset 12) hold the RT_ICON id. Entries that would run
        // past the data are not read.
        const size_t count = d.size() >= 6 ? ReadU16(d, 4) : 0;
        for (size_t k = 0; k < count && 6 + 14 * (k + 1) <= d.size(); ++k)
            oldImages.insert(ReadU16(d, 6 + 14 * k + 12));
    }
    // This removes group 104 in every language, together with each RT_ICON whose id one of those
    // groups listed.
    tree->items.erase(
        std::remove_if(tree->items.begin(), tree->items.end(),
                       [&](const ResourceItem& item) {
                           return (IsType(item, resourceTypeGroupIcon) && item.name == ResourceId(brandedIconGroup)) ||
                                  (IsType(item, resourceTypeIcon) && item.name.isId &&
                                   oldImages.count(item.name.id) != 0);
                       }),
        tree->items.end());
    // New images take the lowest ids that no remaining RT_ICON uses. For example, with ids 1 and 3
    // left, two new images get 2 and 4. The id != 0 test ends the search when the 16-bit id wraps.
    std::set<uint16_t> used;
    for (const ResourceItem& item : tree->items) {
        if (IsType(item, resourceTypeIcon) && item.name.isId) used.insert(item.name.id);
    }
    std::vector<uint16_t> ids;
    for (uint16_t id = 1; ids.size() < images.size() && id != 0; ++id) {
        if (used.count(id) == 0) ids.push_back(id);
    }
    for (size_t k = 0; k < images.size(); ++k) {
        ResourceItem image;
        image.type = ResourceId(resourceTypeIcon);
        image.name = ResourceId(ids[k]);
        image.language = language;
        image.data = images[k].data;
        tree->items.push_back(image);
    }
    // Entry k of the new group names RT_ICON ids[k], matching the images just appended in file
    // order.
    ResourceItem group;
    group.type = ResourceId(resourceTypeGroupIcon);
    group.name = ResourceId(brandedIconGroup);
    group.language = language;
    group.data = EncodeIconGroup(images, ids);
    tree->items.push_back(group);
    return true;
}

bool ApplyVersion(ResourceTree* tree, const BrandingOptions& b, std::string* error) {
    // The first RT_VERSION item named 1 is edited, whatever its language.
    ResourceItem* item = nullptr;
    for (ResourceItem& candidate : tree->items) {
        if (IsType(candidate, resourceTypeVersion) && candidate.name == ResourceId(versionResourceId)) {
            item = &candidate;
            break;
        }
    }
    if (item == nullptr) {
        *error = "the stub has no version resource (RT_VERSION 1) to hold the version information";
        return false;
    }
    // Edits go to this parsed copy and are stored back only at the end, so any error leaves the
    // resource item unchanged.
    VersionNode root;
    if (!ParseVersionInfo(item->data, &root, error)) return false;
    // 24 bytes reach the low word of the product version, the last fixed field this function
    // writes.
    if (root.value.size() < 24 || ReadU32(root.value, 0) != fixedFileInfoSignature) {
        *error = "the stub's version resource has no fixed file information";
        return false;
    }
    // The first two fields also set the fixed numbers at their offsets. Every set field, those two
    // included, is stored as a string of the same name.
    const struct {
        const std::string* text;
        const char16_t* name;
        size_t fixedOffset;  // 0: no fixed number
    } fields[] = {
        {&b.fileVersion, u"FileVersion", fixedFileVersionOffset},
        {&b.productVersion, u"ProductVersion", fixedProductVersionOffset},
        {&b.companyName, u"CompanyName", 0},
        {&b.productName, u"ProductName", 0},
        {&b.fileDescription, u"FileDescription", 0},
        {&b.legalCopyright, u"LegalCopyright", 0},
        {&b.originalFilename, u"OriginalFilename", 0},
    };
    for (const auto& field : fields) {
        // An empty field leaves both its string and its fixed numbers as the stub has them.
        if (field.text->empty()) continue;
        if (field.fixedOffset != 0) {
            uint32_t high = 0, low = 0;
            if (!ParseVersionNumbers(*field.text, &high, &low)) {
                *error = "\"" + *field.text + "\" is no version: 1 to 4 numbers from 0 to 65535 with dots between";
                return false;
            }
            // The high word goes at the offset and the low word 4 bytes later. For example, "1.2"
            // stores 0x00010002 and 0.
            PutU32(&root.value, field.fixedOffset, high);
            PutU32(&root.value, field.fixedOffset + 4, low);
        }
        std::u16string units;
        if (!Utf16FromUtf8(*field.text, &units, error)) return false;
        // SetVersionString reports false when there is no string table to hold the value.
        if (!SetVersionString(&root, field.name, units)) {
            *error = "the stub's version resource has no string table";
            return false;
        }
    }
    item->data = SerializeVersionInfo(root);
    return true;
}

bool ApplyExecutionLevel(ResourceTree* tree, const std::string& level, std::string* error) {
    if (level != "asInvoker" && level != "highestAvailable" && level != "requireAdministrator") {
        *error = "--execution-level is asInvoker, highestAvailable or requireAdministrator, not \"" + level + "\"";
        return false;
    }
    bool changed = false;
    for (ResourceItem& item : tree->items) {
        if (!IsType(item, resourceTypeManifest) || !(item.name == ResourceId(manifestResourceId))) continue;
        std::string text(item.data.begin(), item.data.end());
        // 23 is the length of requestedExecutionLevel and 7 the length of level=", so each search
        // starts just past the text found before it. Once one piece is missing, every later
        // position stays npos.
        const size_t element = text.find("requestedExecutionLevel");
        const size_t attribute = element == std::string::npos ? element : text.find("level=\"", element + 23);
        const size_t closing = attribute == std::string::npos ? attribute : text.find('"', attribute + 7);
        const size_t elementEnd = element == std::string::npos ? element : text.find('>', element);
        // The closing quote must come before the element's first '>', so a level attribute of a
        // later element is never taken. Only a double-quoted value is found.
        if (closing == std::string::npos || closing > elementEnd) {
            *error = "the stub's manifest has no requestedExecutionLevel with a level";
            return false;
        }
        // Only the text between the quotes changes; the rest of the manifest keeps its bytes.
        text.replace(attribute + 7, closing - attribute - 7, level);
        item.data.assign(text.begin(), text.end());
        changed = true;
    }
    // Every RT_MANIFEST 1 item is edited, whatever its language. The error arises only when there
    // was none.
    if (!changed) {
        *error = "the stub has no application manifest (RT_MANIFEST 1) to hold the execution level";
        return false;
    }
    return true;
}

// ApplyBranding touches the version resource only when this is true, so a stub without one can
// still take a title, icon or execution level.
bool HasVersionFields(const BrandingOptions& b) {
    return !(b.fileVersion.empty() && b.productVersion.empty() && b.companyName.empty() && b.productName.empty() &&
             b.fileDescription.empty() && b.legalCopyright.empty() && b.originalFilename.empty());
}

}  // namespace

bool HasBranding(const BrandingOptions& b) {
    return !b.title.empty() || !b.iconPath.empty() || !b.executionLevel.empty() || HasVersionFields(b);
}

// Each part must begin with a digit, so an empty text, an empty part, a leading or trailing dot,
// or a sign all fail. The count == 4 test refuses a fifth part. For example, "1.2.3" fills the
// parts 1, 2, 3, 0, giving high 0x00010002 and low 0x00030000.
bool ParseVersionNumbers(const std::string& text, uint32_t* high, uint32_t* low) {
    uint32_t parts[4] = {0, 0, 0, 0};
    size_t count = 0;
    size_t i = 0;
    while (true) {
        if (count == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        uint32_t value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            // The limit is checked after each digit, so a long run of digits fails before the
            // value can overflow.
            if (value > 65535) return false;
            ++i;
        }
        parts[count++] = value;
        if (i == text.size()) break;
        if (text[i] != '.') return false;
        ++i;
    }
    *high = parts[0] << 16 | parts[1];
    *low = parts[2] << 16 | parts[3];
    return true;
}

bool ParseIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error) {
    images->clear();
    // An .ico starts with a reserved 0, the type 1 and an image count, followed by 16-byte
    // directory entries: width, height, colour count, reserved, planes, bit count, byte size and
    // file offset.
    if (file.size() < 6 || ReadU16(file, 0) != 0 || ReadU16(file, 2) != 1) {
        *error = "not an icon file (the header is not that of an .ico)";
        return false;
    }
    const size_t count = ReadU16(file, 4);
    // For example, 3 images need 6 + 48 = 54 bytes of header and directory before any image data.
    if (count == 0 || 6 + 16 * count > file.size()) {
        *error = "the icon file lists " + std::to_string(count) + " images that do not fit it";
        return false;
    }
    for (size_t k = 0; k < count; ++k) {
        const size_t at = 6 + 16 * k;
        IconImage image;
        image.width = file[at];
        image.height = file[at + 1];
        image.colorCount = file[at + 2];
        image.reserved = file[at + 3];
        image.planes = ReadU16(file, at + 4);
        image.bitCount = ReadU16(file, at + 6);
        // Size and offset are widened to 64 bits, so offset + size cannot wrap before the bound
        // check.
        const uint64_t size = ReadU32(file, at + 8);
        const uint64_t offset = ReadU32(file, at + 12);
        if (size == 0 || offset + size > file.size()) {
            *error = "image " + std::to_string(k + 1) + " of the icon file lies outside it";
            return false;
        }
        image.data.assign(file.begin() + static_cast<ptrdiff_t>(offset),
                          file.begin() + static_cast<ptrdiff_t>(offset + size));
        images->push_back(image);
    }
    return true;
}

// The header matches an .ico, but each entry is 14 bytes: the 4-byte file offset is replaced by
// the 2-byte RT_ICON id. ids[k] is read for every image k.
std::vector<uint8_t> EncodeIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids) {
    std::vector<uint8_t> group;
    AppendU16(&group, 0);
    AppendU16(&group, 1);
    AppendU16(&group, static_cast<uint16_t>(images.size()));
    for (size_t k = 0; k < images.size(); ++k) {
        const IconImage& image = images[k];
        group.push_back(image.width);
        group.push_back(image.height);
        group.push_back(image.colorCount);
        group.push_back(image.reserved);
        AppendU16(&group, image.planes);
        AppendU16(&group, image.bitCount);
        AppendU32(&group, static_cast<uint32_t>(image.data.size()));
        AppendU16(&group, ids[k]);
    }
    return group;
}

bool ApplyBranding(std::vector<uint8_t>& stub, const BrandingOptions& branding, std::string* error) {
    // With nothing set, the stub is not even parsed and stays exactly as it was.
    if (!HasBranding(branding)) return true;
    PeImage image;
    size_t sectionIndex = 0;
    ResourceTree tree;
    if (!LoadTree(stub, &image, &sectionIndex, &tree, error)) return false;
    // Every edit works on one parsed tree and everything is written back once, so a failure at any
    // step returns before stub is changed.
    if (!branding.title.empty() && !ApplyTitle(&tree, branding.title, error)) return false;
    if (!branding.iconPath.empty() && !ApplyIcon(&tree, branding.iconPath, error)) return false;
    if (HasVersionFields(branding) && !ApplyVersion(&tree, branding, error)) return false;
    if (!branding.executionLevel.empty() && !ApplyExecutionLevel(&tree, branding.executionLevel, error)) return false;
    // The tree is sorted after the edits, because ApplyIcon appends its new items at the end of
    // the list.
    SortResourceTree(&tree);
    std::vector<uint8_t> resourceBytes;
    // The resource section keeps its virtual address, so the tree is serialized for that address.
    if (!SerializeResourceTree(tree, image.sections[sectionIndex].virtualAddress, &resourceBytes, error)) return false;
    std::vector<uint8_t> output;
    if (!ReplaceResourceSection(stub, image, resourceBytes, &output, error)) return false;
    // The new image replaces the caller's bytes through swap.
    stub.swap(output);
    return true;
}
