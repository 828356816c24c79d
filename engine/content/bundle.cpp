/*
 * Turns a bundle file or a block of memory into a Bundle and serves assets from it. Opening goes
 * through ReadImage, which checks the header and table and yields a BundleImage, then FromImage,
 * whose constructor indexes the entries by path. A load finds the entry, resolves the type to
 * decode as, looks among the objects already loaded, and only then reads, verifies, decodes and
 * stores. The source pointer doubles as the open flag: Unload drops it, and later loads and
 * listings come back empty while the entry table stays in memory.
 */
#include "engine/content/bundle.h"

#include "engine/content/asset.h"
#include "engine/content/byte_source.h"
#include "engine/content/checksum.h"
#include "engine/content/serialized_template.h"
#include "engine/core/log.h"

#include <algorithm>

namespace velde {

namespace fmtx = bundle_format;

namespace {

std::string FileNameOf(std::string_view path) {
    size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The type is part of the key, so one entry decoded as two types is held as two objects. The
// newline keeps the parts apart: without it "a" + "bc" and "ab" + "c" would collide.
std::string LoadedKey(const fmtx::Entry& entry, std::string_view decodeAs) {
    std::string key = entry.path;
    key += '\n';
    key += decodeAs;
    return key;
}

}  // namespace

// Works on single bytes, so UTF-8 letters outside ASCII pass unchanged and must match exactly:
// "Art\Hero.PNG" becomes "art/hero.png". A second pass changes nothing, so stored keys can go
// through it again.
std::string NormalizeAssetPath(std::string_view assetPath) {
    std::string out(assetPath);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        else if (c == '\\') c = '/';
    }
    return out;
}

// The source takes the offset, so the overload below finds the header at position 0 even behind a
// prefix.
std::optional<BundleImage> Bundle::ReadImage(std::string path, uint64_t offset, std::string* error) {
    auto source = OpenFileSource(path, offset, error);
    if (!source) return std::nullopt;
    return ReadImage(std::move(path), std::move(source), error);
}

std::optional<BundleImage> Bundle::ReadImage(std::string path, std::unique_ptr<ByteSource> source,
                                             std::string* error) {
    const uint64_t available = source->size();
    // One read usually covers the header and the whole table of a small bundle.
    constexpr uint64_t kFirstRead = 16 * 1024;
    auto headerBytes = source->Read(0, std::min<uint64_t>(available, kFirstRead));
    if (!headerBytes) {
        *error = "cannot read the header";
        return std::nullopt;
    }
    if (headerBytes->size() < fmtx::kHeaderSize) {
        *error = available == 0 ? "empty file" : "not a bundle file (shorter than a header)";
        return std::nullopt;
    }
    auto header = fmtx::DecodeHeader(*headerBytes, error);
    if (!header) return std::nullopt;

    const uint64_t needed = fmtx::kHeaderSize + uint64_t(header->tableSize) + header->dataSize;
    // The first test guards the sum, which can wrap: with an empty table and a data size of 2^64 -
    // 1, needed would come out as 31 and pass the second test alone.
    if (header->dataSize > available || needed > available) {
        *error = fmt::format("truncated (needs {0} bytes, has {1})", needed, available);
        return std::nullopt;
    }
    std::optional<std::string> tableBytes;
    // A table of up to 16352 bytes (16384 - 32) fits in the first read; a larger one costs a
    // second read, of the table alone.
    if (headerBytes->size() >= fmtx::kHeaderSize + header->tableSize)
        tableBytes = headerBytes->substr(fmtx::kHeaderSize, header->tableSize);
    else
        tableBytes = source->Read(fmtx::kHeaderSize, header->tableSize);
    if (!tableBytes) {
        *error = "cannot read the table of contents";
        return std::nullopt;
    }
    auto entries = fmtx::DecodeTable(*tableBytes, *header, error);
    if (!entries) return std::nullopt;
    const uint64_t dataStart = fmtx::kHeaderSize + header->tableSize;
    // Stored offsets count from the start of the data. With a 100-byte table, offset 0 becomes
    // 132, which ReadVerified can pass straight to the source.
    for (auto& e : *entries) e.offset += dataStart;
    // Sorting here means the table order in the file need not be relied on; GetAllAssetNames and
    // LoadAllAssets simply walk this order.
    std::sort(entries->begin(), entries->end(), [](auto& a, auto& b) { return a.path < b.path; });
    return BundleImage{std::move(path), std::move(source), std::move(*entries)};
}

void Bundle::LogOpenFailure(std::string_view path, std::string_view reason) {
    Log::Error("Failed to open bundle {0}: {1}", path, reason);
}

std::unique_ptr<Bundle> Bundle::FromImage(BundleImage image) {
    return std::unique_ptr<Bundle>(new Bundle(std::move(image)));
}

std::unique_ptr<Bundle> Bundle::LoadFromFile(const std::string& path, uint64_t offset) {
    std::string error;
    auto image = ReadImage(path, offset, &error);
    if (!image) {
        LogOpenFailure(path, error);
        return nullptr;
    }
    return FromImage(std::move(*image));
}

std::unique_ptr<Bundle> Bundle::LoadFromMemory(std::string bytes, std::string name) {
    std::string error;
    auto image = ReadImage(name, MakeMemorySource(std::move(bytes)), &error);
    if (!image) {
        LogOpenFailure(name, error);
        return nullptr;
    }
    return FromImage(std::move(*image));
}

// The base class is initialised first, so the name is taken from image.path before path_ moves it
// away. The index stores positions, so entries_ must not be reordered or resized after this.
Bundle::Bundle(BundleImage image)
    : Object(FileNameOf(image.path)),
      path_(std::move(image.path)),
      source_(std::move(image.source)),
      entries_(std::move(image.entries)) {
    index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].path, i);
}

Bundle::~Bundle() {
    // Loaded objects go before the bundle's own liveness flips, like an unload with objects.
    loaded_.clear();
}

// The result points into entries_, so it stays valid for the life of the bundle, even after
// Unload.
const fmtx::Entry* Bundle::FindEntry(std::string_view assetPath) const {
    auto it = index_.find(NormalizeAssetPath(assetPath));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

bool Bundle::Contains(std::string_view assetPath) const { return !unloaded() && FindEntry(assetPath); }

std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    if (unloaded()) return names;
    names.reserve(entries_.size());
    for (const auto& e : entries_) names.push_back(e.path);
    return names;
}

std::vector<std::string> Bundle::GetAllScenePaths() const {
    std::vector<std::string> paths;
    if (unloaded()) return paths;
    for (const auto& e : entries_)
        if (AssetTypeRegistry::IsA(e.typeName, SceneAsset::kTypeName)) paths.push_back(e.assetPath);
    // Entries are ordered by lower-cased path, which differs from the order as packed: "a/b" comes
    // before "a/z", but "a/Z" sorts before "a/b".
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::optional<std::string> Bundle::ReadVerified(const ByteSource& source, const fmtx::Entry& entry,
                                                std::string* error) {
    if (entry.flags != 0) {
        *error = fmt::format("stored in a form this build cannot read (flags {0})", entry.flags);
        return std::nullopt;
    }
    auto bytes = source.Read(entry.offset, entry.size);
    if (!bytes) {
        *error = "cannot read its data (file truncated or unreadable)";
        return std::nullopt;
    }
    if (Crc32(*bytes) != entry.crc) {
        *error = "damaged data (checksum mismatch)";
        return std::nullopt;
    }
    return bytes;
}

void Bundle::LogLoadFailure(std::string_view assetPath, std::string_view reason) const {
    Log::Error("Failed to load {0} from bundle {1}: {2}", assetPath, path_, reason);
}

Object* Bundle::FindLoaded(const fmtx::Entry& entry, const std::string& decodeAs) const {
    auto it = loaded_.find(LoadedKey(entry, decodeAs));
    return it == loaded_.end() ? nullptr : LoadedAssetObject(it->second.get());
}

Object* Bundle::AdoptLoaded(const fmtx::Entry& entry, const std::string& decodeAs, std::string bytes) {
    std::string key = LoadedKey(entry, decodeAs);
    // Two asynchronous loads of one asset can both reach this point with bytes; the second gets
    // the first one's object and its own bytes are dropped.
    if (auto it = loaded_.find(key); it != loaded_.end()) return LoadedAssetObject(it->second.get());
    // The source holds views into entry, so entry must outlive the Decode call.
    AssetSource src{entry.path, entry.assetPath, entry.typeName, std::move(bytes)};
    std::unique_ptr<Object> object = AssetTypeRegistry::Decode(decodeAs, src);
    if (!object) {
        LogLoadFailure(entry.assetPath, fmt::format("cannot decode it as {0}", decodeAs));
        return nullptr;
    }
    Object* raw = LoadedAssetObject(object.get());
    loaded_.emplace(std::move(key), std::move(object));
    return raw;
}

// An unknown path or an unsuitable type gives null without a log line; read and decode failures
// are logged. The lookup of loaded objects comes before the read, so a repeated load touches no
// file.
Object* Bundle::LoadAsset(std::string_view assetPath, std::string_view typeName) {
    if (unloaded()) return nullptr;
    const fmtx::Entry* entry = FindEntry(assetPath);
    if (!entry) return nullptr;
    auto decodeAs = AssetTypeRegistry::ResolveType(typeName, entry->typeName);
    if (!decodeAs) return nullptr;
    if (Object* done = FindLoaded(*entry, *decodeAs)) return done;
    std::string error;
    auto bytes = ReadVerified(*source_, *entry, &error);
    if (!bytes) {
        LogLoadFailure(entry->assetPath, error);
        return nullptr;
    }
    return AdoptLoaded(*entry, *decodeAs, std::move(*bytes));
}

std::vector<Object*> Bundle::LoadAllAssets(std::string_view typeName) {
    std::vector<Object*> out;
    if (unloaded()) return out;
    for (const auto& e : entries_) {
        if (!AssetTypeRegistry::ResolveType(typeName, e.typeName)) continue;
        if (Object* o = LoadAsset(e.path, typeName)) out.push_back(o);
    }
    return out;
}

// Calling this with false and later with true still destroys the objects, because loaded_ is kept
// until then.
void Bundle::Unload(bool unloadAllLoadedObjects) {
    source_.reset();
    if (unloadAllLoadedObjects) loaded_.clear();
}

}  // namespace velde
