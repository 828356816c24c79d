/*
 * Gives an update run its vocabulary: how far it has got, how it ended, and the text name of
 * either value. The stage and status enums are each paired with a velde::EnumDescription table,
 * which the two name functions at the end rely on through velde::EnumName. The tables stand
 * between two namespace blocks because a specialisation must be declared in a namespace enclosing
 * its template, and before the first use that would instantiate it.
 */
#pragma once
// Stages and outcomes of one update run.

#include "engine/core/enum_description.h"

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
    // Numbered apart from HotUpdateStage: complete is 0 here but 5 there, so a plain cast between
    // the two enums gives the wrong phase.
    Complete = 0,
    CheckVersion = 1,
    CheckSchedule = 2,
    DownloadHotFiles = 3,
};

}  // namespace Framework::HotUpdate

template <>
struct velde::EnumDescription<Framework::HotUpdate::HotUpdateStage> {
    using E = Framework::HotUpdate::HotUpdateStage;
    // The list is written by hand, so an enumerator added to HotUpdateStage needs its own entry
    // here.
    static constexpr EnumEntry<E> entries[] = {{E::NOT_STARTED, "NOT_STARTED"}, {E::VERSION, "VERSION"},
                                               {E::SCHEDULE, "SCHEDULE"},       {E::CHECK_FILE, "CHECK_FILE"},
                                               {E::DOWNLOAD, "DOWNLOAD"},       {E::COMPLETE, "COMPLETE"}};
};

template <>
struct velde::EnumDescription<Framework::HotUpdate::HotUpdateStatus> {
    using E = Framework::HotUpdate::HotUpdateStatus;
    static constexpr EnumEntry<E> entries[] = {{E::SUCCEED, "SUCCEED"},
                                               {E::NOT_UPDATE, "NOT_UPDATE"},
                                               {E::CANCEL, "CANCEL"},
                                               {E::NETWORK_UNAVAILABLE, "NETWORK_UNAVAILABLE"},
                                               {E::FAILURE, "FAILURE"},
                                               {E::SAME_VERSION, "SAME_VERSION"}};
};

namespace Framework::HotUpdate {

inline const char* HotUpdateStageName(HotUpdateStage stage) { return velde::EnumName(stage); }
inline const char* HotUpdateStatusName(HotUpdateStatus status) { return velde::EnumName(status); }

}  // namespace Framework::HotUpdate
