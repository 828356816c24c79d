/*
 * Drives an update run as a chain of callbacks: version record, with a public key also manifest
 * and signature, then bundle configuration, file check, file downloads and installation.
 * StartUpdate sends the first request, and DoUpdate must be called repeatedly to poll the
 * downloads. The callbacks ask RunEnded before they request the next item or report a result.
 * Apart from a cancel, a run ends through Complete. An event handler may dispose the manager, so
 * code after a Trigger or Complete must not assume that the download and version managers still
 * exist.
 */
#include "framework/hotupdate/hot_update_manager.h"

#include <fmt/format.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "engine/core/log.h"
#include "engine/io/files.h"
#include "framework/base/const.h"
#include "framework/hotupdate/file_install.h"
#include "framework/hotupdate/hot_update_config.h"
#include "framework/hotupdate/hot_update_platform.h"
#include "framework/hotupdate/safe_path.h"

namespace Framework::HotUpdate {

namespace {

// Managers alive now, so a cancel reaches the run it ends.
std::set<HotUpdateManager*>& LiveManagers() {
    // Created on first use, so a manager built during static initialization finds it ready. The
    // set holds plain pointers; constructor and destructor keep it in step.
    static std::set<HotUpdateManager*> managers;
    return managers;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

HotUpdateManager::HotUpdateManager()
    : _downloadManager(std::make_shared<DownloadManager>()), _versionManager(std::make_unique<VersionManager>()) {
    LiveManagers().insert(this);
}

HotUpdateManager::~HotUpdateManager() {
    Dispose();
    LiveManagers().erase(this);
}

void HotUpdateManager::LogHotUpdate(std::string_view message) { velde::Log::Info("[HotUpdate] {0}", message); }

// The default name and version "1.4.2" give "cfg_bundle_ab.cfg_1.4.2". The suffix is the server
// version, so the name is complete only after LoadServerVersion has run.
std::string HotUpdateManager::ServerBundleConfigName() const {
    auto* config = HotUpdateConfig::Instance();
    std::string bundleConfig = config ? config->BundleConfig : HotUpdateConfig().BundleConfig;
    return fmt::format("{0}_{1}", bundleConfig, _versionManager ? _versionManager->ServerVersion() : "");
}

std::string HotUpdateManager::ServerBundleConfigPath() const {
    return JoinUnderRoot(platform::LocalAssetPath(), ServerBundleConfigName());
}

std::string HotUpdateManager::ServerBundleConfigUrl() const {
    std::string format = _versionManager ? _versionManager->ServerUpdatUrl() : "";
    // The format comes from the server record at run time, hence fmt::runtime; a malformed one
    // throws, and the caller must catch it. {0} becomes the platform name and {1} a path such as
    // assets/cfg_bundle_ab.cfg_1.4.2.
    return fmt::format(fmt::runtime(format), PlatformHelper::PlatformName, "assets/" + ServerBundleConfigName());
}

// May be called again for a new run, which resets the stage and the end flag, until Dispose has
// dropped the version manager; after that it throws.
void HotUpdateManager::StartUpdate() {
    if (!_versionManager) throw std::logic_error("HotUpdateManager::StartUpdate after Dispose");
    LogHotUpdate("StartUpdate");
    _stage = HotUpdateStage::NOT_STARTED;
    _runEnded = false;
    auto* config = HotUpdateConfig::Instance();
    // A missing or unusable configuration counts like a switched-off check and ends as a success,
    // with progress 1 of 1.
    if (!config || !config->CheckUpdate) {
        Trigger(HotUpdateProgressEvent(1, 1, _stage));
        Complete(true, HotUpdateStatus::NOT_UPDATE);
        return;
    }

    ShowHotUpdateView();
    // A handler may cancel here. The code below still sends the version request, and its callback
    // then stops at RunEnded.
    Trigger(HotUpdateStartEvent{});
    if (!_versionManager) return;  // disposed by a start handler
    for (const std::string& dir : {platform::LocalRootPath(), platform::LocalAssetPath(),
                                   platform::LocalLuaBundlePath(), platform::LocalGamesourcePath()}) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }

    if (!platform::NetworkReachable()) {
        Trigger(HotUpdateProgressEvent(0, 1, _stage));
        Complete(false, HotUpdateStatus::NETWORK_UNAVAILABLE);
        return;
    }

    // Leftovers of an earlier run must go: later steps take the mere presence of _publicKey and
    // _manifest as the sign of a signed update.
    _publicKey.reset();
    _manifest.reset();
    _versionText.reset();
    if (std::string keyText = platform::UpdatePublicKey(); !keyText.empty()) {
        std::string reason;
        _publicKey = UpdatePublicKey::FromBase64(keyText, &reason);
        // A key that is set but cannot be read ends the run; there is no fallback to an update
        // without verification.
        if (!_publicKey) {
            Fail("the setting hotupdate.publicKey", reason);
            return;
        }
    } else {
        velde::Log::Warning("[HotUpdate] hotupdate.publicKey is not set: downloaded content is not verified");
    }

    std::string url;
    try {
        url = _versionManager->ServerVersionUrl();
    } catch (const std::exception& e) {
        Fail("the version-file URL", e.what());
        return;
    }
    _isHotUpdating = true;
    _stage = HotUpdateStage::VERSION;
    // The callback holds a plain this, so no request may report after the manager is gone; the
    // destructor disposes the download manager before the object ends.
    _downloadManager->DownloadText(url, [this](DownloadStatus code, const std::string& msg,
                                               const std::optional<std::string>& text) {
        OnServerVersionComplete(code, msg, text);
    });
}

void HotUpdateManager::DoUpdate() {
    // Held for the poll: a completion handler may dispose this manager.
    if (auto downloads = _downloadManager) downloads->DoUpdate();
}

void HotUpdateManager::OnServerVersionComplete(DownloadStatus code, const std::string& msg,
                                               const std::optional<std::string>& text) {
    (void)msg;
    LogHotUpdate(fmt::format("OnServerVersionComplete code = {0}", DownloadStatusName(code)));
    if (RunEnded()) return;
    if (code != DownloadStatus::SUCCESS) {
        OnCompleteError(code);
        return;
    }
    // With a key the text first has to match a signed manifest; without one it is used at once.
    if (_publicKey) {
        FetchManifest(text);
        return;
    }
    OnServerVersionVerified(text);
}

void HotUpdateManager::FetchManifest(const std::optional<std::string>& versionText) {
    // Only the label is read before the signature verifies: it names the manifest.
    try {
        _versionLabel = VersionConfig::Parse(versionText.value_or("")).version.value_or("");
    } catch (const std::exception& e) {
        Fail("the server version record", e.what());
        return;
    }
    // The label comes from the server and becomes part of a file name and a URL, so an empty label
    // or one that gives no plain file name is refused before any address is built.
    if (_versionLabel.empty() || !IsSafeFileName(UpdateManifest::FileName(_versionLabel))) {
        Fail("the server version record", "the version label \"" + _versionLabel + "\" cannot name a manifest");
        return;
    }
    // Kept exactly as received, because OnSignatureComplete compares this text with its manifest
    // entry.
    _versionText = versionText;
    try {
        _manifestUrl = _versionManager->ServerFileUrl(UpdateManifest::FileName(_versionLabel));
        _signatureUrl = _versionManager->ServerFileUrl(UpdateManifest::SignatureFileName(_versionLabel));
    } catch (const std::exception& e) {
        Fail("the version-file URL", e.what());
        return;
    }
    _downloadManager->DownloadText(_manifestUrl, [this](DownloadStatus status, const std::string&,
                                                        const std::optional<std::string>& manifest) {
        OnManifestComplete(status, manifest);
    });
}

void HotUpdateManager::OnManifestComplete(DownloadStatus code, const std::optional<std::string>& text) {
    LogHotUpdate(fmt::format("OnServerManifestComplete code = {0}", DownloadStatusName(code)));
    if (RunEnded()) return;
    if (code != DownloadStatus::SUCCESS || !text) {
        Fail("the update manifest", "it cannot be downloaded from " + _manifestUrl);
        return;
    }
    // Stored unparsed: the signature is checked over this exact text, and parsing waits until
    // Verify has passed. The signature is requested only now, so the next callback has both texts.
    _manifestText = *text;
    _downloadManager->DownloadText(_signatureUrl, [this](DownloadStatus status, const std::string&,
                                                         const std::optional<std::string>& signature) {
        OnSignatureComplete(status, signature);
    });
}

// Checks in a fixed order: signature over the raw text, the manifest's version, the version
// record, then the entry of the bundle configuration. _manifest is set only when all have passed.
void HotUpdateManager::OnSignatureComplete(DownloadStatus code, const std::optional<std::string>& text) {
    LogHotUpdate(fmt::format("OnServerSignatureComplete code = {0}", DownloadStatusName(code)));
    if (RunEnded()) return;
    if (code != DownloadStatus::SUCCESS || !text) {
        Fail("the update manifest signature", "it cannot be downloaded from " + _signatureUrl);
        return;
    }
    if (!_publicKey->Verify(_manifestText, *text)) {
        Fail("the update manifest", "its signature does not verify with hotupdate.publicKey");
        return;
    }
    UpdateManifest manifest;
    try {
        manifest = UpdateManifest::Parse(_manifestText);
    } catch (const std::exception& e) {
        Fail("the update manifest", e.what());
        return;
    }
    // A manifest with a valid signature can still belong to another release: label "1.4.2" with a
    // manifest for "1.4.1" ends the run here.
    if (manifest.version != _versionLabel) {
        Fail("the update manifest", "it is the manifest of version \"" + manifest.version + "\", not of \"" +
                                        _versionLabel + "\"");
        return;
    }
    auto* config = HotUpdateConfig::Instance();
    const std::string versionFile = config ? config->VersionFile : HotUpdateConfig().VersionFile;
    if (!manifest.Matches(versionFile, _versionText.value_or(""))) {
        Fail("the server version record", "it does not match its entry \"" + versionFile + "\" in the update manifest");
        return;
    }
    const std::string bundleConfig = config ? config->BundleConfig : HotUpdateConfig().BundleConfig;
    const std::string configEntry = fmt::format("assets/{0}_{1}", bundleConfig, _versionLabel);
    // Ensures the entry that StartScheduleDownload dereferences without a test. The names agree
    // because the version text loaded afterwards carries the same label.
    if (!manifest.Find(configEntry)) {
        Fail("the update manifest", "it names no server bundle configuration \"" + configEntry + "\"");
        return;
    }
    _manifest = std::move(manifest);
    auto versionText = std::move(_versionText);
    // A moved-from optional still counts as filled, so it has to be reset.
    _versionText.reset();
    OnServerVersionVerified(versionText);
}

// Both routes meet here: straight from the version download without a key, or after the manifest
// checks with one. From here on _manifest tells which route it was.
void HotUpdateManager::OnServerVersionVerified(const std::optional<std::string>& text) {
    try {
        _versionManager->LoadServerVersion(text);
    } catch (const std::exception& e) {
        Fail("the server version record", e.what());
        return;
    }
    if (!_versionManager->IsNeedUpdate()) {
        Trigger(HotUpdateProgressEvent(1, 1, HotUpdateStage::VERSION));
        Complete(true, HotUpdateStatus::SAME_VERSION);
        return;
    }
    // The label names a local file: it must not carry a path.
    if (!IsSafeFileName(ServerBundleConfigName())) {
        Fail("the server version record", "the version label \"" + _versionManager->ServerVersion() +
                                              "\" cannot name a local file");
        return;
    }
    std::string url;
    try {
        // Built even when the local copy will do, so an unusable format in the record ends the run
        // before the file check.
        url = ServerBundleConfigUrl();
    } catch (const std::exception& e) {
        Fail("the server \"updatUrl\"", e.what());
        return;
    }

    _stage = HotUpdateStage::SCHEDULE;
    if (FileExists(ServerBundleConfigPath())) {
        // A complete copy from an earlier run; a signed update takes it only as its manifest
        // describes it (a small file, read once).
        const velde::ExpectedContent* entry =
            _manifest ? _manifest->Find("assets/" + ServerBundleConfigName()) : nullptr;
        std::error_code sizeError;
        // Without a manifest the copy is taken as it is. With one the size is compared first, so
        // the hash is computed only for a file of the right length; a failing file_size sets
        // sizeError and counts as a mismatch.
        if (!entry || (std::filesystem::file_size(ServerBundleConfigPath(), sizeError) == entry->size && !sizeError &&
                       Sha256HexOfFile(ServerBundleConfigPath()) == entry->sha256)) {
            OnServerScheduleComplete(DownloadStatus::SUCCESS, "");
            return;
        }
        std::error_code ec;
        std::filesystem::remove(ServerBundleConfigPath(), ec);
        LogHotUpdate(fmt::format("{0} differs from the update manifest; fetching it again", ServerBundleConfigPath()));
    }
    StartScheduleDownload(url);
}

void HotUpdateManager::StartScheduleDownload(const std::string& url) {
    std::optional<velde::ExpectedContent> expected;
    if (_manifest) expected = *_manifest->Find("assets/" + ServerBundleConfigName());
    _downloadManager->SetServerUpdatUrl(_versionManager->ServerUpdatUrl());
    _downloadManager->DownloadSchedule(
        url, ServerBundleConfigPath(),
        [this](DownloadStatus status, const std::string& message) { OnServerScheduleComplete(status, message); },
        std::move(expected));
}

// Reached from the download callback or, with a usable local copy, by a direct call from
// OnServerVersionVerified. It works out what is missing and starts the file downloads, or goes
// straight to the installation.
void HotUpdateManager::OnServerScheduleComplete(DownloadStatus code, const std::string& msg) {
    (void)msg;
    LogHotUpdate(fmt::format("OnServerScheduleComplete code = {0}", DownloadStatusName(code)));
    if (RunEnded()) return;
    if (code != DownloadStatus::SUCCESS) {
        if (_manifest && _downloadManager)
            velde::Log::Error("[HotUpdate] the server bundle configuration cannot be used: {0}",
                              _downloadManager->lastScheduleError());
        OnCompleteError(code);
        return;
    }
    _stage = HotUpdateStage::CHECK_FILE;

    std::vector<std::string> list;
    std::vector<TemporaryFixItemConfig> patches;
    try {
        OrderedMap<bool> serverAbDict = GetAbMapFromBundle(ServerBundleConfigPath());
        // GetAbMapFromBundle also returns an empty map for a file that does not load as a bundle,
        // so a damaged copy ends up here too.
        if (serverAbDict.empty()) {
            // Not a configuration we could install: drop it so the next run fetches it again.
            std::error_code ec;
            std::filesystem::remove(ServerBundleConfigPath(), ec);
            Fail("the server bundle configuration", ServerBundleConfigPath() + " lists no bundle");
            return;
        }
        // Every path from the server is checked before the stale-file clean-up touches anything.
        for (const auto& [path, listed] : serverAbDict)
            if (!IsSafeRelativePath(path))
                throw std::runtime_error("the bundle path \"" + path + "\" leaves the local root directory");
        if (const auto* items = _versionManager->ServerTemporaryFixItems())
            for (const auto& item : *items)
                if (item.IsUsable() && !IsSafeRelativePath(item.name))
                    throw std::runtime_error("the patch path \"" + item.name + "\" leaves the local root directory");
        list = GetDownloadList(serverAbDict);
        // After the clean-up, which may have deleted a stale patch file: it is then fetched again.
        patches = GetTemporaryFixItemList();
    } catch (const std::exception& e) {
        Fail("the file check", e.what());
        return;
    }

    // With no file missing, the configuration and the version record still have to be installed,
    // so the run takes the same end as after downloads; code 0 is SUCCESS.
    if (list.empty() && patches.empty()) {
        OnUpdateComplete(0, "", 0, {});
        return;
    }
    _stage = HotUpdateStage::DOWNLOAD;
    _downloadManager->SetServerUpdatUrl(_versionManager->ServerUpdatUrl());
    if (_sideFilesFound) _downloadManager->SetSideFilesFound(std::move(*_sideFilesFound));
    // The move above leaves the optional filled with a moved-from set, so it is emptied here.
    _sideFilesFound.reset();
    try {
        _downloadManager->DownloadList(
            list, patches,
            [this](int32_t c, const std::string& m, int32_t errorCount, const OrderedMap<DownloadStatus>& errors) {
                OnUpdateComplete(c, m, errorCount, errors);
            },
            [this](int32_t done, int32_t count, int32_t c, int32_t index) { OnUpdateProgress(done, count, c, index); },
            manifest());
    } catch (const std::exception& e) {
        Fail("the download list", e.what());
    }
}

void HotUpdateManager::OnUpdateProgress(int32_t taskComplete, int32_t taskCount, int32_t code, int32_t index) {
    (void)code;
    (void)index;
    LogHotUpdate(fmt::format("OnUpdateProgress taskComplete = {0}, taskCount = {1}", taskComplete, taskCount));
    if (RunEnded()) return;
    Trigger(HotUpdateProgressEvent(taskComplete, taskCount, _stage));
}

void HotUpdateManager::OnUpdateComplete(int32_t code, const std::string& msg, int32_t errorCount,
                                        const OrderedMap<DownloadStatus>& errorMaps) {
    (void)msg;
    (void)errorMaps;
    LogHotUpdate(fmt::format("OnUpdateComplete code = {0}", DownloadStatusName(code)));
    // Set before the RunEnded test, so a cancelled run whose downloads finish also ends at
    // COMPLETE.
    _stage = HotUpdateStage::COMPLETE;
    if (RunEnded()) return;
    // One failed file is enough to skip the installation; code is only logged. Nothing here
    // deletes the bundles that did arrive, and the next GetDownloadList leaves out those it finds
    // below the local root.
    if (errorCount != 0) {
        Complete(false, HotUpdateStatus::FAILURE);
        return;
    }
    if (!Install()) {
        Complete(false, HotUpdateStatus::FAILURE);
        return;
    }
    Complete(true, HotUpdateStatus::SUCCEED);
}

// The configuration and the version record are installed as one group: a failure leaves the
// installed pair as it was, and a crash between the two renames leaves the new configuration
// with the old version record, which the next run installs again.
bool HotUpdateManager::Install() {
    LogHotUpdate("SaveBundleConfig");
    auto* config = HotUpdateConfig::Instance();
    if (!config) return false;
    std::string source = ServerBundleConfigPath();
    auto bytes = velde::io::ReadFile(source);
    if (!bytes) {
        velde::Log::Error("[HotUpdate] the server bundle configuration {0} cannot be read", source);
        return false;
    }
    FlushFileSystemOf(platform::LocalRootPath());
    // The version record is written from the parsed record with an indent of 4, so its bytes can
    // differ from the received text.
    return InstallFiles({{JoinUnderRoot(platform::LocalAssetPath(), config->BundleConfig), std::move(*bytes)},
                         {_versionManager->LocalVersionPath(), _versionManager->serverVersion()->ToJson().dump(4)}});
}

// Installs the configuration alone, without the version record and without flushing the downloaded
// files. A missing server copy counts as success, while Install treats it as a failure.
bool HotUpdateManager::SaveBundleConfig() {
    LogHotUpdate("SaveBundleConfig");
    auto* config = HotUpdateConfig::Instance();
    if (!config) return false;
    std::string source = ServerBundleConfigPath();
    if (!FileExists(source)) return true;
    auto bytes = velde::io::ReadFile(source);
    if (!bytes) {
        velde::Log::Error("[HotUpdate] the server bundle configuration {0} cannot be read", source);
        return false;
    }
    std::string target = JoinUnderRoot(platform::LocalAssetPath(), config->BundleConfig);
    if (velde::io::WriteFileAtomic(target, *bytes)) return true;
    velde::Log::Error("[HotUpdate] cannot install {0}", target);
    return false;
}

void HotUpdateManager::OnCompleteError(DownloadStatus code) {
    LogHotUpdate(fmt::format("OnCompleteError code = {0}", DownloadStatusName(code)));
    Complete(false, HotUpdateStatus::FAILURE);
}

// Logs the step and the reason because the event carries only FAILURE; a listener cannot tell the
// steps apart.
void HotUpdateManager::Fail(std::string_view step, std::string_view reason) {
    velde::Log::Error("[HotUpdate] {0} cannot be used: {1}", step, reason);
    Complete(false, HotUpdateStatus::FAILURE);
}

// The first result of a run wins; a later one, or one after a cancel, is dropped without an event.
void HotUpdateManager::Complete(bool succ, HotUpdateStatus status) {
    if (_runEnded) return;
    // Set before the event, because a handler may call StartUpdate, which clears the flag for its
    // new run; setting it afterwards would end that run.
    _runEnded = true;
    Trigger(HotUpdateCompletedEvent(succ, status));
}

// Ends the run of every live manager and sends a single CANCEL event for all of them. It does not
// go through Complete, whose flag test would drop the event. It stops no transfer itself;
// callbacks that still arrive end at RunEnded.
void HotUpdateManager::CancelUpdate() {
    LogHotUpdate("CancelUpdate");
    // Also a run whose version request is not sent yet (a cancel from a start handler).
    for (HotUpdateManager* manager : LiveManagers()) manager->_runEnded = true;
    Trigger(HotUpdateCompletedEvent(true, HotUpdateStatus::CANCEL));
}

// May run inside an event handler and again in the destructor, hence the null tests. The download
// manager goes first, since its callbacks use the version manager.
void HotUpdateManager::Dispose() {
    if (_downloadManager) {
        _downloadManager->Dispose();
        _downloadManager.reset();
    }
    if (_versionManager) {
        _versionManager->Dispose();
        _versionManager.reset();
    }
    _isHotUpdating = false;
    _publicKey.reset();
    _manifest.reset();
    _versionText.reset();
    // The hub is shared by the whole process, so this also drops handlers that other code
    // registered.
    ClearAllEvents();
    DestroyHotUpdateView();
}

}  // namespace Framework::HotUpdate
