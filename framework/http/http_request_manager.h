#pragma once
// The HTTP service of the scripts, a behaviour on the application root:
//  - GET requests whose answer comes back to the script callback "OnHttpRequestComplete";
//  - a queue of file downloads run a few at a time (4), retried after a wait, verified by MD5
//    and reported with progress (per mille of the batch) and speed (KB/s);
//  - reads of local text files and of configuration texts inside a bundle.
//
// Everything runs on the main thread: the queue advances in Update, GET requests are frame tasks
// on this behaviour. Script callbacks are raised as script methods of this object; a script that
// defines none is skipped.
//
// Choices where the scripts' contract leaves room:
//  - None, Buffer and Texture tasks make no request: when scheduled they end at once as
//    interrupted ("OnDownloadInterrupt"), so the batch still finishes.
//  - With a batch size of 0 a verified completion reports progress 1000.
//  - A finished file whose MD5 cannot be computed (or that is missing although the transfer
//    succeeded) counts as a transfer error: it is retried after the wait and, once the retries
//    are used up, ends with "OnDownloadInterrupt".
//  - A task id handed out again after ResetAllData while the old task is still queued moves on to
//    the next free id, so no queued task is replaced.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/task.h"
#include "framework/http/download_request_task.h"
#include "framework/http/download_types.h"

namespace Framework {

class HttpRequestManager : public velde::Behaviour {
public:
    using ScriptArg = std::variant<int64_t, double, std::string>;

    static constexpr double KBVALE = 1024;
    static constexpr uint32_t MAXMBVALE = 1048576;

    HttpRequestManager() = default;
    HttpRequestManager(const HttpRequestManager&) = delete;

    void Update() override;
    void OnDestroy() override;

    // Queue.
    void AddDownloadRequestTask(const std::string& downloadURL, const std::string& localFilePath,
                                const std::string& hash, uint64_t fileSize, DownloadType downloadType);
    void TryStartDownloadRequestTask();
    int64_t GetAutoTaskId();
    void UpdateTask();
    void StopAllTask();
    void ClearAllTask();
    void ResetAllData();

    void SetShowProgress(bool show) { _showProgress = show; }
    void SetMaxReDownloadCount(int32_t count) { _maxReDownloadCount = count; }
    void SetMaxTaskRun(int32_t count) { _maxTaskRun = count; }
    void SetSpeedCalculateInterval(int32_t seconds) { _speedCalculateInterval = static_cast<double>(seconds); }
    void SetTotalTaskCount(uint32_t count) { _totalTaskCount = count; }
    void SetBufferSize(int64_t size) { _bufferSize = size; }

    // Requests and reads.
    void GenerateGetRequest(const std::string& url);
    void LoadRawTextAysnc(const std::string& filePath);
    std::vector<std::string> GetTextListFromBundle(const std::string& bundlePath,
                                                   const std::vector<std::string>& mainBundleArray);

    // Script callback raisers.
    void OnHttpRequestComplete(const std::string& url, int32_t code, const std::string& text);
    void OnDownloadAllFinish();
    void OnDownloadFinish(const std::string& remoteURL, const std::string& filePath);
    void OnDownloadDefaultFinish(const std::string& remoteURL, const std::string& text);
    void OnDownloadError(const std::string& remoteURL, const std::string& filePath);
    void OnDownloadInterrupt(const std::string& remoteURL, const std::string& filePath);
    void OnDownloadProgressChange(int32_t progress);
    void OnDownloadSpeedChange(double speed);
    void OnReadLocalRawText(const std::string& filePath, const std::string& rawText);

    // State, for the scripts' getters and for tests.
    DownloadStatus downloadStatus() const { return _downloadStatus; }
    int32_t progress() const { return _progress; }
    uint32_t totalTaskCount() const { return _totalTaskCount; }
    int32_t finishTaskCount() const { return _finishTaskCount; }
    double downloadSpeedKB() const { return _downloadSpeedKB; }
    int32_t maxTaskRun() const { return _maxTaskRun; }
    const std::vector<int64_t>& taskRunningList() const { return _taskRunningList; }
    size_t queuedTaskCount() const { return _tasks.size(); }
    // The queued task of that id, or null.
    DownloadRequestTask* FindTask(int64_t taskId) const;

protected:
    // Raises one script callback on this behaviour (through the script agent). Tests and hosts
    // without scripts may observe the callbacks by overriding it.
    virtual void RaiseScriptEvent(const std::string& name, std::vector<ScriptArg> args);

private:
    struct QueuedTask {
        int64_t id;
        std::unique_ptr<DownloadRequestTask> task;
    };

    void ScheduleTasks();
    void RemoveTask(int64_t taskId);
    bool IsRunning(int64_t taskId) const;
    // The verdict on a finished file task; false when its file cannot be checked.
    void FinishFileTask(int64_t taskId, DownloadRequestTask& task);
    void FailFileCheck(DownloadRequestTask& task, const std::string& reason);
    void InterruptTask(int64_t taskId, DownloadRequestTask& task, const std::string& message);
    void MeasureSpeed(uint64_t passBytes, uint64_t finishedBytes);
    velde::Task GetRequestTask(std::string url);
    velde::Task ReadRawTextTask(std::string filePath);

    // Queued tasks in the order they were added, with an index by id.
    std::list<QueuedTask> _tasks;
    std::unordered_map<int64_t, std::list<QueuedTask>::iterator> _requestTaskDict;
    int32_t _maxTaskRun = 4;
    bool _showProgress = true;
    double _speedCalculateInterval = 0.25;
    int32_t _maxReDownloadCount = 10;
    int64_t _bufferSize = 1048576;
    int64_t _autoTaskId = 0;
    int32_t _progress = 0;
    uint32_t _totalTaskCount = 0;
    int32_t _finishTaskCount = 0;
    double _downloadSpeedKB = 0;
    uint64_t _lastDownloadedBytes = 0;
    uint64_t _totalDownloadedBytes = 0;
    double _LastSpeedCalculateTime = 0;
    std::vector<int64_t> _taskRunningList;
    DownloadStatus _downloadStatus = DownloadStatus::Ready;

    std::string _onHttpRequestComplete = "OnHttpRequestComplete";
    std::string _onDownloadAllFinish = "OnDownloadAllFinish";
    std::string _onDownloadFinish = "OnDownloadFinish";
    std::string _onDownloadDefaultFinish = "OnDownloadDefaultFinish";
    std::string _onDownloadError = "OnDownloadError";
    std::string _onDownloadInterrupt = "OnDownloadInterrupt";
    std::string _onDownloadProgressChange = "OnDownloadProgressChange";
    std::string _onDownloadSpeedChange = "OnDownloadSpeedChange";
    std::string _onReadLocalRawText = "OnReadLocalRawText";
};

}  // namespace Framework
