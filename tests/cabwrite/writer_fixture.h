// writer_fixture.h: inputs for the writer's tests and a one-call write into
// memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cab_writer.h"
#include "memory_io.h"

// The sample data of the writer's tests: RandomBytes and TextBytes.
#include "sample_data.h"

struct WriteOutcome {
    CabWriteResult result;
    std::vector<CabMemoryCabinet> cabinets;
};

// Writes request with contents[i] as the content of request.files[i]; the
// files' sizes are set from the contents.
WriteOutcome WriteToMemory(CabWriteRequest request, const std::vector<std::vector<uint8_t>>& contents);

CabWriteFile MakeFile(const std::string& name, uint32_t folder = 0, uint16_t attributes = 0x20);
CabMethod StoredMethod();
CabMethod MszipMethod();
