// cabinet_summary.h: the facts of a cabinet header that the decoder does not
// report (the compression of each folder), for kcab's summary line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The compression words of the cabinet's folders, in order. False when the
// file cannot be read or its header and folder entries are cut short.
bool ReadFolderCompressions(const std::string& path, std::vector<uint16_t>* words);

// "none", "MSZIP", "Quantum:21" (window bits), or "type N" for others.
std::string CompressionWordName(uint16_t word);
