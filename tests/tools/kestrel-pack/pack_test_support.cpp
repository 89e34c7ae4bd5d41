// pack_test_support.cpp: see pack_test_support.h.
#include "pack_test_support.h"

#include <gtest/gtest.h>

#include "cab_writer.h"
#include "host_files.h"
#include "memory_io.h"  // the writer's CabMemorySource and CabMemorySink
#include "pe_image.h"

// Reads through ReadHostFile. A failed read records a nonfatal failure carrying the host error and
// returns whatever bytes it got, possibly none, so the calling test carries on.
std::vector<uint8_t> ReadTestFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ReadHostFile(path, &bytes, &error)) << error;
    return bytes;
}

// FIXTURE_STUB and FIXTURE_STUB_LAST are macros naming the two stub files. Each call reads its
// file again, so every caller gets its own copy.
std::vector<uint8_t> FixtureStub() { return ReadTestFile(FIXTURE_STUB); }
std::vector<uint8_t> FixtureStubLast() { return ReadTestFile(FIXTURE_STUB_LAST); }

// Parses the image, finds its resource section and parses the section's whole raw size. The
// section's virtual address is passed so that data addresses inside the tree resolve. Any failure
// is recorded and leaves the tree empty.
ResourceTree TreeOfImage(const std::vector<uint8_t>& file) {
    ResourceTree tree;
    PeImage image;
    std::string error;
    size_t index = 0;
    if (!ParsePeImage(file, &image, &error) || !FindResourceSection(image, &index, &error)) {
        ADD_FAILURE() << error;
        return tree;
    }
    const PeSection& section = image.sections[index];
    EXPECT_TRUE(
        ParseResourceTree(file.data() + section.rawPointer, section.rawSize, section.virtualAddress, &tree, &error))
        << error;
    return tree;
}

StringEntries StringsOfImage(const std::vector<uint8_t>& file) {
    StringEntries entries;
    bool lossy = false;
    std::string error;
    // Whether the read was lossy is not checked.
    EXPECT_TRUE(ReadStringTable(TreeOfImage(file), 0x0409, &entries, &lossy, &error)) << error;
    return entries;
}

// Every file goes into one folder with a default CabMethod and gets the same fixed date, so the
// date never differs between runs.
std::vector<uint8_t> MakeCabinet(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    CabWriteRequest request;
    request.folders.push_back(CabWriteFolder{CabMethod{}});
    for (const auto& [name, content] : files) {
        CabWriteFile file;
        file.name = name;
        file.size = static_cast<uint32_t>(content.size());
        file.date = 0x5021;  // 2020-01-01
        request.files.push_back(file);
    }
    // contents lists the bytes in the same order as request.files, which is the order of the pairs
    // given.
    std::vector<std::vector<uint8_t>> contents;
    for (const auto& file : files) contents.push_back(file.second);
    CabMemorySource source(&contents);
    CabMemorySink sink;
    const CabWriteResult result = WriteCabinets(request, &source, &sink);
    // Exactly one cabinet is expected. With none, an empty vector comes back rather than reading
    // an element that is not there.
    EXPECT_EQ(result.status, CabWriteOk) << result.message;
    EXPECT_EQ(sink.cabinets.size(), 1u);
    return sink.cabinets.empty() ? std::vector<uint8_t>() : sink.cabinets[0].bytes;
}

BesideReader MemoryBeside(const std::map<std::string, std::vector<uint8_t>>* files) {
    // The lambda keeps the pointer, not a copy of the map, so the map must outlive the reader. A
    // null bytes pointer only asks whether the name exists.
    return [files](const std::string& name, std::vector<uint8_t>* bytes) {
        if (files == nullptr) return false;
        auto it = files->find(name);
        if (it == files->end()) return false;
        if (bytes != nullptr) *bytes = it->second;
        return true;
    };
}
