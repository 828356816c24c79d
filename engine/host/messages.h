#pragma once
// Messages from outside the game (what a phone's Java side sends), replayed from a file:
//
//   [{"frame": 3, "object": "SdkCallBack", "message": "OnSdkCallBack", "value": "{\"code\": 0}"}]
//
// Before frame N the host sends each message of frame N, in file order, to the behaviours of
// the scene object of that name (an engine message with the text as its one argument). A file
// that cannot be read, or an entry without a whole frame number from 1 and the three texts,
// fails the run before the first frame with one error line; a message whose object does not
// exist is a warning.

#include "engine/host/frame_observer.h"

#include <memory>
#include <string>

namespace velde {

std::shared_ptr<FrameObserver> MakeMessageObserver(const std::string& path);

}  // namespace velde
