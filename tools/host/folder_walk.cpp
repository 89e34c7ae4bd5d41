// folder_walk.cpp: the walk below the inputs with its link and special-file
// policy.
#include "folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// u8path reads the text as UTF-8, so names in any script reach the platform's wide-character calls
// intact.
fs::path PathOf(const std::string& text) { return fs::u8path(text); }

// The modification time as the C library reports it (calendar seconds).
bool ModifiedTime(const std::string& path, time_t* modified) {
#ifdef _WIN32
    // On Windows the wide _wstat64 takes the path decoded from UTF-8; elsewhere stat takes the
    // bytes as they are.
    struct _stat64 info;
    if (_wstat64(PathOf(path).c_str(), &info) != 0) return false;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
#endif
    *modified = static_cast<time_t>(info.st_mtime);
    return true;
}

bool DescribeFile(const fs::path& path, const std::string& name, const fs::file_status& status, HostWalk* walk,
                  std::string* error) {
    std::error_code code;
    HostInputFile info;
    info.path = path.u8string();
    info.relativeName = name;
    info.size = fs::file_size(path, code);
    // Either a failed size or a failed time reports the file as unreadable, and nothing is added
    // to the walk.
    if (code || !ModifiedTime(info.path, &info.modified)) {
        *error = "cannot read " + info.path;
        return false;
    }
    // Only the owner's write bit is consulted: a file the owner cannot write counts as read-only
    // whatever the group and other bits say.
    info.readOnly = (status.permissions() & fs::perms::owner_write) == fs::perms::none;
    walk->files.push_back(info);
    return true;
}

bool Walk(const fs::path& folder, const std::string& prefix, HostWalk* walk, std::string* error) {
    std::error_code code;
    std::vector<fs::directory_entry> entries;
    // All entries are gathered before any descent, so a read error stops before anything below is
    // visited; the file system's order does not matter because SortAndCheck sorts later.
    for (fs::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) entries.push_back(*it);
    if (code) {
        *error = "cannot read the folder " + folder.u8string() + ": " + code.message();
        return false;
    }
    // An empty prefix marks the folder given by the caller, so only empty subfolders get a note.
    if (entries.empty() && !prefix.empty()) {
        walk->notes.push_back("the empty folder " + folder.u8string() + " is left out: a cabinet holds files only");
    }
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().u8string();
        // symlink_status does not follow links, so a link is seen as a link and refused instead of
        // being taken for its target.
        const fs::file_status status = entry.symlink_status(code);
        if (code) {
            *error = "cannot read " + entry.path().u8string() + ": " + code.message();
            return false;
        }
        if (fs::is_symlink(status)) {
            *error = entry.path().u8string() +
                     " is a symbolic link; links are not followed (put the file itself there, or remove the link)";
            return false;
        }
        if (fs::is_directory(status)) {
            // Each level adds its name and a backslash, so a/b/c.txt below the folder is stored as
            // "a\b\c.txt".
            if (!Walk(entry.path(), prefix + name + "\\", walk, error)) return false;
        } else if (fs::is_regular_file(status)) {
            if (!DescribeFile(entry.path(), prefix + name, status, walk, error)) return false;
        } else {
            *error = entry.path().u8string() + " is not a regular file or folder (a device, fifo or socket)";
            return false;
        }
    }
    return true;
}

bool SortAndCheck(HostWalk* walk, std::string* error) {
    std::sort(walk->files.begin(), walk->files.end(),
              [](const HostInputFile& a, const HostInputFile& b) { return a.relativeName < b.relativeName; });
    // After the sort equal names sit next to each other, so comparing each with the one before
    // finds every clash; the comparison is bytewise, so "A.txt" and "a.txt" are not one here.
    for (size_t i = 1; i < walk->files.size(); ++i) {
        if (walk->files[i].relativeName == walk->files[i - 1].relativeName) {
            *error = "two inputs would both be stored as \"" + walk->files[i].relativeName + "\" (" +
                     walk->files[i - 1].path + " and " + walk->files[i].path + ")";
            return false;
        }
    }
    return true;
}

bool AddInput(const std::string& input, HostWalk* walk, std::string* error) {
    std::error_code code;
    // fs::status follows links, so a link named directly as an input is taken as its target.
    const fs::file_status status = fs::status(PathOf(input), code);
    if (code || !fs::exists(status)) {
        *error = "cannot read " + input + ": " + (code ? code.message() : std::string("no such file or folder"));
        return false;
    }
    // A folder given directly adds its contents under names that leave out the folder's own name.
    if (fs::is_directory(status)) return Walk(PathOf(input), "", walk, error);
    if (fs::is_regular_file(status)) {
        std::string name = input;
        while (name.size() > 1 && name.back() == '/') name.pop_back();
        name = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        return DescribeFile(PathOf(input), name, status, walk, error);
    }
    *error = input + " is not a regular file or folder";
    return false;
}

}  // namespace

bool ListHostFolder(const std::string& folder, HostWalk* walk, std::string* error) {
    *walk = HostWalk();
    std::error_code code;
    if (!fs::is_directory(PathOf(folder), code)) {
        *error = folder + " is not a folder";
        return false;
    }
    // The sort and duplicate check run only after the whole walk succeeded.
    return Walk(PathOf(folder), "", walk, error) && SortAndCheck(walk, error);
}

bool ListHostInputs(const std::vector<std::string>& inputs, HostWalk* walk, std::string* error) {
    *walk = HostWalk();
    for (const std::string& input : inputs) {
        // The first input that fails stops the loop; files of the earlier inputs stay in walk.
        if (!AddInput(input, walk, error)) return false;
    }
    return SortAndCheck(walk, error);
}
