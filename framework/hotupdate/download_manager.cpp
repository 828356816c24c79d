/*
 * Runs the update's transfers from a per-frame poll. The download calls build tasks and store the
 * callbacks; DoUpdate then polls the text task, the schedule task and the list, and the callbacks
 * run inside that poll. Text and schedule get a single try, while list tasks are restarted here
 * until their tries run out. Because a callback may rebuild or dispose the state it is called
 * from, callbacks are moved or copied out before they run, and the list generation tells the poll
 * when to stop.
 */
#include "framework/hotupdate/download_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/web/web_request_queue.h"
#include "framework/base/const.h"
#include "framework/hotupdate/hot_update_platform.h"
#include "framework/hotupdate/safe_path.h"

namespace Framework::HotUpdate {

DownloadManager::~DownloadManager() { Dispose(); }

void DownloadManager::DownloadText(const std::string& url, TextCompleteHandler onComplete) {
    if (_textTask) {
        velde::Log::Error("[HotUpdate] DownloadText Error {0}", url);
        _textTask->Dispose();
    }
    _onTextCompleteHandler = std::move(onComplete);
    _textTask = std::make_unique<DownloadTask>("text", url, "", DownloadHandlerType::TEXT);
    _textTask->Start();
}

void DownloadManager::DownloadSchedule(const std::string& url, const std::string& path,
                                       ScheduleCompleteHandler onComplete,
                                       std::optional<velde::ExpectedContent> expected) {
    if (_scheduleTask) {
        velde::Log::Error("[HotUpdate] DownloadSchedule {0}, {1}", url, path);
        _scheduleTask->Dispose();
    }
    _onScheduleCompleteHandler = std::move(onComplete);
    _scheduleTask =
        std::make_unique<DownloadTask>("schedule", url, path, DownloadHandlerType::CONTINUINGLY, std::move(expected));
    _scheduleTask->Start();
}

void DownloadManager::DownloadList(const std::vector<std::string>& list,
                                   const std::vector<TemporaryFixItemConfig>& temporaryFixItemList,
                                   DownloadDelegate::UpdateCompletedHandler onComplete,
                                   DownloadDelegate::UpdateProgressHandler onProgress,
                                   const UpdateManifest* manifest) {
    // Names and manifest entries are checked in full before anything is touched, so a throw from
    // these checks leaves a running list and its callbacks as they were.
    for (const auto& item : temporaryFixItemList)
        if (!IsSafeRelativePath(item.name)) throw std::invalid_argument("patch path leaves the local root: " + item.name);
    for (const auto& name : list)
        if (!IsSafeRelativePath(name)) throw std::invalid_argument("bundle path leaves the local root: " + name);
    auto expected = [manifest](const std::string& name) -> std::optional<velde::ExpectedContent> {
        if (!manifest) return std::nullopt;
        const auto* entry = manifest->Find(name);
        if (!entry) throw std::invalid_argument("the update manifest has no entry for " + name);
        return *entry;
    };
    // Called for the throw alone; the results are dropped and looked up again when the tasks are
    // built.
    for (const auto& item : temporaryFixItemList) expected(item.name);
    for (const auto& name : list) expected(name);

    for (auto& task : _taskList) task->Dispose();
    // Tells a PollList further up the call stack, waiting on its callback, that its tasks are
    // gone.
    ++_listGeneration;
    _onUpdateComplete = std::move(onComplete);
    _onUpdateProgress = std::move(onProgress);
    std::string root = platform::LocalRootPath();
    _errorMaps.Clear();
    _taskInProgress = 0;
    _taskComplete = 0;
    _firstOpenTask = 0;
    _firstUnstartedTask = 0;
    _taskCount = static_cast<int32_t>(list.size() + temporaryFixItemList.size());
    _taskList.clear();
    _taskList.reserve(static_cast<size_t>(_taskCount));
    // Patch items take the first positions: with 2 patches and 3 bundles the count is 5 and the
    // first bundle reports index 2.
    for (size_t i = 0; i < temporaryFixItemList.size(); ++i) {
        const auto& item = temporaryFixItemList[i];
        _taskList.push_back(std::make_unique<DownloadTask>(fmt::format("temporary_{0}", i), item.url,
                                                           JoinUnderRoot(root, item.name), DownloadHandlerType::FILE,
                                                           expected(item.name)));
    }
    for (size_t i = 0; i < list.size(); ++i) {
        // The pattern is known only at run time, hence fmt::runtime; {0} is the platform name and
        // {1} the bundle name.
        std::string url = fmt::format(fmt::runtime(_serverUpdatUrl), PlatformHelper::PlatformName, list[i]);
        _taskList.push_back(std::make_unique<DownloadTask>(fmt::format("res_{0}", i), std::move(url),
                                                           JoinUnderRoot(root, list[i]),
                                                           DownloadHandlerType::CONTINUINGLY, expected(list[i])));
        // Without a listing every bundle looks for its side file; with one, only those listed do.
        if (_sideFilesFound && !_sideFilesFound->contains(list[i] + ".temp")) _taskList.back()->AssumeNoSideFile();
    }
    _sideFilesFound.reset();
}

void DownloadManager::DoUpdate() {
    // Side files finished on the file workers since the frame's web poll: their tries end now
    // rather than a frame later.
    velde::WebRequestQueue::Default().RunFileWorkCompletions();
    if (_textTask && !_textTask->DoUpdate()) {
        // Taken out first, so a callback may request the next text at once.
        auto task = std::move(_textTask);
        auto callback = std::move(_onTextCompleteHandler);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly, before
        // the callback can store a new one.
        _onTextCompleteHandler = nullptr;
        std::optional<std::string> text = task->Text();
        if (callback) callback(task->Status(), "", text);
        task->Dispose();
    }
    if (_scheduleTask && !_scheduleTask->DoUpdate()) {
        auto task = std::move(_scheduleTask);
        auto callback = std::move(_onScheduleCompleteHandler);
        _onScheduleCompleteHandler = nullptr;
        // Set ahead of the callback so that it can read the reason.
        _lastScheduleError = task->lastError();
        if (callback) callback(task->Status(), "");
        task->Dispose();
    }
    PollList();
}

void DownloadManager::PollList() {
    if (_taskList.empty() || _taskCount <= 0) return;
    const uint64_t generation = _listGeneration;
    const int32_t count = std::min(_taskCount, static_cast<int32_t>(_taskList.size()));
    // The pass looks at the tasks still open only: the settled ones in front (done, or out of
    // tries) never change again, and behind the first task never started there is nothing to
    // do while every slot is taken.
    auto settled = [](const DownloadTask& task) {
        // Out of tries shows as not started with none left, because a task disposes itself after
        // its last failure.
        return task.IsComplete() || (!task.IsStarted() && task.RemainCount() <= 0);
    };
    // Stops at the first task still open, even when later ones are settled; the loop below skips
    // those.
    while (_firstOpenTask < count && _firstOpenTask < _firstUnstartedTask &&
           settled(*_taskList[static_cast<size_t>(_firstOpenTask)])) {
        _taskList[static_cast<size_t>(_firstOpenTask)]->Dispose();
        ++_firstOpenTask;
    }
    for (int32_t i = _firstOpenTask; i < count; ++i) {
        // Tasks already started must still be polled while every slot is taken, so the pass may
        // end only at a never-started one.
        if (i >= _firstUnstartedTask && _taskInProgress >= MAX_TASK) break;
        DownloadTask& task = *_taskList[static_cast<size_t>(i)];
        if (task.IsComplete()) {
            task.Dispose();
            continue;
        }
        if (!task.IsStarted()) {
            if (_taskInProgress < MAX_TASK && task.RemainCount() > 0) {
                task.Start();
                ++_taskInProgress;
                _firstUnstartedTask = std::max(_firstUnstartedTask, i + 1);
            }
            continue;
        }
        if (task.DoUpdate()) continue;

        DownloadStatus status = task.Status();
        if (status != DownloadStatus::SUCCESS) {
            // Each failed try is recorded and a later success removes it, so at the end the map
            // holds only URLs that failed for good.
            _errorMaps.Set(task.Url(), status);
            if (task.RemainCount() > 0) {
                // A retry keeps its slot, so neither counter moves. A slot freed below can go to a
                // later task in this same pass.
                task.Start();
            } else {
                --_taskInProgress;
                ++_taskComplete;
            }
        } else {
            _errorMaps.Remove(task.Url());
            --_taskInProgress;
            ++_taskComplete;
        }
        if (_onUpdateProgress) {
            // Called through a copy, since the callback may replace or clear the member it was
            // started from.
            auto progress = _onUpdateProgress;
            progress(_taskComplete, _taskCount, static_cast<int32_t>(status), i);
            // The list was rebuilt or dropped, so the task reference is dangling and the counters
            // belong to another list.
            if (generation != _listGeneration) return;
        }
        if (_taskComplete >= _taskCount && _onUpdateComplete) {
            auto complete = _onUpdateComplete;
            // Kept alive across the call: the owner may dispose this manager inside it.
            OrderedMap<DownloadStatus> errors = _errorMaps;
            // For 3 files of which one used up its tries, this passes code 1 and error count 1.
            complete(errors.empty() ? 0 : 1, "", static_cast<int32_t>(errors.size()), errors);
            if (generation != _listGeneration) return;
        }
    }
}

void DownloadManager::Dispose() {
    if (_textTask) _textTask->Dispose();
    _textTask.reset();
    _onTextCompleteHandler = nullptr;
    if (_scheduleTask) _scheduleTask->Dispose();
    _scheduleTask.reset();
    _onScheduleCompleteHandler = nullptr;
    _taskInProgress = 0;
    _taskComplete = 0;
    _taskCount = 0;
    _firstOpenTask = 0;
    _firstUnstartedTask = 0;
    // Makes a PollList whose callback led here return at once instead of touching freed tasks.
    ++_listGeneration;
    for (auto& task : _taskList) task->Dispose();
    _taskList.clear();
    _errorMaps.Clear();
    _onUpdateProgress = nullptr;
    _onUpdateComplete = nullptr;
}

}  // namespace Framework::HotUpdate
