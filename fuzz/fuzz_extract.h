// fuzz_extract.h: one full extraction of in-memory cabinets, as the fuzz
// targets and their corpus replays run it.
#pragma once

#include "memory_cab_io.h"

// The callbacks of the fuzz targets, emptied for a new input: outputs are
// counted and dropped (64 MB for all outputs of one input), a scratch file
// holds at most 8 MB, live blocks at most 128 MB; with pagedWindow every
// block above 64 KB is refused, so the Quantum window pages to "*".
MemoryIo& FuzzIo(bool pagedWindow);

// Extracts firstName (already among FuzzIo's files) accepting every file; the
// first NoticeNextCabinet is answered with nextName, every later one with -1.
// A second pass declines every file. Aborts when a handle or a block is left
// behind or a callback was misused, which the sanitizers alone would not
// notice.
void FuzzExtractCabinet(const char* firstName, const char* nextName);
