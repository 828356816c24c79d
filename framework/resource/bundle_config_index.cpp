/*
 * Turns bundle configuration records into lookup tables keyed by bundle path, asset path, main
 * directory and bare bundle name. Apply registers each bundle with its dependencies, then checks
 * the whole record for loops, and only then maps assets to bundles, because the later steps rely
 * on what the earlier ones have checked. The Find methods return pointers into the tables; these
 * stay valid as more records are applied, since unordered_map does not move its elements and
 * nothing is erased from those maps.
 */
#include "framework/resource/bundle_config_index.h"

#include "framework/base/io.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Framework {

namespace {

// Two bundles that need each other are refused pair by pair while a record is applied. A
// longer loop (a needs b, b needs c, c needs a) would make waitable loads wait on each other
// for ever and keep the loop's bundles from ever being released, so it is refused the same
// way: one depth-first walk over the record once all its bundles are in.
void RefuseLongerCycles(const std::string& mainBundleDir, const GamesourceConfig& config) {
    // kOnPath marks bundles on the current chain, kDone those fully walked. Only meeting a kOnPath
    // bundle is a loop: with a needing b and c, and b needing c, the second arrival at c finds
    // kDone and passes.
    enum : uint8_t { kUnseen, kOnPath, kDone };
    size_t n = config.abs.size();
    std::vector<uint8_t> state(n, kUnseen);
    struct Frame {
        size_t bundle, next;
    };
    std::vector<Frame> path;
    for (size_t root = 0; root < n; ++root) {
        if (state[root] != kUnseen) continue;
        state[root] = kOnPath;
        path.push_back({root, 0});
        while (!path.empty()) {
            Frame& top = path.back();
            // Neither at() nor the indexing below can miss: Apply has already required an entry
            // for every bundle and refused dependency numbers out of range.
            const auto& depends = config.infos.at(static_cast<int32_t>(top.bundle)).allDependencies;
            if (top.next == depends.size()) {
                state[top.bundle] = kDone;
                path.pop_back();
                continue;
            }
            // next is advanced before the push below, because push_back may move the frames and
            // leave top dangling. For 0 -> 1 -> 2 -> 0 the path grows to 0, 1, 2; dependency 0 of
            // bundle 2 is then kOnPath, and the error names 2 and 0.
            auto dep = static_cast<size_t>(depends[top.next++]);
            if (state[dep] == kOnPath)
                throw BundleConfigError(fmt::format("AssetBundle存在相互依赖，这是禁止的。{0} <=> {1}",
                                                    IO::CombinePath(mainBundleDir, config.abs[top.bundle]),
                                                    IO::CombinePath(mainBundleDir, config.abs[dep])));
            if (state[dep] == kUnseen) {
                state[dep] = kOnPath;
                path.push_back({dep, 0});
            }
        }
    }
}

}  // namespace

void BundleConfigIndex::Apply(const std::string& mainBundleDir, const GamesourceConfig& config) {
    _bundleType = config.BundleType;
    auto& bundles = _bundlesInMainBundleDir[mainBundleDir];
    auto bundlePath = [&](int32_t n) {
        if (n < 0 || static_cast<size_t>(n) >= config.abs.size())
            throw BundleConfigError(fmt::format("bundle number {0} is out of range in {1}", n, mainBundleDir));
        return IO::CombinePath(mainBundleDir, config.abs[static_cast<size_t>(n)]);
    };
    for (size_t i = 0; i < config.abs.size(); ++i) {
        _bundleToMd5.try_emplace(config.abs[i], 1);
        std::string self = IO::CombinePath(mainBundleDir, config.abs[i]);
        // A name repeated in abs is not added again here and is refused by the try_emplace below,
        // so in a directory's first record position i matches number i in abs, as the asset step
        // needs.
        if (std::find(bundles.begin(), bundles.end(), self) == bundles.end()) bundles.push_back(self);
        auto info = config.infos.find(static_cast<int32_t>(i));
        if (info == config.infos.end())
            throw BundleConfigError(fmt::format("no \"infos\" entry for bundle {0} ({1})", i, self));
        std::vector<std::string> depends;
        depends.reserve(info->second.allDependencies.size());
        for (int32_t j : info->second.allDependencies) {
            std::string dep = bundlePath(j);
            // A bundle that names itself would hold its own reference and never be unloaded.
            auto other = _dependBundlesMap.find(dep);
            // Bundles later in abs are not in the map yet, so a pair is caught at its second
            // member: with 0 needing 1 and 1 needing 0, bundle 0 passes and bundle 1 finds itself
            // in 0's list.
            if (dep == self || (other != _dependBundlesMap.end() &&
                                std::find(other->second.begin(), other->second.end(), self) != other->second.end()))
                throw BundleConfigError(fmt::format("AssetBundle存在相互依赖，这是禁止的。{0} <=> {1}", self, dep));
            depends.push_back(std::move(dep));
        }
        if (!_dependBundlesMap.try_emplace(self, std::move(depends)).second)
            throw BundleConfigError(fmt::format("duplicate bundle path {0}", self));
    }
    RefuseLongerCycles(mainBundleDir, config);
    for (const auto& [assetPath, n] : config.paths) {
        if (n < 0 || static_cast<size_t>(n) >= bundles.size())
            throw BundleConfigError(fmt::format("asset {0} names bundle {1}, which {2} does not have", assetPath, n,
                                                mainBundleDir));
        // An asset path that an earlier record already mapped is redirected to this record's
        // bundle.
        _assetToBundle.insert_or_assign(assetPath, bundles[static_cast<size_t>(n)]);
    }
}

const std::string* BundleConfigIndex::FindBundleOfAsset(std::string_view lowerAssetPath) const {
    auto it = _assetToBundle.find(lowerAssetPath);
    return it == _assetToBundle.end() ? nullptr : &it->second;
}

const std::vector<std::string>* BundleConfigIndex::FindDependencies(std::string_view bundlePath) const {
    auto it = _dependBundlesMap.find(bundlePath);
    return it == _dependBundlesMap.end() ? nullptr : &it->second;
}

const std::vector<std::string>* BundleConfigIndex::GetBundlesInMainBundleDir(std::string_view mainBundleDir) const {
    auto it = _bundlesInMainBundleDir.find(mainBundleDir);
    return it == _bundlesInMainBundleDir.end() ? nullptr : &it->second;
}

bool BundleConfigIndex::CheckBundleNameExist(std::string_view bundleName) const {
    return _bundleToMd5.find(bundleName) != _bundleToMd5.end();
}

}  // namespace Framework
