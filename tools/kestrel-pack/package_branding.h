// package_branding.h: the vendor's identity written into a stub's resources.
//
// Each field of BrandingOptions that is set replaces one thing; resources
// that no set field touches are kept byte for byte:
//   title              string 103 (the dialogs' and the main window's title),
//                      114 and 118 (the captions of the error box and of the
//                      launch error), in every language of the string table;
//                      at most 99 characters
//   iconPath           an .ico file: icon group 104 is replaced by a group of
//                      the file's images, and the group's old RT_ICON images
//                      are removed
//   version fields     the version resource (RT_VERSION 1): the fixed file
//                      and product version numbers and the strings of its
//                      first string table (CompanyName, FileDescription,
//                      FileVersion, LegalCopyright, OriginalFilename,
//                      ProductName, ProductVersion)
//   executionLevel     the level attribute of requestedExecutionLevel in the
//                      application manifest (RT_MANIFEST 1)
// Texts are UTF-8 and are stored as UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "release_options.h"

const uint16_t resourceTypeIcon = 3;        // RT_ICON
const uint16_t resourceTypeGroupIcon = 14;  // RT_GROUP_ICON
const uint16_t resourceTypeVersion = 16;    // RT_VERSION
const uint16_t resourceTypeManifest = 24;   // RT_MANIFEST
const uint16_t brandedIconGroup = 104;
const size_t maxTitleChars = 99;  // kestrel loads the title into 100 characters

// True when any field is set.
bool HasBranding(const BrandingOptions& branding);

// Rewrites stub (an executable image with nothing appended) in place. False
// with a message for an unreadable or malformed icon file, a version that
// is not 1 to 4 numbers of 0-65535 separated by dots, an unknown execution
// level, a title that is too long, text that is not UTF-8, or a stub that
// lacks the resource to be changed (no version resource, no manifest).
bool ApplyBranding(std::vector<uint8_t>& stub, const BrandingOptions& branding, std::string* error);

// "1.2.3.4" as the two 32-bit words of a fixed version (most significant
// first); fewer parts are padded with 0.
bool ParseVersionNumbers(const std::string& text, uint32_t* high, uint32_t* low);

struct IconImage {
    uint8_t width = 0, height = 0, colorCount = 0, reserved = 0;
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> data;  // the image as stored in the file (DIB or PNG)
};

// The images of an .ico file, in file order.
bool ParseIconFile(const std::vector<uint8_t>& file, std::vector<IconImage>* images, std::string* error);

// The RT_GROUP_ICON data for images whose RT_ICON ids are ids.
std::vector<uint8_t> EncodeIconGroup(const std::vector<IconImage>& images, const std::vector<uint16_t>& ids);
