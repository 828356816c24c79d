#pragma once
// The update's download engine, polled once per frame by its owner: one text download (the
// server version file), one resumable "schedule" download (the server bundle configuration) and
// a list of content files run MAX_TASK at a time, each with a fixed number of tries.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "framework/hotupdate/download_task.h"
#include "framework/hotupdate/download_types.h"
#include "framework/hotupdate/ordered_map.h"
#include "framework/hotupdate/update_manifest.h"
#include "framework/hotupdate/version_config.h"

namespace Framework::HotUpdate {

class DownloadDelegate {
public:
    // After every finished try of a list task: the complete count, the list size, the try's
    // DownloadStatus and the task's position in the list.
    using UpdateProgressHandler = std::function<void(int32_t taskComplete, int32_t taskCount, int32_t code, int32_t index)>;
    // Once every list task succeeded or used up its tries: code 1 when any failed for good.
    using UpdateCompletedHandler = std::function<void(int32_t code, const std::string& msg, int32_t errorCount,
                                                      const OrderedMap<DownloadStatus>& errorMaps)>;
};

class DownloadManager {
public:
    using TextCompleteHandler =
        std::function<void(DownloadStatus status, const std::string& msg, const std::optional<std::string>& text)>;
    using ScheduleCompleteHandler = std::function<void(DownloadStatus status, const std::string& msg)>;

    const int32_t MAX_TASK = 30;

    DownloadManager() = default;
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // A text kept in memory; a pending one is replaced (logged) and no longer reported.
    void DownloadText(const std::string& url, TextCompleteHandler onComplete);
    // A resumable file; a pending one is replaced (logged) and no longer reported. With an
    // expected content a file that differs fails the download.
    void DownloadSchedule(const std::string& url, const std::string& path, ScheduleCompleteHandler onComplete,
                          std::optional<velde::ExpectedContent> expected = std::nullopt);
    // Builds the list: patch items first (plain files), then bundles (resumable, URL from
    // ServerUpdatUrl). Names must stay inside the local root directory (std::invalid_argument).
    // With a manifest every file is checked against the entry of its name (the path below the
    // local root), which must exist (std::invalid_argument).
    void DownloadList(const std::vector<std::string>& list, const std::vector<TemporaryFixItemConfig>& temporaryFixItemList,
                      DownloadDelegate::UpdateCompletedHandler onComplete,
                      DownloadDelegate::UpdateProgressHandler onProgress, const UpdateManifest* manifest = nullptr);

    void DoUpdate();
    void DoLateUpdate() {}
    void Restart() {}
    // Stops every transfer and forgets every task and callback. Safe inside a callback.
    void Dispose();

    // Side files (paths below the local root) that a listing of the local root found; the next
    // DownloadList starts the bundles without one without looking for it. Used up by that list.
    void SetSideFilesFound(std::unordered_set<std::string> relativePaths) { _sideFilesFound = std::move(relativePaths); }

    const std::string& ServerUpdatUrl() const { return _serverUpdatUrl; }
    void SetServerUpdatUrl(std::string url) { _serverUpdatUrl = std::move(url); }

    int32_t taskInProgress() const { return _taskInProgress; }
    int32_t taskComplete() const { return _taskComplete; }
    int32_t taskCount() const { return _taskCount; }
    const std::vector<std::unique_ptr<DownloadTask>>& taskList() const { return _taskList; }
    const OrderedMap<DownloadStatus>& errorMaps() const { return _errorMaps; }
    // Why the last schedule download failed ("" when it succeeded), for the caller's log line.
    const std::string& lastScheduleError() const { return _lastScheduleError; }

private:
    void PollList();

    int32_t _taskInProgress = 0;
    // Every task before the first is settled; none at or after the second was ever started.
    int32_t _firstOpenTask = 0;
    int32_t _firstUnstartedTask = 0;
    int32_t _taskComplete = 0;
    int32_t _taskCount = 0;
    std::vector<std::unique_ptr<DownloadTask>> _taskList;
    OrderedMap<DownloadStatus> _errorMaps;
    DownloadDelegate::UpdateProgressHandler _onUpdateProgress;
    DownloadDelegate::UpdateCompletedHandler _onUpdateComplete;
    std::unique_ptr<DownloadTask> _textTask;
    TextCompleteHandler _onTextCompleteHandler;
    std::unique_ptr<DownloadTask> _scheduleTask;
    ScheduleCompleteHandler _onScheduleCompleteHandler;
    std::string _serverUpdatUrl;
    std::string _lastScheduleError;
    std::optional<std::unordered_set<std::string>> _sideFilesFound;
    // Bumped whenever the list is rebuilt or dropped, so a poll notices a callback that did so.
    uint64_t _listGeneration = 0;
};

}  // namespace Framework::HotUpdate
