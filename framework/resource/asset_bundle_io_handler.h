#pragma once
// How bundle files are stored and opened. All bundles of a configuration share one form:
// Default, plain bundle files, or DisturbByOffset, files that begin with 32..159 scrambling
// bytes (the length derived from the file name), opened at that offset.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velde {
class Bundle;
class BundleCreateRequest;
class WebRequest;
}  // namespace velde

namespace Framework::Resource {

class AssetBundleIOHandler {
public:
    enum class Type : int32_t { Default = 0, DisturbByOffset = 1 };

    virtual ~AssetBundleIOHandler() = default;

    // Opens the file (a resolved path); null after a log line on failure.
    virtual std::unique_ptr<velde::Bundle> Load(const std::string& bundlePath);
    // The asynchronous open; done with a null bundle on failure.
    virtual std::shared_ptr<velde::BundleCreateRequest> LoadAsync(const std::string& bundlePath);
    // Rewrites a file into this strategy's stored form (build side).
    virtual bool Encrypt(const std::string& bundlePath);
    virtual std::vector<uint8_t> Encrypt(std::vector<uint8_t> bundleData);

    // A DisturbByOffset strategy for 1, plain files for any other value.
    static std::unique_ptr<AssetBundleIOHandler> Create(int32_t t);
    // The strategy of the current resource manager's bundle type (plain files while no
    // manager exists yet, which is how the configuration bundle is read).
    static std::unique_ptr<velde::Bundle> LoadAssetBundle(const std::string& bundlePath);
    static std::shared_ptr<velde::BundleCreateRequest> LoadAssetBundleAsync(const std::string& bundlePath);

    // A web request (not yet sent) that downloads a bundle file from the address
    // bundlePath into memory; nothing in the framework uses it.
    static std::shared_ptr<velde::WebRequest> LoadAssetBundleWeb(const std::string& bundlePath);

    // Plain opens from byte 0. A file under the local root that the update's clean-up of
    // stale local files looks at gets its last-access time set to now first (the clean-up
    // goes by it); the packaged tree and the modification time are left alone.
    static std::unique_ptr<velde::Bundle> LoadFromFile(const std::string& path);
    static std::shared_ptr<velde::BundleCreateRequest> LoadFromFileAsync(const std::string& path);
};

class AssetBundleDisturbByOffset : public AssetBundleIOHandler {
public:
    // 32..159 from the lower-cased base name of the path, so a bundle keeps its offset
    // wherever it is installed.
    static int32_t CalcOffset(std::string_view bundlePath);

    std::unique_ptr<velde::Bundle> Load(const std::string& bundlePath) override;
    std::shared_ptr<velde::BundleCreateRequest> LoadAsync(const std::string& bundlePath) override;
    // Puts CalcOffset bytes copied from the file's start in front of it. A file shorter than
    // its offset has its start repeated to fill the prefix.
    bool Encrypt(const std::string& bundlePath) override;
    using AssetBundleIOHandler::Encrypt;
};

}  // namespace Framework::Resource
