#pragma once
// Result and handler kinds of the update's downloads.

#include "engine/core/enum_description.h"

#include <cstdint>

namespace Framework::HotUpdate {

enum class DownloadStatus : int32_t {
    SUCCESS = 0,
    ERROR = 1,
    TIME_OUT = 2,  // declared for callers; a timeout surfaces as ERROR with the request's error text
};

enum class DownloadHandlerType : int32_t {
    TEXT = 0,          // in-memory text
    CONTINUINGLY = 1,  // resumable file
    FILE = 2,          // plain file
};

}  // namespace Framework::HotUpdate

template <>
struct velde::EnumDescription<Framework::HotUpdate::DownloadStatus> {
    using E = Framework::HotUpdate::DownloadStatus;
    static constexpr EnumEntry<E> entries[] = {{E::SUCCESS, "SUCCESS"}, {E::ERROR, "ERROR"}, {E::TIME_OUT, "TIME_OUT"}};
};

namespace Framework::HotUpdate {

// The member name, as the update's log lines write it ("SUCCESS", "ERROR").
inline const char* DownloadStatusName(DownloadStatus status) { return velde::EnumName(status); }
inline const char* DownloadStatusName(int32_t code) { return DownloadStatusName(static_cast<DownloadStatus>(code)); }

}  // namespace Framework::HotUpdate
