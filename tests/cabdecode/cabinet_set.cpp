// cabinet_set.cpp: the two-cabinet set of the spanning tests.
#include "cabinet_set.h"

// Fills a file entry. folderIndex is either a folder number of that cabinet or one of the special
// values FolderToNext and FolderFromPrevious.
CabFileSpec FileAt(const std::string& name, uint32_t offset, uint32_t size, uint16_t folderIndex) {
    CabFileSpec file;
    file.name = name;
    file.folderOffset = offset;
    file.fileSize = size;
    file.folderIndex = folderIndex;
    return file;
}

CabinetSet MakeCabinetSet(bool withReserve) {
    CabinetSet set;
    // The sizes 600, 800 and 500 put A, B and C at folder offsets 0, 600 and 1400, and the folder
    // ends at 1900. The file offsets below rely on these.
    Bytes a = RandomBytes(1, 600), b = RandomBytes(2, 800), c = RandomBytes(3, 500);
    set.blockD = RandomBytes(4, 64);
    set.folderData = a;
    set.folderData.insert(set.folderData.end(), b.begin(), b.end());
    set.folderData.insert(set.folderData.end(), c.begin(), c.end());

    CabinetSpec& one = set.one;
    one.setId = 0x5E7;
    one.cabinetIndex = 0;
    one.hasNext = true;
    one.nextCabinet = "two.cab";
    one.nextDisk = "Disk 2";
    CabFolderSpec crossing;
    // B is cut after its first 300 bytes, so one.cab's part of the folder ends at offset 900. f2
    // spans 550 to 1550, runs past that end and is therefore listed with FolderToNext.
    crossing.blocks = {StoredBlock(a), SplitFirstPart(b, 300)};
    one.folders = {crossing};
    one.files = {FileAt("f1", 0, 100, 0), FileAt("f2", 550, 1000, FolderToNext)};

    CabinetSpec& two = set.two;
    two.setId = 0x5E7;
    two.cabinetIndex = 1;
    two.hasPrevious = true;
    two.prevCabinet = "one.cab";
    two.prevDisk = "Disk 1";
    CabFolderSpec continued;
    // The remaining 500 bytes of B open two.cab's folder 0, which carries on the crossing folder.
    // f3 at 1600 to 1800 lies wholly inside C (1400 to 1900).
    continued.blocks = {SplitSecondPart(b, 300), StoredBlock(c)};
    CabFolderSpec own;
    own.blocks = {StoredBlock(set.blockD)};
    two.folders = {continued, own};
    // f4 starts at offset 0 of folder 1, whose only block is the 64-byte D.
    two.files = {FileAt("f2", 550, 1000, FolderFromPrevious), FileAt("f3", 1600, 200, 0), FileAt("f4", 0, 64, 1)};

    if (withReserve) {
        // A single counter runs across both cabinets, so each reserve area gets its own
        // RandomBytes argument. The order is cabinet, then each folder, then each of that folder's
        // blocks.
        uint8_t tag = 0x10;
        for (CabinetSpec* spec : {&one, &two}) {
            spec->hasReserve = true;
            spec->cabinetReserve = RandomBytes(tag++, 5);
            // These sizes match the lengths asked of RandomBytes for the folder and block reserves
            // below.
            spec->folderReserveSize = 3;
            spec->blockReserveSize = 2;
            for (CabFolderSpec& folder : spec->folders) {
                folder.reserve = RandomBytes(tag++, 3);
                for (CabBlockSpec& block : folder.blocks) block.reserve = RandomBytes(tag++, 2);
            }
        }
    }
    return set;
}
