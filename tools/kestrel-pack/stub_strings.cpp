// stub_strings.cpp: PE image -> resource tree -> string table, and back.
#include "stub_strings.h"

#include "package_entries.h"
#include "pe_image.h"
#include "resource_tree.h"
#include "windows_1252.h"

namespace {

// Language for a string table when the stub has none: English (United States).
const uint16_t defaultStringLanguage = 0x0409;

// Parses the PE headers, finds the resource section by index and parses the resource directory
// from that section's bytes in the file. The section's virtual address is passed on because the
// directory's data entries are given as RVAs.
bool ReadResourceTree(const std::vector<uint8_t>& file, PeImage* image, ResourceTree* tree, std::string* error) {
    if (!ParsePeImage(file, image, error)) return false;
    size_t index = 0;
    if (!FindResourceSection(*image, &index, error)) return false;
    const PeSection& section = image->sections[index];
    // Section bytes beyond the virtual size are file-alignment padding.
    const size_t bytes =
        section.virtualSize != 0 && section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
    // For example, a raw size of 0x400 with a virtual size of 0x2A8 parses 0x2A8 bytes; a virtual
    // size of 0 falls back to the whole raw size.
    return ParseResourceTree(file.data() + section.rawPointer, bytes, section.virtualAddress, tree, error);
}

}  // namespace

bool ReadImageStrings(const std::vector<uint8_t>& file, std::map<uint16_t, StringEntries>* languages,
                      std::string* error) {
    PeImage image;
    ResourceTree tree;
    if (!ReadResourceTree(file, &image, &tree, error)) return false;
    // Cleared first so that only this image's languages remain; if a later language fails, the
    // languages read before it stay in the map.
    languages->clear();
    for (uint16_t language : StringTableLanguages(tree)) {
        // The lossy flag is dropped, so a unit with no Windows-1252 byte comes back as '?' without
        // any notice to the caller.
        bool lossy = false;
        if (!ReadStringTable(tree, language, &(*languages)[language], &lossy, error)) return false;
    }
    return true;
}

bool RewriteStubStrings(const std::vector<uint8_t>& stub, const StringEntries& packageEntries,
                        std::vector<uint8_t>* output, std::string* error) {
    PeImage image;
    ResourceTree tree;
    if (!ReadResourceTree(stub, &image, &tree, error)) return false;
    // The imageEnd check refuses any file with bytes past its image, such as an already built
    // package.
    if (stub.size() > image.imageEnd) {
        *error = "the stub has " + std::to_string(stub.size() - image.imageEnd) +
                 " bytes after its executable image; is it already a package? Use the plain kestrel.exe";
        return false;
    }
    std::vector<uint16_t> languages = StringTableLanguages(tree);
    // A stub with no string table still gets package entries, written as a new table in 0x0409.
    if (languages.empty()) languages.push_back(defaultStringLanguage);
    for (uint16_t language : languages) {
        // The stub's own texts stay in the units they were stored in.
        StringUnits entries;
        if (!ReadStringUnits(tree, language, &entries, error)) return false;
        // Only package ids are erased; the stub's other entries keep their stored UTF-16 units and
        // are never passed through Windows-1252.
        for (auto it = entries.begin(); it != entries.end();) {
            it = IsPackageEntry(it->first) ? entries.erase(it) : std::next(it);
        }
        // A package text replaces any entry with the same id. An empty text becomes empty units,
        // which WriteStringUnits leaves out, so the entry disappears.
        for (const auto& [id, text] : packageEntries) entries[id] = Utf16FromWindows1252(text);
        if (!WriteStringUnits(&tree, language, entries, error)) return false;
    }
    size_t index = 0;
    // The result is not checked because ReadResourceTree already found this same section, so index
    // matches. The new directory is laid out at that section's existing virtual address.
    FindResourceSection(image, &index, error);
    std::vector<uint8_t> resourceBytes;
    if (!SerializeResourceTree(tree, image.sections[index].virtualAddress, &resourceBytes, error)) return false;
    return ReplaceResourceSection(stub, image, resourceBytes, output, error);
}
