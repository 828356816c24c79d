/*
 * Adds the update's reporting to a resumable file download. The base class stores the bytes and
 * calls back here: body bytes lead to a progress event with the running total and the latest
 * speed, and a settled try leads to a completion event with success or the error text. The caller
 * opens the side file, attaches the request and then sends it, since the range header has to be
 * set before sending.
 */
#include "framework/hotupdate/download_handler_continuingly.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/web/web_request.h"
#include "framework/hotupdate/hot_update_event_hub.h"
#include "framework/hotupdate/hot_update_events.h"
#include "framework/hotupdate/hot_update_platform.h"

namespace Framework::HotUpdate {

velde::SideFilePolicy DownloadHandlerContinuingly::Policy(std::optional<velde::ExpectedContent> expected) {
    velde::SideFilePolicy policy;
    policy.expected = std::move(expected);
    policy.emptyAnswerSucceeds = false;
    policy.createOnOpen = false;
    policy.makeDirectory = true;
    policy.holdInMemoryUpTo = kBufferSize;
    return policy;
}

DownloadHandlerContinuingly::DownloadHandlerContinuingly(std::string uid, const std::string& path,
                                                         std::optional<velde::ExpectedContent> expected)
    : velde::ResumableFileHandler(path, kBufferSize, Policy(std::move(expected))), _uid(std::move(uid)) {}

void DownloadHandlerContinuingly::Attach(velde::WebRequest* request) {
    _request = request;
    if (_request) _request->SetRequestHeader("range", RangeHeader());
}

void DownloadHandlerContinuingly::ReceiveContentLengthHeader(uint64_t contentLength) {
    velde::Log::Info("[HotUpdate] 已下载：{0}, ReceiveContentLengthHeader {1}", downedLength(), contentLength);
    velde::ResumableFileHandler::ReceiveContentLengthHeader(contentLength);
}

void DownloadHandlerContinuingly::OnRestart() {
    velde::Log::Info("[HotUpdate] full answer to a range request, restarting {0}", tempPath());
}

void DownloadHandlerContinuingly::OnBodyBytes(size_t count) {
    (void)count;
    const int64_t downed = DownedLength();
    double now = platform::FrameTime();
    // Speed is resampled after at least one second; events in between repeat the last value. After
    // a sample at 10.0 there is none at 10.4 and the next comes at 11.0.
    if (now - _lastTime >= 1.0) {
        _speed = SpeedOf(downed - _lastDataSize, now - _lastTime);
        _lastTime = now;
        _lastDataSize = downed;
    }

    auto keepAlive = weak_from_this().lock();  // a handler may dispose the request
    DownloadTaskProgressEvent progress;
    progress.uid = _uid;
    progress.progress = static_cast<float>(downed) / static_cast<float>(totalLength());
    progress.downedLength = downed;
    progress.totalLength = totalLength();
    progress.dataLength = static_cast<int32_t>(bufferSize());
    progress.path = path();
    progress.speed = _speed;
    HotUpdateEventHub::Trigger(progress);
}

// 1,000,000 bytes in 2 seconds are 500,000 per second, or 488.28125 KiB, which truncates to
// 488.28. The duration must not be zero.
float DownloadHandlerContinuingly::SpeedOf(int64_t bytes, double seconds) {
    double bytesPerSecond = static_cast<double>(bytes) / seconds;
    return static_cast<float>(std::trunc(bytesPerSecond * 0.0009765625 * 100) / 100);
}

void DownloadHandlerContinuingly::OnSettled(bool stored) {
    // lock() yields null where no shared_ptr owns the handler; shared_from_this would throw.
    auto keepAlive = weak_from_this().lock();
    // Set for a failed try too, and before the event, so listeners already see the try as ended.
    _isComplete = true;
    if (stored) {
        HotUpdateEventHub::Trigger(DownloadTaskCompletedEvent(static_cast<int32_t>(DownloadStatus::SUCCESS), ""));
    } else {
        HotUpdateEventHub::Trigger(DownloadTaskCompletedEvent(static_cast<int32_t>(DownloadStatus::ERROR), error()));
    }
}

void DownloadHandlerContinuingly::Dispose() {
    _request = nullptr;
    _isComplete = false;
    Close();
}

}  // namespace Framework::HotUpdate
