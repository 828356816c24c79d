#pragma once
// What the updater takes from the rest of the system: paths of the local and packaged content
// trees, application settings, the frame clock, network reachability, file digests. Kept in one
// place so the update logic reads as the update and nothing else.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Framework::HotUpdate::platform {

// The local root directory (persistent data directory joined with "resources").
std::string LocalRootPath();
// The local asset directory (local root joined with "assets/"; ends with "/").
std::string LocalAssetPath();
std::string LocalLuaBundlePath();
std::string LocalGamesourcePath();
// Whether the packaged assets directory holds the file at this relative path.
bool PackagedAssetExists(const std::string& relativePath);
// PackagedAssetExists of each relative path, in order.
std::vector<bool> PackagedAssetsExist(const std::vector<std::string>& relativePaths);
// The packaged assets directory joined with the relative path.
std::string PackagedAssetPath(const std::string& relativePath);

// A JSON record by relative name: the local root directory first, then the packaged assets;
// nullopt when neither holds it. Text that does not parse is logged and treated as absent.
std::optional<nlohmann::ordered_json> LoadJsonRecord(const std::string& relativeName);

// Tries per list download (application setting, default 5) and the extra download timeout
// (application setting, default 0 = none).
int32_t TryErrorDownloadTask();
int32_t TimeOutDownloadTask();

// Seconds of the frame clock.
double FrameTime();
// Whether the device reports any network reachability.
bool NetworkReachable();

// The publisher's public key for signed updates (the setting "hotupdate.publicKey", base64), or ""
// when updates are not verified. Never logged.
std::string UpdatePublicKey();

// 32 lowercase hexadecimal digits; throws std::runtime_error when the file cannot be read.
std::string MD5SumFile(const std::string& path);

}  // namespace Framework::HotUpdate::platform
