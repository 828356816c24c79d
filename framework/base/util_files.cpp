/*
 * Reads, replaces, moves and lists files, and computes MD5 digests. Saving, removing, renaming and
 * creating directories use the error_code forms of std::filesystem, so a refused operation ends in
 * a logged warning and not in an exception; MD5SumFile reports by throwing instead. The functions
 * share no state and use each path as given, so callers build the full path first.
 */
#include "framework/base/md5.h"
#include "framework/base/util.h"

#include "engine/core/atomic_file.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Framework {

namespace {

std::string Slashed(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

bool Util::CheckPersidentPathFileExist(const std::string& filePath) {
    std::error_code ec;
    // With the error_code form a missing or unreachable path reads as false. A directory is false
    // too.
    return fs::is_regular_file(filePath, ec);
}

std::string Util::ReadPersidentPathRawText(const std::string& filePath) {
    // Binary mode keeps the bytes as they are on disk, line ends included. A file that can't be
    // opened gives the same empty text as an empty file, so a caller that must tell them apart has
    // to check existence as well.
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Util::SavePersidentPathFile(const std::string& targetFilePath, std::string_view content) {
    // The directory must exist already: the save never creates one.
    fs::path parent = fs::path(targetFilePath).parent_path();
    std::error_code ec;
    // A bare name such as "a.txt" has an empty parent, meaning the current directory. It skips the
    // check, which would otherwise refuse it.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        velde::Log::Warning("SavePersidentPathFile, Error:" + targetFilePath + ": No such file or directory");
        return false;
    }
    // Written beside the target and renamed over it, so the old text stays whole until the
    // new one is complete on disk.
    std::string error;
    if (velde::detail::WriteFileAtomic(targetFilePath, content, &error)) return true;
    velde::Log::Warning("SavePersidentPathFile, Error:" + targetFilePath + ": " + error);
    return false;
}

bool Util::RemovePersidentPathFile(const std::string& filePath) {
    std::error_code ec;
    // A directory counts as not existing here. Without this test fs::remove would also delete an
    // empty directory.
    if (!fs::is_regular_file(filePath, ec)) {
        velde::Log::Warning("RemovePersidentPathFile, Not exist:" + filePath);
        return false;
    }
    // fs::remove returns false with no error set when the file has vanished since the check; the
    // warning then shows the path in place of a message.
    if (!fs::remove(filePath, ec) || ec) {
        velde::Log::Warning("RemovePersidentPathFile, Error:" + (ec ? ec.message() : filePath));
        return false;
    }
    return true;
}

bool Util::RenamePersidentPathFile(const std::string& sourceFilePath, const std::string& targetFilePath) {
    std::error_code ec;
    if (!fs::is_regular_file(sourceFilePath, ec)) {
        velde::Log::Warning("RenamePersidentPathFile, Not exist:" + sourceFilePath);
        return false;
    }
    // A move never replaces a file that is already there.
    if (fs::exists(targetFilePath, ec)) {
        velde::Log::Warning("RenamePersidentPathFile, Error:" + targetFilePath + " already exists");
        return false;
    }
    // A rename doesn't copy data, so a target on another file system fails and ends in the warning
    // below.
    fs::rename(sourceFilePath, targetFilePath, ec);
    if (ec) {
        velde::Log::Warning("RenamePersidentPathFile, Error:" + ec.message());
        return false;
    }
    return true;
}

void Util::CreatePersidentPathDir(const std::string& targetDir) {
    std::error_code ec;
    if (fs::is_directory(targetDir, ec)) return;
    fs::create_directories(targetDir, ec);
    // create_directories reports no error for a path that exists as a file.
    if (!ec && !fs::is_directory(targetDir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) velde::Log::Warning("CreatePersidentPathDir, Error:" + targetDir + ": " + ec.message());
}

std::map<std::string, std::string> Util::WalkPersidentPathFiles(const std::string& targetDir) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::is_directory(targetDir, ec)) {
        velde::Log::Warning("WalkPersidentPathFiles not exist " + targetDir);
        return files;
    }
    // First in, first out: a directory's files are all recorded before any of its subdirectories
    // is opened, which lets the shallower file win a repeated name.
    std::deque<fs::path> queue{fs::path(targetDir)};
    while (!queue.empty()) {
        fs::path dir = std::move(queue.front());
        queue.pop_front();
        std::vector<fs::path> here, subdirs;
        // A directory that can't be opened yields an empty range, so it adds nothing and the walk
        // goes on with the rest of the queue.
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::error_code typeError;
            if (entry.is_directory(typeError))
                subdirs.push_back(entry.path());
            else if (entry.is_regular_file(typeError))
                here.push_back(entry.path());
        }
        // Directory listings come in no particular order; sorting keeps walks repeatable.
        std::sort(here.begin(), here.end());
        std::sort(subdirs.begin(), subdirs.end());
        // try_emplace leaves an existing key alone. With root/a.txt and root/sub/a.txt the map
        // holds "a.txt" -> "root/a.txt"; plain assignment would let the deeper file replace it.
        for (const auto& file : here) files.try_emplace(file.filename().string(), Slashed(file.string()));
        for (auto& sub : subdirs) queue.push_back(std::move(sub));
    }
    return files;
}

std::string Util::GetMd5(std::string_view source) { return Md5Hex(source); }

std::string Util::GetMd5(const std::vector<uint8_t>& data) {
    // The length is passed explicitly, so zero bytes inside the data are hashed like any others.
    return Md5Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string Util::MD5SumFile(const std::string& filePath) {
    try {
        return Md5HexOfFile(filePath);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("MD5SumFile() Fail, Error:") + e.what());
    }
}

std::string Util::TrimChineseSpace(std::string_view str) {
    // The three UTF-8 bytes of U+3000, compared and cut as one unit. Other blanks stay and also
    // stop the trimming: an ASCII space in front of a U+3000 keeps both.
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    while (str.starts_with(kIdeographicSpace)) str.remove_prefix(kIdeographicSpace.size());
    while (str.ends_with(kIdeographicSpace)) str.remove_suffix(kIdeographicSpace.size());
    return std::string(str);
}

}  // namespace Framework
