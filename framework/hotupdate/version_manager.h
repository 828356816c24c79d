#pragma once
// Holds the installed ("base") and the server version records, builds the version-file URL,
// decides whether an update is needed and installs the server record after a successful update.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/hotupdate/version_config.h"

namespace Framework::HotUpdate {

class VersionManager {
public:
    // Reads the update configuration, then the installed record (local root first, then the
    // packaged assets) when the configuration exists.
    VersionManager();
    ~VersionManager();
    VersionManager(const VersionManager&) = delete;
    VersionManager& operator=(const VersionManager&) = delete;

    // Replaces the server record with the parsed text; an empty text changes nothing. Throws
    // on text that is not a version record.
    void LoadServerVersion(const std::optional<std::string>& jsonText);
    bool IsNeedUpdate() const;

    std::string ServerVersion() const;
    std::string ServerContent() const;
    std::string ServerUpdatUrl() const;
    const std::vector<TemporaryFixItemConfig>* ServerTemporaryFixItems() const;
    // The configured "CenterUrl" for the platform and version file, with a cache-busting token.
    // Throws fmt::format_error when the configured format is not usable.
    std::string ServerVersionUrl() const;
    // The same URL for another file beside the version file.
    std::string ServerFileUrl(const std::string& fileName) const;

    // Writes the server record over the installed one (beside it first, then renamed, so a
    // crash never leaves a torn file). False, after a log line, when it cannot be written.
    bool SaveServerVersion() const;
    // The path SaveServerVersion writes.
    std::string LocalVersionPath() const;

    void Dispose();

    const VersionConfig* baseVersion() const { return _baseVersion.get(); }
    const VersionConfig* serverVersion() const { return _serverVersion.get(); }

private:
    std::unique_ptr<VersionConfig> _baseVersion;
    std::unique_ptr<VersionConfig> _serverVersion;
};

}  // namespace Framework::HotUpdate
