/*
 * Opens asset bundles that are stored either plain or behind a prefix whose length depends on the
 * file name. The static loaders ask the resource manager for the bundle type, create a handler for
 * that one call and let it open the file at offset 0 or at the offset from CalcOffset. Encrypt
 * uses the same calculation when it writes the prefix, so a bundle renamed afterwards may be
 * opened at the wrong place. Plain loads also mark local files as used, which the clean-up of
 * stale files goes by.
 */
#include "framework/resource/asset_bundle_io_handler.h"

#include "framework/base/io.h"
#include "framework/base/path_helper.h"
#include "framework/base/services.h"
#include "framework/resource/resource_manager.h"

#include "engine/content/bundle.h"
#include "engine/content/bundle_requests.h"
#include "engine/content/bundle_writer.h"
#include "engine/core/log.h"
#include "engine/web/web_request.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace Framework::Resource {

namespace {

int32_t CurrentBundleType() {
    ResourceManager* manager = Services::Current().resourceManager.get();
    return manager ? manager->GetBundleType("") : 0;
}

// Whether the update's clean-up of stale local files looks at this file: it walks the local
// root and passes over the records there (".json" and ".cfg" files).
bool CleanupLooksAt(const std::string& path) {
    const std::string& root = PathHelper::localRootPath();
    // The separator must follow the root directly: with root "/data/app", "/data/app2/x" is
    // refused because of the '2', and "/data/app/" because nothing comes after the slash. The
    // length test also keeps the index in range.
    if (root.empty() || path.size() <= root.size() + 1 || !path.starts_with(root) || path[root.size()] != '/')
        return false;
    const std::string extension = fs::path(path).extension().string();
    return extension != ".json" && extension != ".cfg";
}

// Marks a local file as used now for the clean-up, which goes by its last-access time. Only
// the access time changes: the modification time is what tools comparing files (backups,
// make, incremental packing) go by. On a file system that keeps no access time the
// modification time stands in for it there. The packaged tree is never touched: on a
// device it is part of the installed application.
void TouchLastAccess(const std::string& path) {
    if (!CleanupLooksAt(path)) return;
    // The first entry is the access time, the second the modification time; UTIME_OMIT leaves a
    // time as it is.
    const struct timespec accessNow[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
    if (::utimensat(AT_FDCWD, path.c_str(), accessNow, 0) != 0) {
        if (errno != ENOENT)
            velde::Log::Warning("Cannot mark {0} as used: {1}", path, std::strerror(errno));
        return;
    }
    struct stat info {};
    const time_t now = ::time(nullptr);
    // Reads the time back to see whether the file system kept it. The margin of two seconds allows
    // for coarse time stamps: at time 103 a stored 100 counts as not kept, a stored 101 as kept.
    if (::stat(path.c_str(), &info) == 0 && info.st_atime + 2 < now) {
        const struct timespec modifiedNow[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ::utimensat(AT_FDCWD, path.c_str(), modifiedNow, 0);
    }
}

// UTF-16 code units of UTF-8 text; malformed bytes count as one replacement unit each.
std::u16string Utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
            len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
            if (i + len <= text.size()) {
                // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
                // three, 0x07 for four.
                cp = c & (0x7F >> len);
                for (size_t k = 1; k < len; ++k) {
                    unsigned char cc = static_cast<unsigned char>(text[i + k]);
                    if ((cc >> 6) != 0x2) {
                        cp = 0xFFFD;
                        // Only the lead byte is consumed, so the byte that broke the sequence is
                        // decoded on its own: C3 41 gives U+FFFD, then 'A'.
                        len = 1;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
            } else {
                // A sequence cut off by the end of the text also advances by one byte: E2 82 gives
                // two replacement units.
                len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            // A four-byte sequence can encode values beyond U+10FFFF; such a value becomes one
            // replacement unit.
            out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp));
        }
    }
    return out;
}

}  // namespace

std::unique_ptr<velde::Bundle> AssetBundleIOHandler::Load(const std::string& bundlePath) {
    return LoadFromFile(bundlePath);
}

std::shared_ptr<velde::BundleCreateRequest> AssetBundleIOHandler::LoadAsync(const std::string& bundlePath) {
    return LoadFromFileAsync(bundlePath);
}

bool AssetBundleIOHandler::Encrypt(const std::string& bundlePath) {
    (void)bundlePath;
    // The plain form needs no change on disk, so this reports success without touching the file.
    return true;
}

std::vector<uint8_t> AssetBundleIOHandler::Encrypt(std::vector<uint8_t> bundleData) { return bundleData; }

std::unique_ptr<AssetBundleIOHandler> AssetBundleIOHandler::Create(int32_t t) {
    if (t == static_cast<int32_t>(Type::DisturbByOffset)) return std::make_unique<AssetBundleDisturbByOffset>();
    // Any other type number gets the plain handler.
    return std::make_unique<AssetBundleIOHandler>();
}

std::unique_ptr<velde::Bundle> AssetBundleIOHandler::LoadAssetBundle(const std::string& bundlePath) {
    return Create(CurrentBundleType())->Load(bundlePath);
}

std::shared_ptr<velde::BundleCreateRequest> AssetBundleIOHandler::LoadAssetBundleAsync(const std::string& bundlePath) {
    // The handler is destroyed at the end of this statement; LoadAsync hands nothing of it to the
    // request, which may therefore outlive it.
    return Create(CurrentBundleType())->LoadAsync(bundlePath);
}

std::shared_ptr<velde::WebRequest> AssetBundleIOHandler::LoadAssetBundleWeb(const std::string& bundlePath) {
    return std::make_shared<velde::WebRequest>(bundlePath);
}

std::unique_ptr<velde::Bundle> AssetBundleIOHandler::LoadFromFile(const std::string& path) {
    TouchLastAccess(path);
    return velde::Bundle::LoadFromFile(path, 0);
}

std::shared_ptr<velde::BundleCreateRequest> AssetBundleIOHandler::LoadFromFileAsync(const std::string& path) {
    TouchLastAccess(path);
    return velde::Bundle::LoadFromFileAsync(path, 0);
}

int32_t AssetBundleDisturbByOffset::CalcOffset(std::string_view bundlePath) {
    std::string name = IO::StandardizePath(IO::GetBaseNameOfPath(bundlePath));
    std::u16string units = Utf16(name);
    uint32_t h = 1;
    // Unsigned arithmetic wraps, so long names are fine. For the units "ab", h goes 1, 194, 19110;
    // times 2 units is 38220, whose low seven bits are 76, so the offset is 108. The result lies
    // in 32 to 159, and an empty name gives 32. Any change here breaks loading of bundles already
    // written.
    for (char16_t c : units) h = h * c + c;
    return static_cast<int32_t>((static_cast<uint32_t>(units.size()) * h) & 0x7F) + 32;
}

std::unique_ptr<velde::Bundle> AssetBundleDisturbByOffset::Load(const std::string& bundlePath) {
    return velde::Bundle::LoadFromFile(bundlePath, static_cast<uint64_t>(CalcOffset(bundlePath)));
}

std::shared_ptr<velde::BundleCreateRequest> AssetBundleDisturbByOffset::LoadAsync(const std::string& bundlePath) {
    return velde::Bundle::LoadFromFileAsync(bundlePath, static_cast<uint64_t>(CalcOffset(bundlePath)));
}

bool AssetBundleDisturbByOffset::Encrypt(const std::string& bundlePath) {
    std::error_code ec;
    // The error code overload makes a missing file or a directory return false instead of
    // throwing.
    if (!fs::is_regular_file(bundlePath, ec)) return false;
    std::ifstream in(bundlePath, std::ios::binary);
    if (!in) return false;
    std::ostringstream read;
    read << in.rdbuf();
    // An empty file sets the fail bit on the string stream, not on the input, so it is not taken
    // for a read error.
    if (in.bad()) return false;
    std::string content = read.str();
    int32_t offset = CalcOffset(bundlePath);
    velde::Log::Info("Bundle:{0}, Offset:{1}", bundlePath, offset);
    return velde::WriteFileReplacing(bundlePath, velde::WithOffsetPrefix(content, static_cast<uint64_t>(offset)));
}

}  // namespace Framework::Resource
