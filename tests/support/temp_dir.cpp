/*
 * Makes a uniquely named directory, fills it on request and removes it again, and reads whole
 * files back as strings.
 */
#include "tests/support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace velde::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("velde-test-" + std::to_string(rd()));
        std::error_code ec;
        // An existing name gives false and another number is drawn, so the destructor removes only
        // a directory made here.
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failures without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& rel, const std::string& content) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A file that cannot be opened reads as "".
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace velde::test
