#pragma once
// A fresh directory under the system temp dir, removed with its contents on destruction.

#include <filesystem>
#include <string>

namespace velde::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

    // Writes a file below the directory (parents created) and returns its path.
    std::filesystem::path Write(const std::string& rel, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

}  // namespace velde::test
