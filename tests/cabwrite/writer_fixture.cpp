// writer_fixture.cpp: test inputs for the writer.
#include "writer_fixture.h"

WriteOutcome WriteToMemory(CabWriteRequest request, const std::vector<std::vector<uint8_t>>& contents) {
    // Only the first min(files, contents) files get a size from contents; any further file keeps
    // the size it had, and any extra contents belong to no file.
    for (size_t i = 0; i < request.files.size() && i < contents.size(); ++i) {
        request.files[i].size = static_cast<uint32_t>(contents[i].size());
    }
    // The source is given the address of the caller's contents, which stays alive through
    // WriteCabinets.
    CabMemorySource source(&contents);
    CabMemorySink sink;
    WriteOutcome outcome;
    outcome.result = WriteCabinets(request, &source, &sink);
    // Cabinets are copied from the sink whatever the status, so a failed write still returns any
    // cabinets the sink took.
    outcome.cabinets = sink.cabinets;
    return outcome;
}

CabWriteFile MakeFile(const std::string& name, uint32_t folder, uint16_t attributes) {
    CabWriteFile file;
    file.name = name;
    file.folder = folder;
    file.attributes = attributes;
    file.date = static_cast<uint16_t>((44 << 9) | (5 << 5) | 17);    // 2024-05-17
    file.time = static_cast<uint16_t>((13 << 11) | (45 << 5) | 10);  // 13:45:20
    return file;
}

CabMethod StoredMethod() {
    CabMethod method;
    method.kind = CabMethodKind::Stored;
    return method;
}

CabMethod MszipMethod() {
    CabMethod method;
    method.kind = CabMethodKind::Mszip;
    return method;
}
