/*
 * Gives file access through plain functions that report failure in their result: the
 * std::filesystem calls take an error_code instead of throwing. Writing, copying and moving first
 * create the target's missing parent directories. Whole-file reads and atomic writes are passed on
 * to the helpers of atomic_file.h.
 */
#include "engine/io/files.h"

#include "engine/core/atomic_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace velde::io {

namespace fs = std::filesystem;

std::optional<std::string> ReadFile(const std::string& path) { return detail::ReadWholeFile(path); }

namespace {
bool Write(const std::string& path, std::string_view bytes, std::ios::openmode mode) {
    std::error_code ec;
    const fs::path p(path);
    // An error here is not checked: if the directory could not be made, opening the file fails and
    // reports it.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | mode);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the check, because buffered bytes may reach the disk only now and a full disk
    // would show up here.
    out.close();
    return !out.fail();
}
}  // namespace

bool WriteFile(const std::string& path, std::string_view bytes) { return Write(path, bytes, std::ios::trunc); }
bool AppendFile(const std::string& path, std::string_view bytes) { return Write(path, bytes, std::ios::app); }
bool WriteFileAtomic(const std::string& path, std::string_view bytes) { return detail::WriteFileAtomic(path, bytes); }

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

int64_t FileSize(const std::string& path) {
    std::error_code ec;
    // -1 stands for a missing path, a directory or an error, so 0 means a file that is really
    // empty.
    if (!fs::is_regular_file(path, ec)) return -1;
    const auto size = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

bool CreateDirectories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories returns false for a directory that is already there, so the answer comes
    // from looking at the path itself.
    return fs::is_directory(path, ec);
}

bool DeleteFile(const std::string& path) {
    std::error_code ec;
    // fs::remove would also delete an empty directory, so directories are refused first.
    if (fs::is_directory(path, ec)) return false;
    fs::remove(path, ec);
    // Success means that nothing is left at the path, so a file that was never there counts as
    // deleted. symlink_status looks at a link itself; exists alone would miss a link whose target
    // is gone.
    return !fs::exists(fs::symlink_status(path, ec));
}

bool DeleteDirectory(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !fs::exists(fs::symlink_status(path, ec));
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return false;
    const fs::path target(to);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

bool MoveFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    // The source may be a directory, which rename can move. The fallback below goes through
    // CopyFile, which takes regular files only, so a directory does not move across file systems.
    if (!fs::exists(from, ec)) return false;
    const fs::path target(to);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Across file systems: copy, then remove the source.
    if (!CopyFile(from, to)) return false;
    fs::remove(from, ec);
    return true;
}

std::vector<std::string> ListFiles(const std::string& directory, bool recursive) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) return files;
    auto add = [&](const fs::directory_entry& e) {
        // Names are relative to the directory and use forward slashes, such as "sub/a.txt".
        if (e.is_regular_file(ec)) files.push_back(fs::relative(e.path(), directory, ec).generic_string());
    };
    if (recursive) {
        // increment(ec) is used because ++ would throw. An error ends the walk, and the files
        // found so far are returned.
        for (auto it = fs::recursive_directory_iterator(directory, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            add(*it);
    } else {
        for (auto it = fs::directory_iterator(directory, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            add(*it);
    }
    // Directory order is unspecified, so sorting makes the result the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string NormalizeSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    // Exactly one slash joins the parts: "a//" and "/b" give "a/b". The root "/" is stripped to
    // nothing and gets its slash back below, so "/" and "b" give "/b".
    std::string out(a);
    while (!out.empty() && out.back() == '/') out.pop_back();
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    out += '/';
    out += b;
    return out;
}

// A bare file name has no parent and gives an empty string.
std::string ParentPath(const std::string& path) { return fs::path(path).parent_path().generic_string(); }
std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace velde::io
