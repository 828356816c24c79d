/*
 * Gives a benchmark a private directory tree holding project, packaged and persistent parts. The
 * constructor writes the sources into the project and packs it, so packaged() is ready to hand to
 * a host once construction succeeds. Extra files can be added with Write, but those added later
 * are not packed.
 */
#pragma once
// A content project with the given Lua sources, packed into a packaged tree (when there
// are any), in a temp directory removed on destruction.

#include "tools/pack/packer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace velde::bench {

// Lua sources by path below Assets/Lua.
using Scripts = std::map<std::string, std::string>;

class PackedScripts {
public:
    explicit PackedScripts(const Scripts& scripts) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velde-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, which is why the pattern is a mutable string.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temp directory");
        root_ = pattern;
        Write("project/app_info.json", R"({"app_version": "1.0.0"})");
        for (const auto& [path, text] : scripts) Write("project/Assets/Lua/" + path, text);
        std::filesystem::create_directories(root_ / "persistent");
        // With no scripts nothing is packed, and packaged() names a directory this class has not
        // created.
        if (scripts.empty()) return;
        velde::pack::PackOptions options;
        options.project = root_ / "project";
        options.out = packaged();
        if (!velde::pack::PackProject(options)) throw std::runtime_error("packing the bench scripts failed");
    }
    ~PackedScripts() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would delete the same tree a second time, under the other's feet.
    PackedScripts(const PackedScripts&) = delete;
    PackedScripts& operator=(const PackedScripts&) = delete;

    std::filesystem::path packaged() const { return root_ / "packaged"; }
    std::filesystem::path persistent() const { return root_ / "persistent"; }
    const std::filesystem::path& root() const { return root_; }

    void Write(const std::string& rel, const std::string& text) const {
        std::filesystem::path path = root_ / rel;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    std::filesystem::path root_;
};

}  // namespace velde::bench
