/*
 * Passes the state of a run and of its transfers to listeners as plain value records. A run that
 * checks for updates opens with a start record; one with the check switched off sends a progress
 * and a completed record without it. Trigger hands out a const reference, so a handler that needs
 * the data later has to copy it.
 */
#pragma once
// The records the update publishes on its event hub. Each ends with extraData and extraString,
// which the updater itself leaves empty; kTypeName is the record's key on the hub.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/hotupdate/download_types.h"
#include "framework/hotupdate/hot_update_stage.h"

// Sits in the global namespace, unlike the records below; kTypeName holds no namespace, so its hub
// key has the same form as theirs.
struct HotUpdateStartEvent {
    static constexpr const char* kTypeName = "HotUpdateStartEvent";
    std::any extraData;
    std::optional<std::string> extraString;
};

namespace Framework::HotUpdate {

struct HotUpdateProgressEvent {
    static constexpr const char* kTypeName = "HotUpdateProgressEvent";
    HotUpdateProgressEvent() = default;
    // taskCount must not be 0: 3 of 4 gives 0.75, while 0 of 0 gives NaN. code and index are not
    // parameters and stay 0.
    HotUpdateProgressEvent(int32_t taskComplete_, int32_t taskCount_, HotUpdateStage stage_)
        : progress(static_cast<float>(taskComplete_) / static_cast<float>(taskCount_)),
          taskComplete(taskComplete_),
          taskCount(taskCount_),
          stage(stage_) {}

    float progress = 0;
    int32_t taskComplete = 0;
    int32_t taskCount = 0;
    int32_t code = 0;
    int32_t index = 0;
    HotUpdateStage stage = HotUpdateStage::NOT_STARTED;
    std::any extraData;
    std::optional<std::string> extraString;
};

struct HotUpdateCompletedEvent {
    static constexpr const char* kTypeName = "HotUpdateCompletedEvent";
    HotUpdateCompletedEvent() = default;
    HotUpdateCompletedEvent(bool succ_, HotUpdateStatus status_) : succ(succ_), status(status_) {}

    // true does not mean that files were installed: it also comes with NOT_UPDATE, SAME_VERSION
    // and CANCEL.
    bool succ = false;
    HotUpdateStatus status = HotUpdateStatus::SUCCEED;
    std::any extraData;
    std::optional<std::string> extraString;
};

struct DownloadTaskProgressEvent {
    static constexpr const char* kTypeName = "DownloadTaskProgressEvent";
    std::string uid;
    float progress = 0;
    int64_t downedLength = 0;
    int64_t totalLength = 0;
    int32_t dataLength = 0;
    std::string path;
    float speed = 0;
    std::any extraData;
    std::optional<std::string> extraString;
};

struct DownloadTaskCompletedEvent {
    static constexpr const char* kTypeName = "DownloadTaskCompletedEvent";
    DownloadTaskCompletedEvent() = default;
    DownloadTaskCompletedEvent(int32_t code_, std::string msg_, std::optional<std::vector<uint8_t>> bytes_ = {})
        : code(code_), msg(std::move(msg_)), bytes(std::move(bytes_)) {}

    int32_t code = 0;  // a DownloadStatus value
    std::string msg;
    // nullopt when the constructor got no bytes, which differs from an empty vector.
    std::optional<std::vector<uint8_t>> bytes;
    std::any extraData;
    std::optional<std::string> extraString;
};

}  // namespace Framework::HotUpdate
