#pragma once
// Runs one content update from start to end: shows the update screen, fetches the server version
// record, decides whether an update is needed, fetches the server's bundle configuration for that
// version, works out which bundles and patch files are missing, deletes stale local files,
// downloads what is missing, installs the new bundle configuration and version record, and
// publishes progress and the outcome on the update's event hub.
//
// The owner creates it, registers handlers on the hub, calls StartUpdate, calls DoUpdate once per
// frame and disposes it after the completion event (Dispose is safe inside an event handler).
// Every run ends with exactly one HotUpdateCompletedEvent; the installed bundle configuration and
// version record change only in the SUCCEED ending.
//
// With the setting "hotupdate.publicKey" the update is signed (update_manifest.h): the manifest of
// the server's version and its signature are fetched right after the version record, and nothing
// the server sent is acted on before the signature verifies and the manifest names the record and
// the server configuration; each downloaded file must match its manifest entry. Without the
// setting, each run warns once that downloaded content is not verified.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/core/object.h"
#include "framework/hotupdate/download_manager.h"
#include "framework/hotupdate/hot_update_event_hub.h"
#include "framework/hotupdate/hot_update_events.h"
#include "framework/hotupdate/hot_update_stage.h"
#include "framework/hotupdate/ordered_map.h"
#include "framework/hotupdate/update_manifest.h"
#include "framework/hotupdate/version_manager.h"

namespace velde {
class SceneObject;
}

namespace Framework::HotUpdate {

class HotUpdateManager {
public:
    HotUpdateManager();
    ~HotUpdateManager();
    HotUpdateManager(const HotUpdateManager&) = delete;
    HotUpdateManager& operator=(const HotUpdateManager&) = delete;

    void StartUpdate();
    // Polls the downloads; called by the owner every frame.
    void DoUpdate();
    // Publishes CANCEL. Transfers go on until the owner disposes the manager, but a run that was
    // cancelled publishes nothing more and installs nothing.
    static void CancelUpdate();
    // Stops every transfer, drops both version records, clears the hub and destroys the screen.
    void Dispose();

    // Information line "[HotUpdate] {message}".
    static void LogHotUpdate(std::string_view message);

    // The event hub.
    template <typename T>
    static void Register(const EventHandler<T>& handler) {
        HotUpdateEventHub::Register(handler);
    }
    template <typename T>
    static void Unregister(const EventHandler<T>& handler) {
        HotUpdateEventHub::Unregister(handler);
    }
    template <typename T>
    static void Trigger(const T& args) {
        HotUpdateEventHub::Trigger(args);
    }
    static void ClearAllEvents() { HotUpdateEventHub::ClearAllEvents(); }

    // "{BundleConfig}_{server version}", e.g. cfg_bundle_ab.cfg_1.0.3.
    std::string ServerBundleConfigName() const;
    std::string ServerBundleConfigPath() const;
    std::string ServerBundleConfigUrl() const;
    bool IsHotUpdating() const { return _isHotUpdating; }
    HotUpdateStage stage() const { return _stage; }
    velde::SceneObject* hotUpdateViewer() const { return _hotUpdateViewer.get(); }
    VersionManager* versionManager() const { return _versionManager.get(); }
    // The verified manifest of the run (signed updates, once the version record passed).
    const UpdateManifest* manifest() const { return _manifest ? &*_manifest : nullptr; }
    DownloadManager* downloadManager() const { return _downloadManager.get(); }

    // The steps of a run, usable on their own.
    // Relative bundle path -> true for every bundle the configuration bundle lists; empty when the
    // file is missing or not a bundle. Throws on a duplicate path or a record that does not parse.
    static OrderedMap<bool> GetAbMapFromBundle(const std::string& bundlePath);
    // The listed bundles present neither below the local root nor in the packaged assets; also
    // deletes stale local files.
    std::vector<std::string> GetDownloadList(const OrderedMap<bool>& serverAbDict);
    // The server's patch items whose file is missing or differs from its digest.
    std::vector<TemporaryFixItemConfig> GetTemporaryFixItemList() const;
    // Deletes local files that the server map does not list and that were not accessed for
    // "ExpireDay" whole days (records, configurations and side-by-side installs excepted).
    void ClearResources(const OrderedMap<bool>& serverAbDict);
    // Installs the server bundle configuration over the local one; false after a log line.
    bool SaveBundleConfig();

private:
    void OnServerVersionComplete(DownloadStatus code, const std::string& msg, const std::optional<std::string>& text);
    void OnServerScheduleComplete(DownloadStatus code, const std::string& msg);
    // The version record as received and verified (when signed): the update decision and on.
    void OnServerVersionVerified(const std::optional<std::string>& text);
    // Signed updates: the manifest and its signature, then the checks.
    void FetchManifest(const std::optional<std::string>& versionText);
    void OnManifestComplete(DownloadStatus code, const std::optional<std::string>& text);
    void OnSignatureComplete(DownloadStatus code, const std::optional<std::string>& text);
    void StartScheduleDownload(const std::string& url);
    void OnUpdateProgress(int32_t taskComplete, int32_t taskCount, int32_t code, int32_t index);
    void OnUpdateComplete(int32_t code, const std::string& msg, int32_t errorCount,
                          const OrderedMap<DownloadStatus>& errorMaps);
    void OnCompleteError(DownloadStatus code);
    // The one completion of a run; later ones (and a cancelled run's) are dropped.
    void Complete(bool succ, HotUpdateStatus status);
    // Ends the run with FAILURE after an error line naming the step.
    void Fail(std::string_view step, std::string_view reason);
    bool Install();
    void ShowHotUpdateView();
    void DestroyHotUpdateView();
    bool RunEnded() const { return _runEnded; }

    std::shared_ptr<DownloadManager> _downloadManager;
    std::unique_ptr<VersionManager> _versionManager;
    HotUpdateStage _stage = HotUpdateStage::NOT_STARTED;
    bool _isHotUpdating = false;
    velde::Ref<velde::SceneObject> _hotUpdateViewer;
    bool _runEnded = false;
    // Side files the last complete ClearResources walk left in place (paths below the local root).
    std::optional<std::unordered_set<std::string>> _sideFilesFound;
    // Signed updates.
    std::optional<UpdatePublicKey> _publicKey;
    std::optional<UpdateManifest> _manifest;
    std::optional<std::string> _versionText;
    std::string _versionLabel;
    std::string _manifestText;
    std::string _manifestUrl;
    std::string _signatureUrl;
};

}  // namespace Framework::HotUpdate
