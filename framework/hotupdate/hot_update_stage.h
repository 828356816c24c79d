#pragma once
// Stages and outcomes of one update run.

#include <cstdint>

namespace Framework::HotUpdate {

enum class HotUpdateStage : int32_t {
    NOT_STARTED = 0,
    VERSION = 1,
    SCHEDULE = 2,
    CHECK_FILE = 3,
    DOWNLOAD = 4,
    COMPLETE = 5,
};

enum class HotUpdateStatus : int32_t {
    SUCCEED = 0,
    NOT_UPDATE = 1,
    CANCEL = 2,
    NETWORK_UNAVAILABLE = 3,
    FAILURE = 4,
    SAME_VERSION = 5,
};

// Declared for update screens that present phases rather than stages.
enum class HotUpdateProgressPhase : int32_t {
    Complete = 0,
    CheckVersion = 1,
    CheckSchedule = 2,
    DownloadHotFiles = 3,
};

const char* HotUpdateStageName(HotUpdateStage stage);
const char* HotUpdateStatusName(HotUpdateStatus status);

}  // namespace Framework::HotUpdate
