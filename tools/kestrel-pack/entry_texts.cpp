// entry_texts.cpp: the stub's entry rules on std::string texts.
#include "entry_texts.h"

// Ids in the program file and program arguments ranges are tested only after every fixed case has
// missed. Each range spans maxPrograms ids from its base, so the first program file is
// EntryProgramBase and the last is EntryProgramBase + maxPrograms - 1.
const char* EntryName(uint16_t id) {
    switch (id) {
        case EntryBrowseTitle: return "folder browser title";
        case EntryCleanupWorkDir: return "clean-up flag";
        case EntryStubSize: return "stub size";
        case EntryShowProgress: return "progress flag";
        case EntryExtractInPlace: return "in-place flag";
        case EntryAdditionalCabinets: return "additional cabinets";
        case EntryPartBaseName: return "split part base name";
        case EntrySplitPartCount: return "split part count";
        case EntryProgramCount: return "program count";
        case EntryPayloadSizeEcho: return "payload size copy";
        case EntryPayloadSize: return "payload size";
        case EntryOptionalCabinets: return "optional cabinets";
        case EntryAskForFolder: return "ask-for-folder flag";
        default:
            if (id >= EntryProgramBase && id < EntryProgramBase + maxPrograms) return "program file";
            if (id >= EntryArgumentsBase && id < EntryArgumentsBase + maxPrograms) return "program arguments";
            // Ids that are neither a fixed entry nor inside either program range fall through to
            // the empty name the header promises.
            return "";
    }
}

StringEntries EntriesAsLoaded(const StringEntries& entries) {
    StringEntries loaded;
    for (const auto& [id, text] : entries) {
        const int capacity = EntryCapacity(id);
        // A capacity of 0 marks a text without a fixed buffer, so it is copied whole, NUL
        // characters and all.
        if (capacity == 0) {
            loaded[id] = text;
            continue;
        }
        // Building from c_str() stops at the first NUL as the stub's C text would. The cut then
        // leaves room for the terminator: with capacity 8, "setup-tool" keeps "setup-t", 7
        // characters.
        std::string cut(text.c_str());
        if (cut.size() > static_cast<size_t>(capacity - 1)) cut.resize(static_cast<size_t>(capacity - 1));
        loaded[id] = cut;
    }
    return loaded;
}

std::vector<std::string> ReadListEntry(const std::string& text) {
    // NextListItem advances a char** cursor through a char buffer, so the text is copied with the
    // terminating NUL that c_str() guarantees, size() + 1 bytes.
    std::vector<char> list(text.c_str(), text.c_str() + text.size() + 1);
    std::vector<std::string> items;
    char* cursor = list.data();
    while (const char* item = NextListItem(&cursor)) items.push_back(item);
    return items;
}

std::string SplitPartName(const std::string& baseName, uint32_t number) {
    // The base, a dot, up to 10 digits and the NUL.
    std::vector<char> name(baseName.size() + 12);
    // The empty argument goes where the folder would, giving the bare file name; name.size()
    // bounds the write.
    FormatSplitPartName(name.data(), name.size(), "", baseName.c_str(), static_cast<int>(number));
    // Only the characters up to the NUL are copied into the result.
    return name.data();
}
