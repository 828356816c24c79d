#pragma once
// A touch and mouse timeline replayed from a file:
//
//   [{"frame": 1, "touches": [[120, 80]]},
//    {"frame": 4, "touches": [[140, 60]]},
//    {"frame": 6, "touches": []},
//    {"frame": 8, "mouse": [30, 40], "button": true},
//    {"frame": 9, "button": false}]
//
// Before frame N the device takes what the entries of frame N say: "touches" replaces the
// touches (finger ids in list order; a finger new since the last frame began, one that kept
// its place is stationary, one that moved moved), "mouse" the mouse position, "button" the
// primary button. What an entry leaves out stays as it was; a touch a later entry leaves out
// is lifted. The clock steps exactly 1/fps a frame, so a timeline replays the same steps every run.
// A file that cannot be read or has an entry without a whole frame number from 1, or with
// values of the wrong shape, fails the run before the first frame with one error line.

#include "engine/host/frame_observer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace velde {

std::shared_ptr<FrameObserver> MakeTouchInputObserver(const std::string& path);
// The same over the file's list, already read (path names it in error lines).
std::shared_ptr<FrameObserver> MakeTouchInputObserver(const std::string& path, const nlohmann::json& list);

}  // namespace velde
