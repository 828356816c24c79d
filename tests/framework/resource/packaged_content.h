#pragma once
// Builds a packaged assets tree the way the content tool lays it out: bundle files below
// their main directory, and the configuration bundle "assets/cfg_bundle_ab.cfg" with one
// "{dir}_cfg.json" record per main directory.

#include "framework/resource/gamesource_config.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velde::test {

class PackagedContent {
public:
    explicit PackagedContent(std::filesystem::path root) : root_(std::move(root)) {}

    // Adds a bundle to dir's record with text assets (asset path -> text) and dependencies
    // (numbers in the same record); returns its number.
    int AddBundle(const std::string& dir, const std::string& name, const std::map<std::string, std::string>& texts,
                  std::vector<int32_t> depends = {});
    // Replaces a directory's record text as written (for malformed configurations).
    void SetRawRecord(const std::string& dir, std::string json) { raw_[dir] = std::move(json); }
    void SetBundleType(int32_t type) { bundleType_ = type; }

    // Writes the bundle files (in the offset form for type 1) and the configuration bundle.
    void Write() const;
    std::filesystem::path BundleFile(const std::string& dir, const std::string& name) const {
        return root_ / dir / name;
    }
    const std::filesystem::path& root() const { return root_; }

private:
    struct Pending {
        std::string dir, name;
        std::map<std::string, std::string> texts;
    };
    std::filesystem::path root_;
    int32_t bundleType_ = 0;
    std::map<std::string, Framework::GamesourceConfig> records_;
    std::map<std::string, std::string> raw_;
    std::vector<Pending> bundles_;
};

}  // namespace velde::test
