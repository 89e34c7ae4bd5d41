// package_branding_test.cpp: version numbers, icon files, the version
// resource round trip, and a branded fixture stub whose other resources stay
// byte for byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "pack_test_support.h"
#include "package_branding.h"
#include "pe_image.h"
#include "resource_tree.h"
#include "version_info.h"

namespace {

TEST(PackageBranding, VersionNumbers) {
    const struct {
        const char* text;
        bool ok;
        uint32_t high, low;
    } cases[] = {
        {"1.2.3.4", true, 0x00010002, 0x00030004},
        {"2.5", true, 0x00020005, 0},
        {"7", true, 0x00070000, 0},
        {"65535.0.0.65535", true, 0xFFFF0000, 0x0000FFFF},
        {"65536", false, 0, 0},
        {"1.2.3.4.5", false, 0, 0},
        {"1..2", false, 0, 0},
        {"1.2.", false, 0, 0},
        {"", false, 0, 0},
        {"v1.2", false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t high = 0, low = 0;
        EXPECT_EQ(ParseVersionNumbers(c.text, &high, &low), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(high, c.high) << c.text;
            EXPECT_EQ(low, c.low) << c.text;
        }
    }
}

// Builds an icon file in the ICO layout: a 6-byte header with type 1 and the image count, one
// 16-byte directory entry per image, then the images back to back. Image k is declared 16*(k+1)
// pixels square at 32 bits, so the second is 32 wide. Offsets start after the directory: for two
// images, 6+32=38, then 38+100=138 when the first holds 100 bytes. Only the low two bytes of each
// size and offset are written, so images must stay under 65536 bytes.
std::vector<uint8_t> IconFile(const std::vector<std::vector<uint8_t>>& images) {
    std::vector<uint8_t> file = {0, 0, 1, 0, static_cast<uint8_t>(images.size()), 0};
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t k = 0; k < images.size(); ++k) {
        const uint8_t size = static_cast<uint8_t>(16 * (k + 1));
        const uint32_t bytes = static_cast<uint32_t>(images[k].size());
        const uint8_t entry[16] = {size,
                                   size,
                                   0,
                                   0,
                                   1,
                                   0,
                                   32,
                                   0,
                                   static_cast<uint8_t>(bytes),
                                   static_cast<uint8_t>(bytes >> 8),
                                   0,
                                   0,
                                   static_cast<uint8_t>(offset),
                                   static_cast<uint8_t>(offset >> 8),
                                   0,
                                   0};
        file.insert(file.end(), entry, entry + 16);
        offset += bytes;
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    return file;
}

TEST(PackageBranding, IconFiles) {
    const std::vector<std::vector<uint8_t>> images = {RandomBytes(1, 100), RandomBytes(2, 300)};
    std::vector<IconImage> parsed;
    std::string error;
    ASSERT_TRUE(ParseIconFile(IconFile(images), &parsed, &error)) << error;
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[1].width, 32);
    EXPECT_EQ(parsed[1].bitCount, 32);
    EXPECT_EQ(parsed[1].data, images[1]);
    // Ids 5 and 9 go to the two images in order. Each group entry is 14 bytes after the 6-byte
    // header, and the checks read the second entry's id at byte 12 and its little-endian size at
    // bytes 8 and 9.
    const std::vector<uint8_t> group = EncodeIconGroup(parsed, {5, 9});
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(group[6 + 14 + 12], 9);          // the second image's id
    EXPECT_EQ(group[6 + 14 + 8], 300 & 0xFF);  // and its size
    EXPECT_EQ(group[6 + 14 + 9], 300 >> 8);

    // Dropping the last byte leaves the second image short of its declared size, which must be
    // refused.
    std::vector<uint8_t> cut = IconFile(images);
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(ParseIconFile(cut, &parsed, &error));
    std::vector<uint8_t> cursor = IconFile(images);
    cursor[2] = 2;  // a cursor file, not an icon
    EXPECT_FALSE(ParseIconFile(cursor, &parsed, &error));
    // A header that declares zero images is refused too.
    EXPECT_FALSE(ParseIconFile({0, 0, 1, 0, 0, 0}, &parsed, &error));
}

// Returns the first item whose type and name are both numeric and equal to those asked, whatever
// its language. Named items never match.
const ResourceItem* Find(const ResourceTree& tree, uint16_t type, uint16_t id) {
    for (const ResourceItem& item : tree.items) {
        if (item.type.isId && item.type.id == type && item.name.isId && item.name.id == id) return &item;
    }
    return nullptr;
}

// Unlike TreeOfImage, this parses only the section's virtual size when that is nonzero and smaller
// than the raw size, leaving out the raw bytes beyond it. Failures are recorded, but parsing goes
// on.
ResourceTree TreeOf(const std::vector<uint8_t>& file) {
    PeImage image;
    std::string error;
    EXPECT_TRUE(ParsePeImage(file, &image, &error)) << error;
    size_t index = 0;
    EXPECT_TRUE(FindResourceSection(image, &index, &error)) << error;
    const PeSection& section = image.sections[index];
    ResourceTree tree;
    const size_t bytes =
        section.virtualSize != 0 && section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
    EXPECT_TRUE(ParseResourceTree(file.data() + section.rawPointer, bytes, section.virtualAddress, &tree, &error))
        << error;
    return tree;
}

TEST(PackageBranding, VersionResourceRoundTrip) {
    const ResourceTree tree = TreeOf(FixtureStub());
    const ResourceItem* version = Find(tree, resourceTypeVersion, 1);
    ASSERT_NE(version, nullptr);
    VersionNode root;
    std::string error;
    ASSERT_TRUE(ParseVersionInfo(version->data, &root, &error)) << error;
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    VersionNode* strings = FindVersionChild(&root, u"StringFileInfo");
    ASSERT_NE(strings, nullptr);
    ASSERT_EQ(strings->children.size(), 1u);
    VersionNode* description = FindVersionChild(&strings->children[0], u"FileDescription");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(VersionText(*description), u"Packer test fixture");
    // Unchanged, it serialises to what it was parsed from.
    EXPECT_EQ(SerializeVersionInfo(root), version->data);
    // Setting CompanyName and reparsing the serialised tree checks that a set string survives a
    // full round trip.
    ASSERT_TRUE(SetVersionString(&root, u"CompanyName", u"Contoso"));
    VersionNode again;
    ASSERT_TRUE(ParseVersionInfo(SerializeVersionInfo(root), &again, &error)) << error;
    VersionNode* company = FindVersionChild(&FindVersionChild(&again, u"StringFileInfo")->children[0], u"CompanyName");
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(VersionText(*company), u"Contoso");
}

TEST(PackageBranding, OtherResourcesStayByteForByte) {
    const std::vector<uint8_t> original = FixtureStub();
    std::vector<uint8_t> stub = original;
    // ApplyBranding takes the icon as a path, so the icon is written to a temporary file first and
    // removed once branding is done.
    const std::string icon = testing::TempDir() + "branding_test.ico";
    const std::vector<uint8_t> iconFile = IconFile({RandomBytes(3, 200)});
    FILE* file = std::fopen(icon.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(iconFile.data(), 1, iconFile.size(), file);
    std::fclose(file);
    BrandingOptions branding;
    branding.title = "Vendor";
    branding.iconPath = icon;
    branding.fileVersion = "9.8.7.6";
    branding.companyName = "Vendor Ltd.";
    branding.executionLevel = "highestAvailable";
    std::string error;
    ASSERT_TRUE(ApplyBranding(stub, branding, &error)) << error;
    std::remove(icon.c_str());

    const ResourceTree before = TreeOf(original);
    const ResourceTree after = TreeOf(stub);
    size_t compared = 0;
    for (const ResourceItem& item : before.items) {
        // Named types count as 0 and so are always compared. Only the types that branding rewrites
        // are skipped.
        const uint16_t type = item.type.isId ? item.type.id : 0;
        if (type == resourceTypeString || type == resourceTypeIcon || type == resourceTypeGroupIcon ||
            type == resourceTypeVersion || type == resourceTypeManifest) {
            continue;
        }
        bool found = false;
        for (const ResourceItem& other : after.items) {
            // An item matches on type, name and language together, so each language's copy is
            // compared on its own.
            if (other.type == item.type && other.name == item.name && other.language == item.language) {
                EXPECT_EQ(other.data, item.data);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        ++compared;
    }
    EXPECT_GE(compared, 4u);  // dialogs, menu, accelerators, the named blob
    const ResourceItem* manifest = Find(after, resourceTypeManifest, 1);
    ASSERT_NE(manifest, nullptr);
    const std::string text(manifest->data.begin(), manifest->data.end());
    EXPECT_NE(text.find("level=\"highestAvailable\""), std::string::npos) << text;
    const ResourceItem* group = Find(after, resourceTypeGroupIcon, brandedIconGroup);
    ASSERT_NE(group, nullptr);
    // The group's first entry starts after its 6-byte header, and bytes 12 and 13 of that entry
    // hold the image id, little endian.
    const uint16_t imageId = static_cast<uint16_t>(group->data[6 + 12] | group->data[6 + 13] << 8);
    const ResourceItem* image = Find(after, resourceTypeIcon, imageId);
    ASSERT_NE(image, nullptr);
    // Relies on RandomBytes giving the same bytes for the same seed and length.
    EXPECT_EQ(image->data, RandomBytes(3, 200));
    // No image of the old group is left behind.
    size_t icons = 0;
    // Each comparison yields a bool, which adds one for every icon image.
    for (const ResourceItem& item : after.items) icons += item.type == ResourceId(resourceTypeIcon);
    EXPECT_EQ(icons, 1u);
}

}  // namespace
