/*
 * Maps the download result, run stage and run status to fixed text, one switch per enum. No switch
 * has a default label, so a compiler that warns about unhandled enumerators can point at a new one
 * that lacks its name here. The returned literals last as long as the program; callers must not
 * free them.
 */
#include "framework/hotupdate/download_types.h"
#include "framework/hotupdate/hot_update_stage.h"

namespace Framework::HotUpdate {

const char* DownloadStatusName(DownloadStatus status) {
    switch (status) {
        case DownloadStatus::SUCCESS: return "SUCCESS";
        case DownloadStatus::ERROR: return "ERROR";
        case DownloadStatus::TIME_OUT: return "TIME_OUT";
    }
    // A code such as 7 cast to DownloadStatus matches no case and ends here.
    return "UNKNOWN";
}

const char* HotUpdateStageName(HotUpdateStage stage) {
    switch (stage) {
        case HotUpdateStage::NOT_STARTED: return "NOT_STARTED";
        case HotUpdateStage::VERSION: return "VERSION";
        case HotUpdateStage::SCHEDULE: return "SCHEDULE";
        case HotUpdateStage::CHECK_FILE: return "CHECK_FILE";
        case HotUpdateStage::DOWNLOAD: return "DOWNLOAD";
        case HotUpdateStage::COMPLETE: return "COMPLETE";
    }
    return "UNKNOWN";
}

const char* HotUpdateStatusName(HotUpdateStatus status) {
    switch (status) {
        case HotUpdateStatus::SUCCEED: return "SUCCEED";
        case HotUpdateStatus::NOT_UPDATE: return "NOT_UPDATE";
        case HotUpdateStatus::CANCEL: return "CANCEL";
        case HotUpdateStatus::NETWORK_UNAVAILABLE: return "NETWORK_UNAVAILABLE";
        case HotUpdateStatus::FAILURE: return "FAILURE";
        case HotUpdateStatus::SAME_VERSION: return "SAME_VERSION";
    }
    return "UNKNOWN";
}

}  // namespace Framework::HotUpdate
