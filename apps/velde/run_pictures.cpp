/*
 * Registers the picture options and, when they are parsed, turns them into frame observers on the
 * shared host options. Rendering and UI are set up at registration, before parsing, so that
 * happens even when neither option is given.
 */
#include "apps/velde/run_pictures.h"

#include "engine/host/frame_observer.h"
#include "engine/host/host.h"
#include "engine/ui/register.h"

#include <string>
#include <vector>

namespace velde::app {

void AddPictureOptions(CLI::App& cmd, const std::shared_ptr<HostOptions>& options) {
    SetUpRendering();
    ui::RegisterUITypes();
    cmd.add_option_function<std::vector<std::string>>(
           "--screenshot",
           [options](const std::vector<std::string>& requests) {
               // CLI11 gathers the repeated values first, so one observer gets the whole list.
               options->observers.push_back(MakeScreenshotObserver(requests));
           },
           "After frame FRAME, write what the cameras show as a PNG (FRAME:FILE, repeatable; the clock then "
           "steps 1/fps per frame so the pictures repeat)")
        ->type_name("FRAME:FILE");
    cmd.add_flag_function(
        "--window", [options](std::int64_t) { options->observers.push_back(MakeWindowObserver()); },
        "Show every frame in a window (the mouse is touch 0; closing it quits)");
}

}  // namespace velde::app
