// cab_build: writes a cabinet of one stored folder with cab_builder, for the
// Python tests, which need names that no real tool would store (hostile
// paths) and sets of their own.
//
//   cab_build [--set-id N] [--index N] [--checksums none|computed] OUT.cab < MANIFEST
//
// Each manifest line names one file, in folder order:
//
// | field | content                                          |
// |-------|--------------------------------------------------|
// | 1     | path of the file whose bytes are stored          |
// | 2     | DOS date, decimal                                |
// | 3     | DOS time, decimal                                |
// | 4     | attributes, decimal                              |
// | 5     | the name to store, bytes as they stand (to the   |
// |       | end of the line; it may hold tabs or anything    |
// |       | but a line break)                                |
//
// Fields are separated by one tab. The folder's bytes are cut into stored
// blocks of 32768. Exit status 0 on success, 1 with a message otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cab_builder.h"

namespace {

const size_t blockBytes = 32768;

bool ReadFile(const std::string& path, Bytes* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Splits a manifest line into its five fields; false when it has fewer.
bool SplitLine(const std::string& line, std::vector<std::string>* fields) {
    fields->clear();
    size_t start = 0;
    for (int i = 0; i < 4; i++) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos) return false;
        fields->push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields->push_back(line.substr(start));
    return true;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "cab_build: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    CabinetSpec spec;
    spec.setId = 0;
    BlockChecksum checksum = BlockChecksum::Computed;
    std::string output;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if ((arg == "--set-id" || arg == "--index" || arg == "--checksums") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--set-id") spec.setId = uint16_t(std::strtoul(value.c_str(), nullptr, 0));
            if (arg == "--index") spec.cabinetIndex = uint16_t(std::strtoul(value.c_str(), nullptr, 0));
            if (arg == "--checksums") {
                if (value != "none" && value != "computed") return Fail("--checksums takes none or computed");
                checksum = value == "none" ? BlockChecksum::None : BlockChecksum::Computed;
            }
        } else if (output.empty() && arg.rfind("--", 0) != 0) {
            output = arg;
        } else {
            return Fail("usage: cab_build [--set-id N] [--index N] [--checksums none|computed] OUT.cab < MANIFEST");
        }
    }
    if (output.empty()) return Fail("no output file named");

    Bytes folderBytes;
    std::string line;
    std::vector<std::string> fields;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        if (!SplitLine(line, &fields)) return Fail("a manifest line has fewer than five fields: " + line);
        Bytes data;
        if (!ReadFile(fields[0], &data)) return Fail("cannot read " + fields[0]);
        CabFileSpec file;
        file.name = fields[4];
        file.fileSize = uint32_t(data.size());
        file.folderOffset = uint32_t(folderBytes.size());
        file.date = uint16_t(std::strtoul(fields[1].c_str(), nullptr, 10));
        file.time = uint16_t(std::strtoul(fields[2].c_str(), nullptr, 10));
        file.attributes = uint16_t(std::strtoul(fields[3].c_str(), nullptr, 10));
        spec.files.push_back(file);
        folderBytes.insert(folderBytes.end(), data.begin(), data.end());
    }
    CabFolderSpec folder;
    for (size_t start = 0; start < folderBytes.size(); start += blockBytes) {
        const size_t size = folderBytes.size() - start < blockBytes ? folderBytes.size() - start : blockBytes;
        CabBlockSpec block = StoredBlock(Bytes(folderBytes.begin() + start, folderBytes.begin() + start + size));
        block.checksum = checksum;
        folder.blocks.push_back(block);
    }
    spec.folders.push_back(folder);

    const Bytes cabinet = BuildCabinet(spec);
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(cabinet.data()), std::streamsize(cabinet.size()));
    if (!out) return Fail("cannot write " + output);
    return 0;
}
