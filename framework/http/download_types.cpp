/*
 * Gives each download kind and state a name for messages, such as the manager's report of an
 * unsupported kind, by a switch over the enumerators.
 */
#include "framework/http/download_types.h"

namespace Framework {

const char* DownloadTypeName(DownloadType type) {
    switch (type) {
        case DownloadType::None: return "None";
        case DownloadType::Default: return "Default";
        case DownloadType::Buffer: return "Buffer";
        case DownloadType::File: return "File";
        case DownloadType::FileCustom: return "FileCustom";
        case DownloadType::Texture: return "Texture";
    }
    // Reached only by a number that is no enumerator, such as 9 cast to DownloadType, because each
    // case returns.
    return "?";
}

const char* DownloadStatusName(DownloadStatus status) {
    switch (status) {
        case DownloadStatus::Null: return "Null";
        case DownloadStatus::Ready: return "Ready";
        case DownloadStatus::Start: return "Start";
        case DownloadStatus::Finish: return "Finish";
        case DownloadStatus::Error: return "Error";
        case DownloadStatus::Waiting: return "Waiting";
        case DownloadStatus::Interrupt: return "Interrupt";
    }
    return "?";
}

}  // namespace Framework
