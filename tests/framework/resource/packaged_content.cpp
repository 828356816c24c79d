/*
 * Gathers bundles and their per-directory records in memory, then writes them out as one tree.
 * AddBundle touches no file, so bundles added or a type set after Write have no effect until it
 * runs again. Write changes no members, so repeating it gives the same content.
 */
#include "tests/framework/resource/packaged_content.h"

#include "framework/base/io.h"
#include "framework/resource/asset_bundle_io_handler.h"

#include "engine/content/asset.h"
#include "engine/content/bundle_writer.h"

#include <nlohmann/json.hpp>

namespace velde::test {

int PackagedContent::AddBundle(const std::string& dir, const std::string& name,
                               const std::map<std::string, std::string>& texts, std::vector<int32_t> depends) {
    auto& record = records_[dir];
    // Numbers start at 0 in each directory and follow the order of adding, so depends must use
    // that order.
    int n = static_cast<int>(record.abs.size());
    record.abs.push_back(name);
    for (const auto& [path, text] : texts) record.paths[Framework::ToLowerAscii(path)] = n;
    record.infos[n] = Framework::AssetBundleInfoConfig{0, "", std::move(depends)};
    bundles_.push_back({dir, name, texts});
    return n;
}

void PackagedContent::Write() const {
    for (const auto& b : bundles_) {
        BundleWriter writer;
        for (const auto& [path, text] : b.texts) writer.Add(path, TextAsset::kTypeName, text);
        std::string file = BundleFile(b.dir, b.name).string();
        // The prefix length is computed from the whole path string, root included.
        uint64_t prefix =
            bundleType_ == 1 ? static_cast<uint64_t>(Framework::Resource::AssetBundleDisturbByOffset::CalcOffset(file)) : 0;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        writer.WriteToFile(file, prefix);
    }
    BundleWriter config;
    std::map<std::string, std::string> texts = raw_;
    for (auto [dir, record] : records_) {
        record.BundleType = bundleType_;
        // A raw text already present for dir stays, because try_emplace does not overwrite it.
        texts.try_emplace(dir, nlohmann::json(record).dump());
    }
    for (const auto& [dir, text] : texts)
        config.Add(Framework::IO::GetBaseNameOfPath(dir) + "_cfg.json", TextAsset::kTypeName, text);
    std::filesystem::create_directories(root_ / "assets");
    config.WriteToFile((root_ / "assets/cfg_bundle_ab.cfg").string());
}

}  // namespace velde::test
