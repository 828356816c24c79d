#pragma once
// Touches and the mouse replayed from a file (`velde run --input FILE`):
//
//   [{"frame": 3, "touches": [{"fingerId": 0, "position": [540, 960], "phase": "Began"}],
//     "mouse": {"position": [10, 20], "buttons": [true, false, false]}},
//    {"frame": 5, "text": "ab\b\n"}]
//
// Positions are screen pixels with the origin at the bottom left; phases are Began, Moved,
// Stationary, Ended and Canceled. Frame N's entry is what the device shows during frame N
// (set before the frame starts); a frame without an entry has no touches and keeps the last
// mouse state; "touches", "mouse" and "text" are each optional. "text" is what is typed during
// the frame (Device::inputString, which a focused input field takes): "\b" is a backspace,
// "\n" the return key. A file that cannot be read or an
// entry of another shape fails the run before the first frame with one error line. A file in
// the short form of engine/host/touch_input.h (touches as [[x, y], ...]) is replayed as that
// form says. The clock steps exactly 1/fps a frame, so a timeline replays the same every run.

#include "engine/host/frame_observer.h"

#include <memory>
#include <string>

namespace velde {

std::shared_ptr<FrameObserver> MakeInputObserver(const std::string& path);

}  // namespace velde
