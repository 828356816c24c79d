/*
 * Answers file checks from directory listings that are read once and cached by directory path. A
 * lookup splits the path, fetches or reads the parent's listing and searches it for the name,
 * asking the file system directly where no listing can answer.
 */
#include "framework/base/regular_file_index.h"

#include <dirent.h>

#include <cerrno>

namespace Framework {

namespace {

bool IsRegular(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

const RegularFileIndex::Directory& RegularFileIndex::Read(const std::filesystem::path& dir) {
    // The entry is added before the directory is opened, so a failed open is remembered too and
    // not tried again.
    auto [slot, added] = directories_.try_emplace(dir.string());
    Directory& entry = slot->second;
    if (!added) return entry;
    DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!stream) {
        // A directory that is not there holds no files; any other failure is left to the path.
        entry.listed = errno == ENOENT || errno == ENOTDIR;
        return entry;
    }
    entry.listed = true;
    while (const dirent* item = ::readdir(stream)) {
        std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        // The entry type spares a file system query for plain files; links and unknown types need
        // one, which follows the link.
        if (item->d_type == DT_REG ||
            ((item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) && IsRegular(dir / name)))
            entry.files.insert(std::move(name));
    }
    ::closedir(stream);
    return entry;
}

bool RegularFileIndex::Contains(const std::filesystem::path& file) {
    std::filesystem::path name = file.filename();
    // A path such as "dir/" has no file name, and the dot names are never put in a listing.
    if (name.empty() || name == "." || name == "..") return IsRegular(file);
    const Directory& dir = Read(file.parent_path());
    return dir.listed ? dir.files.count(name.string()) > 0 : IsRegular(file);
}

}  // namespace Framework
