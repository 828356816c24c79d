// Synchronous loads and the cache.
#include "framework/base/io.h"
#include "framework/base/util.h"
#include "framework/resource/asset_bundle_io_handler.h"
#include "framework/resource/resource_manager.h"

#include "engine/core/log.h"

#include <cstring>

namespace Framework {

namespace {

uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint64_t Load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The two halves of the full product folded together.
uint64_t Mix(uint64_t a, uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kOdd = 0xE7037ED1A0B428DBull;

}  // namespace

size_t ResourceManager::HashKey(std::string_view key) {
    const char* p = key.data();
    const size_t n = key.size();
    uint64_t state = kSeed ^ n;
    uint64_t a = 0, b = 0;
    if (n <= 16) {
        if (n >= 8) {
            a = Load8(p);
            b = Load8(p + n - 8);
        } else if (n >= 4) {
            a = Load4(p);
            b = Load4(p + n - 4);
        } else if (n > 0) {
            a = (uint64_t{static_cast<unsigned char>(p[0])} << 16) |
                (uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) | static_cast<unsigned char>(p[n - 1]);
        }
    } else {
        size_t left = n;
        for (; left > 16; left -= 16, p += 16) state = Mix(Load8(p) ^ kOdd, Load8(p + 8) ^ state);
        // The last 16 bytes, overlapping what the loop took when the length is not a multiple.
        a = Load8(p + left - 16);
        b = Load8(p + left - 8);
    }
    return static_cast<size_t>(Mix(kOdd ^ n, Mix(a ^ kOdd, b ^ state)));
}

std::string_view ResourceManager::FormAssetKey(std::string& buffer, std::string_view path, std::string_view type) {
    buffer.resize(type.size() + 1 + path.size());
    // Through plain pointers, so the compiler knows no store changes the string's own fields
    // and the lower-casing loop vectorises.
    char* out = buffer.data();
    std::memcpy(out, type.data(), type.size());
    out += type.size();
    *out++ = '|';
    const char* in = path.data();
    for (size_t i = 0, n = path.size(); i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        out[i] = static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) ? 'a' - 'A' : 0));
    }
    return buffer;
}

std::string ResourceManager::GetAssetKey(std::string_view path, std::string_view type) {
    std::string key;
    FormAssetKey(key, path, type);
    return key;
}

std::shared_ptr<ResourceManager::AssetWrap> ResourceManager::GetAssetFromCache(std::string_view path,
                                                                               std::string_view type) {
    std::string_view key = FormAssetKey(_keyBuffer, path, type);
    auto it = _loadedAssets.find(key);
    if (it == _loadedAssets.end()) return nullptr;
    Cached<AssetWrap>& entry = it->second;
    // A handle released to 0 behind the cache's back cannot serve again: forget it so the
    // asset is loaded afresh.
    if (entry.handle->GetRetainCount() <= 0) {
        _loadedAssets.erase(it);
        return nullptr;
    }
    const float now = Now();
    entry.lastUse = now;
    // The bundle's entry is found again only after the bundle cache or the configuration
    // changed (an asset the configuration did not know when it was cached may be known now).
    if (entry.bundleGeneration != _bundleGeneration) {
        if (!entry.bundlePath) entry.bundlePath = _config.FindBundleOfAsset(key.substr(type.size() + 1));
        auto bundle = entry.bundlePath ? _loadedAssetBundles.find(*entry.bundlePath) : _loadedAssetBundles.end();
        entry.bundleEntry = bundle != _loadedAssetBundles.end() ? &bundle->second : nullptr;
        entry.bundleGeneration = _bundleGeneration;
    }
    if (entry.bundleEntry) entry.bundleEntry->lastUse = now;
    return entry.handle;
}

bool ResourceManager::AddAssetToCache(std::string_view path, const std::shared_ptr<AssetWrap>& handle,
                                      std::string_view type) {
    if (!handle) return false;
    std::string key(FormAssetKey(_keyBuffer, path, type));
    auto it = _loadedAssets.find(key);
    if (it != _loadedAssets.end()) {
        if (it->second.handle->GetRetainCount() > 0) return false;
        _loadedAssets.erase(it);
    }
    // The configuration's bundle path of the asset, looked up once: the maps of the
    // configuration are never shrunk, so the pointer stays valid.
    const std::string* bundlePath = _config.FindBundleOfAsset(std::string_view(key).substr(type.size() + 1));
    _loadedAssets.emplace(std::move(key), Cached<AssetWrap>{handle, Now(), bundlePath});
    handle->Retain();
    return true;
}

std::shared_ptr<ResourceManager::AssetWrap> ResourceManager::LoadAssetByPath(std::string_view path,
                                                                             std::string_view type) {
    if (auto cached = GetAssetFromCache(path, type)) return cached;
    return LoadAssetFromAB(path, type);
}

std::shared_ptr<ResourceManager::AssetWrap> ResourceManager::LoadAssetFromAB(std::string_view path,
                                                                             std::string_view type) {
    std::string lower = ToLowerAscii(path);
    const std::string* bundlePath = _config.FindBundleOfAsset(lower);
    if (!bundlePath) return nullptr;
    if (auto cached = GetAssetFromCache(lower, type)) return cached;
    auto bundle = LoadAssetBundle(*bundlePath);
    if (!bundle) return nullptr;
    velde::Object* asset = bundle->LoadAsset(lower, type);
    if (!asset) return nullptr;
    auto handle = std::make_shared<AssetWrap>(asset, bundle, lower, std::string(type));
    AddAssetToCache(lower, handle, type);
    return handle;
}

std::shared_ptr<ResourceManager::BundleWrap> ResourceManager::LoadAssetBundle(const std::string& path) {
    auto cached = _loadedAssetBundles.find(path);
    if (cached != _loadedAssetBundles.end()) {
        if (cached->second.handle->GetRetainCount() > 0) {
            cached->second.lastUse = Now();
            return cached->second.handle;
        }
        _loadedAssetBundles.erase(cached);
        ++_bundleGeneration;
    }
    std::string resolved = Util::GetRealAssetsPathByFile(path);
    velde::Log::Info("LoadAssetBundle path :" + resolved);
    auto bundle = Resource::AssetBundleIOHandler::LoadAssetBundle(resolved);
    if (!bundle) {
        velde::Log::Warning("AssetBundle LoadFromFile Failed:{0}", path);
        return nullptr;
    }
    auto handle = std::make_shared<BundleWrap>(std::move(bundle), path);
    CacheBundle(path, handle);
    // Cached before its dependencies load, so a chain that comes back to it ends above.
    if (const auto* depends = _config.FindDependencies(path)) {
        std::vector<std::string> list = *depends;
        for (const std::string& dependency : list)
            if (auto dep = LoadAssetBundle(dependency)) handle->AddDepend(dep);
    }
    return handle;
}

void ResourceManager::CacheBundle(const std::string& path, const std::shared_ptr<BundleWrap>& handle) {
    _loadedAssetBundles.insert_or_assign(path, Cached<BundleWrap>{handle, Now()});
    ++_bundleGeneration;
    handle->Retain();
}

}  // namespace Framework
