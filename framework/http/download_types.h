#pragma once
// Kinds and states of queued downloads, and the record a download task is built from.

#include "engine/core/enum_description.h"

#include <cstdint>
#include <string>

namespace Framework {

enum class DownloadType : int32_t {
    None = 0,
    Default = 1,     // text kept in memory
    Buffer = 2,      // no request is made for this kind
    File = 3,        // body written to the target by the web request layer
    FileCustom = 4,  // resumable: a ".temp" file next to the target, moved over it when complete
    Texture = 5,     // no request is made for this kind
};

enum class DownloadStatus : int32_t {
    Null = 0,
    Ready = 1,
    Start = 2,
    Finish = 3,
    Error = 4,
    Waiting = 5,
    Interrupt = 6,
};

}  // namespace Framework

template <>
struct velde::EnumDescription<Framework::DownloadType> {
    using E = Framework::DownloadType;
    static constexpr EnumEntry<E> entries[] = {{E::None, "None"}, {E::Default, "Default"},       {E::Buffer, "Buffer"},
                                               {E::File, "File"}, {E::FileCustom, "FileCustom"}, {E::Texture, "Texture"}};
};

template <>
struct velde::EnumDescription<Framework::DownloadStatus> {
    using E = Framework::DownloadStatus;
    static constexpr EnumEntry<E> entries[] = {{E::Null, "Null"},   {E::Ready, "Ready"},     {E::Start, "Start"},
                                               {E::Finish, "Finish"}, {E::Error, "Error"}, {E::Waiting, "Waiting"},
                                               {E::Interrupt, "Interrupt"}};
};

namespace Framework {

inline const char* DownloadTypeName(DownloadType type) { return velde::EnumName(type, "?"); }
inline const char* DownloadStatusName(DownloadStatus status) { return velde::EnumName(status, "?"); }

struct DownloadTaskConfig {
    int32_t timeoutSecond = 0;          // web request time-out in seconds; 0: none
    int32_t maxReDownloadCount = 10;    // retries allowed after transfer errors
    int64_t taskId = 0;
    int64_t buffSize = 1048576;         // receive buffer of a FileCustom request, bytes
    uint64_t totalFileSize = 0;         // expected size in bytes; 0: unknown
    double maxReDownloadWaitTime = 3;   // game seconds between a transfer error and the retry
    std::string localFilePath;
    std::string downloadURL;
    std::string serverFileHash;         // 32 lower-case hex digits, or empty for no check
    DownloadType downloadType = DownloadType::None;
};

}  // namespace Framework
