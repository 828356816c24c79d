#pragma once
// A bundle: a file of assets opened by its table of contents, assets decoded on demand.
//
// Opening reads only the header and the table; LoadAsset reads one entry, verifies its
// checksum, decodes it through the asset-type registry and keeps the object, so loading the
// same asset again returns the same object. The bundle owns what it loaded: Unload(true)
// destroys those objects (weak references to them read as empty afterwards). Asset paths
// are matched without regard to letter case.
//
// Failures are values: a damaged, truncated or foreign file fails to open with one error
// line and a null result; a damaged entry fails to load with one error line and null.

#include "engine/content/asset_types.h"
#include "engine/content/bundle_format.h"
#include "engine/core/object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velde {

class ByteSource;
class BundleCreateRequest;
class AssetBundleRequest;
namespace io {
class WorkerPool;
}

// The request type of LoadAsset<T>: T::kTypeName unless specialised.
template <typename T>
struct AssetTypeOf {
    static constexpr std::string_view value = T::kTypeName;
};

// A bundle's table read and checked, before the Bundle object exists. Reading it touches no
// engine state, so an asynchronous open does it on a worker thread.
struct BundleImage {
    std::string path;
    std::unique_ptr<ByteSource> source;
    std::vector<bundle_format::Entry> entries;  // offsets from the bundle start
};

class Bundle : public Object {
public:
    // Opens the bundle that starts at byte `offset` of the file (0 for plain files, the
    // prefix length for the offset form). Null on failure, after one error line.
    static std::unique_ptr<Bundle> LoadFromFile(const std::string& path, uint64_t offset = 0);
    // The same with the file read on an io worker (see bundle_requests.h).
    static std::shared_ptr<BundleCreateRequest> LoadFromFileAsync(const std::string& path, uint64_t offset = 0,
                                                                  io::WorkerPool* pool = nullptr);
    // The same over bytes in memory; `name` appears in log lines.
    static std::unique_ptr<Bundle> LoadFromMemory(std::string bytes, std::string name = "<memory>");

    // The two halves of LoadFromFile: ReadImage is thread-safe and sets error on failure
    // (nothing logged); FromImage makes the engine object (main thread).
    static std::optional<BundleImage> ReadImage(std::string path, uint64_t offset, std::string* error);
    static std::optional<BundleImage> ReadImage(std::string path, std::unique_ptr<ByteSource> source,
                                                std::string* error);
    static std::unique_ptr<Bundle> FromImage(BundleImage image);
    // Logs "Failed to open bundle {path}: {reason}".
    static void LogOpenFailure(std::string_view path, std::string_view reason);

    ~Bundle() override;

    // The path the bundle was opened from (its name is the file name).
    const std::string& path() const { return path_; }

    bool Contains(std::string_view assetPath) const;
    // Lower-cased asset paths, sorted.
    std::vector<std::string> GetAllAssetNames() const;
    // Paths (as packed) of the scenes in the bundle, sorted.
    std::vector<std::string> GetAllScenePaths() const;

    // The asset as an object of typeName (any type by default), or null when the bundle has
    // no such asset, the entry cannot serve that type, or its data is damaged.
    Object* LoadAsset(std::string_view assetPath, std::string_view typeName = kAnyAssetType);
    template <typename T>
    T* LoadAsset(std::string_view assetPath) {
        return dynamic_cast<T*>(LoadAsset(assetPath, AssetTypeOf<T>::value));
    }
    // LoadAsset with the entry read and verified on an io worker (see bundle_requests.h).
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view assetPath,
                                                       std::string_view typeName = kAnyAssetType,
                                                       io::WorkerPool* pool = nullptr);
    // Every asset that can serve typeName, in table order; damaged entries are skipped.
    std::vector<Object*> LoadAllAssets(std::string_view typeName = kAnyAssetType);

    // Closes the file. With true, every object loaded from the bundle is destroyed as well;
    // with false they stay alive as long as this Bundle object does. Later loads yield null.
    void Unload(bool unloadAllLoadedObjects);
    bool unloaded() const { return !source_; }

    // The table of contents, sorted by path; offsets count from the bundle start.
    const std::vector<bundle_format::Entry>& entries() const { return entries_; }
    const bundle_format::Entry* FindEntry(std::string_view assetPath) const;

    // An entry's bytes after the checksum check; on failure sets error and returns nullopt.
    // Safe to call from a worker thread for a source obtained through source().
    static std::optional<std::string> ReadVerified(const ByteSource& source, const bundle_format::Entry& entry,
                                                   std::string* error);
    // Shared so that a read in flight keeps the file open past Unload.
    const std::shared_ptr<const ByteSource>& source() const { return source_; }

    // Decodes verified bytes of an entry (main thread) and keeps the object; returns the
    // object already loaded for the same entry and type when there is one.
    Object* AdoptLoaded(const bundle_format::Entry& entry, const std::string& decodeAs, std::string bytes);

    // The loaded object of an entry for a type, if it was loaded before.
    Object* FindLoaded(const bundle_format::Entry& entry, const std::string& decodeAs) const;

    // Logs "Failed to load {asset} from bundle {path}: {reason}".
    void LogLoadFailure(std::string_view assetPath, std::string_view reason) const;

private:
    explicit Bundle(BundleImage image);

    std::string path_;
    std::shared_ptr<const ByteSource> source_;
    std::vector<bundle_format::Entry> entries_;
    std::unordered_map<std::string, size_t> index_;  // lower-cased path -> entry
    // Loaded objects by "path\ntype"; ordered so destruction order is deterministic.
    std::map<std::string, std::unique_ptr<Object>> loaded_;
};

// Lower-cases ASCII letters and turns '\\' into '/', the key form of asset paths.
std::string NormalizeAssetPath(std::string_view assetPath);

}  // namespace velde
