// The download queue of HttpRequestManager: scheduling, per-task verdicts, progress and speed.
#include "framework/http/http_request_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/web/web_request_queue.h"
#include "framework/base/util.h"

namespace Framework {

using velde::Log;

// The order matters: file completions come first so that a download finished on a worker is judged
// in this frame, and new tasks are sent before UpdateTask visits the running list. Tasks added
// while the status is Ready or Finish wait for TryStartDownloadRequestTask.
void HttpRequestManager::Update() {
    if (_downloadStatus == DownloadStatus::Ready || _downloadStatus == DownloadStatus::Finish) return;
    // Files finished (renamed and hashed) on the file workers since the frame's web poll.
    velde::WebRequestQueue::Default().RunFileWorkCompletions();
    ScheduleTasks();
    UpdateTask();
}

void HttpRequestManager::OnDestroy() { ClearAllTask(); }

DownloadRequestTask* HttpRequestManager::FindTask(int64_t taskId) const {
    auto it = _requestTaskDict.find(taskId);
    return it == _requestTaskDict.end() ? nullptr : it->second->task.get();
}

bool HttpRequestManager::IsRunning(int64_t taskId) const {
    return std::find(_taskRunningList.begin(), _taskRunningList.end(), taskId) != _taskRunningList.end();
}

// Destroys the task, so references to it or its strings are dead afterwards; callers copy the URL
// and path first. An unknown id changes nothing.
void HttpRequestManager::RemoveTask(int64_t taskId) {
    _taskRunningList.erase(std::remove(_taskRunningList.begin(), _taskRunningList.end(), taskId),
                           _taskRunningList.end());
    auto it = _requestTaskDict.find(taskId);
    if (it == _requestTaskDict.end()) return;
    // The task object outlives this call in the caller's hands only through the returned
    // values it already read; requests are stopped before removal.
    _tasks.erase(it->second);
    _requestTaskDict.erase(it);
}

void HttpRequestManager::AddDownloadRequestTask(const std::string& downloadURL, const std::string& localFilePath,
                                                const std::string& hash, uint64_t fileSize,
                                                DownloadType downloadType) {
    // An id handed out again after ResetAllData must not replace a task still queued.
    do {
        // With tasks 1 and 2 still queued and the counter back at 0, the loop hands out 3.
        ++_autoTaskId;
    } while (_requestTaskDict.count(_autoTaskId));
    Util::CreatePersidentPathDir(Util::GetPersidentAssetsRootPath());

    DownloadTaskConfig config;
    config.timeoutSecond = 0;
    config.maxReDownloadCount = _maxReDownloadCount;
    config.taskId = _autoTaskId;
    config.buffSize = _bufferSize;
    config.totalFileSize = fileSize;
    config.maxReDownloadWaitTime = 3;
    config.localFilePath = localFilePath;
    config.downloadURL = downloadURL;
    config.serverFileHash = hash;
    config.downloadType = downloadType;
    // The constructor can throw for a FileCustom task. Nothing has been queued at this point, so a
    // failed add uses up an id and leaves the queue unchanged.
    auto task = std::make_unique<DownloadRequestTask>(std::move(config));

    _tasks.push_back({_autoTaskId, std::move(task)});
    // The map holds iterators into _tasks, so that container must keep them valid while other
    // tasks are added or removed.
    _requestTaskDict[_autoTaskId] = std::prev(_tasks.end());
}

void HttpRequestManager::TryStartDownloadRequestTask() {
    if (_tasks.empty()) return;
    _downloadStatus = DownloadStatus::Start;
    _totalTaskCount = static_cast<uint32_t>(_tasks.size());
}

int64_t HttpRequestManager::GetAutoTaskId() { return ++_autoTaskId; }

// Fills the free places in queue order and, when nothing is left to run, ends the batch. A limit
// of 0 or less returns early, so the batch then neither starts tasks nor finishes.
void HttpRequestManager::ScheduleTasks() {
    const auto max_run = static_cast<size_t>(std::max(_maxTaskRun, 0));
    if (_taskRunningList.size() >= max_run) return;
    for (auto& [id, task] : _tasks) {
        if (_taskRunningList.size() >= max_run) break;
        // A kind that makes no request is not sent and stays Ready, yet it joins the running list,
        // where UpdateTask finds and interrupts it. IsRunning keeps such a task from being listed
        // twice.
        if (!task->IsReady() || IsRunning(id)) continue;
        if (task->webRequest()) task->SendRequest();
        _taskRunningList.push_back(id);
    }
    if (_downloadStatus == DownloadStatus::Start && _taskRunningList.empty()) {
        _downloadStatus = DownloadStatus::Finish;
        _taskRunningList.clear();
        _tasks.clear();
        _requestTaskDict.clear();
        // Called last, with the queue empty and the status at Finish, so the callback can add and
        // start a new batch.
        OnDownloadAllFinish();
    }
}

// message is logged after the task is destroyed, so it must not refer to a string inside the task.
void HttpRequestManager::InterruptTask(int64_t taskId, DownloadRequestTask& task, const std::string& message) {
    std::string url = task.GetDownloadURL();
    std::string path = task.GetLocalFilePath();
    task.StopRequest();
    RemoveTask(taskId);
    Log::Warning("Download ErrorMessage is " + message);
    OnDownloadInterrupt(url, path);
}

void HttpRequestManager::FailFileCheck(DownloadRequestTask& task, const std::string& reason) {
    // Handled like a transfer error: the retry after the wait downloads the file again, and
    // the retry limit ends it.
    task.SetLastErrorMessage(fmt::format("Download Error {} :{}", task.GetDownloadURL(), reason));
    Log::Error(task.lastErrorMessage());
    task.StartReDownloadWait();
}

void HttpRequestManager::FinishFileTask(int64_t taskId, DownloadRequestTask& task) {
    std::string url = task.GetDownloadURL();
    std::string path = task.GetLocalFilePath();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        FailFileCheck(task, "the downloaded file is missing: " + path);
        return;
    }
    // Refers into the task's config, so it may be used only until RemoveTask.
    const std::string& hash = task.GetServerFileHash();
    if (hash.empty()) {
        task.StopRequest();
        RemoveTask(taskId);
        OnDownloadFinish(url, path);
        return;
    }
    std::string md5;
    try {
        // A FileCustom download hashed its bytes as they were written, off the frame loop.
        if (auto computed = task.FinishedFileMd5()) {
            md5 = *computed;
        } else {
            md5 = Util::MD5SumFile(path);
        }
    } catch (const std::exception& e) {
        FailFileCheck(task, e.what());
        return;
    }
    if (md5 == hash) {
        Log::Warning("Download Success localFilePath is " + path + " md5String is " + md5);
        task.StopRequest();
        RemoveTask(taskId);
        if (_showProgress) {
            // Per mille, truncated: 1 of 3 gives 333, and 3 of 3 gives 1000. The 64-bit product
            // keeps the multiplication by 1000 from overflowing.
            ++_finishTaskCount;
            // A batch size of 0 (set by the scripts) reports the batch as done.
            _progress = _totalTaskCount == 0
                            ? 1000
                            : static_cast<int32_t>(static_cast<int64_t>(_finishTaskCount) * 1000 / _totalTaskCount);
            OnDownloadProgressChange(_progress);
        }
        OnDownloadFinish(url, path);
    } else {
        Log::Warning("Download Fail localFilePath is " + path + " md5String is " + md5 + ", serverFileHash " + hash);
        // The task keeps its id and its place in the running list while it downloads again. The
        // callback comes last because it may clear the queue and destroy the task.
        task.ReDownloadWithFileError();
        OnDownloadError(url, path);
    }
}

void HttpRequestManager::UpdateTask() {
    uint64_t pass_bytes = 0;      // S: bytes of every task visited
    uint64_t finished_bytes = 0;  // F: bytes of the file tasks that finished in this pass
    // Callbacks may change the queue (add, stop or clear tasks): walk a copy and look every id up.
    const std::vector<int64_t> running = _taskRunningList;
    for (auto it = running.rbegin(); it != running.rend(); ++it) {
        const int64_t id = *it;
        DownloadRequestTask* task = FindTask(id);
        if (!task || !IsRunning(id)) continue;
        // Read before the branches below, which can destroy the task.
        const uint64_t downloaded = task->GetDownloadedLength();

        if (task->IsWaiting()) {
            // A waiting task keeps its failed request; without one it was stopped (StopAllTask)
            // and stays where it is.
            if (task->webRequest() && task->IsWaitingFinish()) task->ReConnectDownload();
        } else if (task->IsNetWorkInterrupt()) {
            // Retries used up (or the retry could not even be built).
            if (task->IsError()) task->AutoSetLastErrorMessge();
            // The stored text comes first: after a failed file check the request itself reports
            // success, and after a failed rebuild there is no request. The copy is needed because
            // InterruptTask destroys the task.
            std::string message = task->lastErrorMessage().empty() ? task->GetErrorMessage() : task->lastErrorMessage();
            InterruptTask(id, *task, message);
        } else if (task->IsError()) {
            // Kept for the retry, where InitWebRequest searches this text for a 416 answer.
            task->AutoSetLastErrorMessge();
            Log::Warning("ReDownload Wait ErrorMessage is " + task->GetErrorMessage());
            task->StartReDownloadWait();
        } else if (task->IsSuccess()) {
            if (task->GetDownloadType() == DownloadType::Default) {
                std::string url = task->GetDownloadURL();
                std::string text = task->GetDownloadText();
                task->StopRequest();
                RemoveTask(id);
                OnDownloadDefaultFinish(url, text);
            } else {
                finished_bytes += downloaded;
                FinishFileTask(id, *task);
            }
        } else if (!DownloadRequestTask::MakesRequest(task->GetDownloadType())) {
            // Nothing would ever move this task.
            InterruptTask(id, *task,
                          fmt::format("Download Error {} :download type {} is not supported", task->GetDownloadURL(),
                                      DownloadTypeName(task->GetDownloadType())));
        }
        pass_bytes += downloaded;
    }
    MeasureSpeed(pass_bytes, finished_bytes);
}

// Adds up the growth between passes and reports a speed once the interval has passed. A baseline
// of 0 opens a new window. Finished bytes are taken out of the next baseline because that length
// no longer counts in the next pass: from 1000, a pass of 1500 with 300 finished gains 500 and
// leaves 1200.
void HttpRequestManager::MeasureSpeed(uint64_t passBytes, uint64_t finishedBytes) {
    const double now = velde::Time::time();
    if (_lastDownloadedBytes == 0) {
        _LastSpeedCalculateTime = now;
        _lastDownloadedBytes = passBytes - finishedBytes;
        _totalDownloadedBytes = 0;
        return;
    }
    uint64_t gain = 0;
    // A restart can lower the sum; the pass then gains 0 and the baseline stays, so the unsigned
    // subtraction cannot wrap around.
    if (passBytes > _lastDownloadedBytes) {
        gain = passBytes - _lastDownloadedBytes;
        _lastDownloadedBytes = passBytes - finishedBytes;
    }
    _totalDownloadedBytes += gain;
    const double elapsed = now - _LastSpeedCalculateTime;
    if (elapsed > _speedCalculateInterval && elapsed > 0) {
        float speed = static_cast<float>(_totalDownloadedBytes) / static_cast<float>(KBVALE) / static_cast<float>(elapsed);
        speed = std::clamp(speed, 0.0f, static_cast<float>(MAXMBVALE));
        _downloadSpeedKB = speed;
        _LastSpeedCalculateTime = now;
        // The next pass only sets a new baseline, so its bytes are not counted as gain.
        _lastDownloadedBytes = 0;
        _totalDownloadedBytes = 0;
        OnDownloadSpeedChange(speed);
    }
}

void HttpRequestManager::StopAllTask() {
    for (auto& entry : _tasks) entry.task->StopRequest();
}

void HttpRequestManager::ClearAllTask() {
    StopAllTask();
    _taskRunningList.clear();
    _requestTaskDict.clear();
    _tasks.clear();
}

// Restores settings and counters but does not touch the queued tasks or their requests. With the
// status at Ready, Update does nothing until TryStartDownloadRequestTask sets it to Start.
// _totalDownloadedBytes needs no reset, since a baseline of 0 makes MeasureSpeed clear it.
void HttpRequestManager::ResetAllData() {
    _maxTaskRun = 4;
    _LastSpeedCalculateTime = 0;
    _autoTaskId = 0;
    _progress = 0;
    _totalTaskCount = 0;
    _finishTaskCount = 0;
    _downloadSpeedKB = 0;
    _lastDownloadedBytes = 0;
    _showProgress = true;
    _speedCalculateInterval = 0.25;
    _maxReDownloadCount = 10;
    _bufferSize = 1048576;
    _downloadStatus = DownloadStatus::Ready;
}

}  // namespace Framework
