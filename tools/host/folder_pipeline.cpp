// folder_pipeline.cpp: the cut of files into folders.
#include "folder_pipeline.h"

// A folder is cut only once it already holds folderBytes, so the file that crosses the limit stays
// in it: limit 4 with sizes 3, 3, 3 gives folders {0, 1} and {2}; no files give one empty folder.
std::vector<FolderSpan> CutFolders(const std::vector<HostCabinetFile>& files, uint64_t folderBytes) {
    std::vector<FolderSpan> spans(1);
    uint64_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (folderBytes != 0 && bytes >= folderBytes) {
            spans.push_back(FolderSpan{i, 0});
            bytes = 0;
        }
        ++spans.back().fileCount;
        bytes += files[i].size;
    }
    return spans;
}
