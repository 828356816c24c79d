// `velde run --screenshot FRAME:FILE`: after frame FRAME, the screen as the cameras show it,
// written as a PNG. Nothing is drawn in the other frames.

#include "engine/core/log.h"
#include "engine/device/device.h"
#include "engine/host/frame_observer.h"
#include "engine/host/host.h"
#include "engine/render/image.h"
#include "engine/render/register.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/screen.h"

#include <charconv>
#include <filesystem>
#include <map>

namespace velde {

namespace {

// Holds the shots still to be taken, keyed by frame; a multimap, because one frame may go to
// several files. AfterFrame removes the ones it has dealt with, so whatever End finds left belongs
// to a frame the run did not reach.
class ScreenshotObserver : public FrameObserver {
public:
    ScreenshotObserver(std::multimap<int, std::string> shots, std::string error) :
        shots_(std::move(shots)), error_(std::move(error)) {}

    bool Begin(Engine&, const HostOptions& options) override {
        // A malformed request is noticed when the observer is made but reported here, where
        // returning false can fail the run.
        if (!error_.empty()) {
            Log::Error("{0}", error_);
            return false;
        }
        for (const auto& [frame, file] : shots_) {
            // With 100 frames asked, a shot of frame 120 fails before any work is done. With
            // frames at 0 the end is not known yet, so a shot that comes too late is left for End
            // to report.
            if (options.frames > 0 && frame > options.frames) {
                Log::Error("Screenshot {0}: frame {1} is after the last frame ({2})", file, frame, options.frames);
                return false;
            }
            // Made absolute first, because a bare "shot.png" has an empty parent path, which would
            // not pass as a directory.
            const auto parent = std::filesystem::absolute(file).parent_path();
            std::error_code ec;
            if (!std::filesystem::is_directory(parent, ec)) {
                Log::Error("Screenshot {0}: the directory '{1}' does not exist", file, parent.string());
                return false;
            }
        }
        return true;
    }

    bool AfterFrame(Engine&, int frame) override {
        auto [first, last] = shots_.equal_range(frame);
        if (first == last) return true;
        Image image;
        // Drawn once and shared by all the files of this frame.
        SceneRenderer::DrawScreen(image);
        bool ok = true;
        for (auto it = first; it != last; ++it) {
            std::string error;
            if (!WritePngFile(image, it->second, &error)) {
                Log::Error("Screenshot {0} of frame {1} could not be written: {2}", it->second, frame, error);
                // The remaining files are still tried; the failure goes out with the return value.
                ok = false;
            } else {
                Log::Info("Screenshot of frame {0} written to {1}", frame, it->second);
            }
        }
        // Erased even when a write failed, so End does not report the same shot again as not
        // taken.
        shots_.erase(first, last);
        return ok;
    }

    bool End(Engine&, int frames) override {
        for (const auto& [frame, file] : shots_)
            Log::Error("Screenshot {0} was not taken: the run ended after frame {1}, before frame {2}", file, frames,
                       frame);
        return shots_.empty();
    }

    bool wantsSteppedClock() const override { return true; }

private:
    std::multimap<int, std::string> shots_;
    std::string error_;  // a request that could not be read
};

}  // namespace

std::shared_ptr<FrameObserver> MakeScreenshotObserver(const std::vector<std::string>& requests) {
    std::multimap<int, std::string> shots;
    std::string error;
    for (const auto& request : requests) {
        // The first colon splits the request, so the file name may hold more of them:
        // "30:C:/shot.png" is frame 30 and "C:/shot.png".
        const size_t colon = request.find(':');
        int frame = 0;
        const char* end = request.data() + (colon == std::string::npos ? request.size() : colon);
        auto [ptr, ec] = std::from_chars(request.data(), end, frame);
        // ptr must reach the colon, which refuses "30x:shot.png", where parsing stops at the x. An
        // empty or too large number sets ec, and the last test refuses an empty file name.
        if (colon == std::string::npos || ec != std::errc() || ptr != end || frame < 1 || colon + 1 >= request.size()) {
            error = "--screenshot wants FRAME:FILE with FRAME from 1 (like 30:shot.png), not '" + request + "'";
            // The first bad request ends the reading. Shots read before it are passed on too, but
            // Begin fails on the error before it looks at them.
            break;
        }
        shots.emplace(frame, request.substr(colon + 1));
    }
    return std::make_shared<ScreenshotObserver>(std::move(shots), std::move(error));
}

void SetUpRendering() {
    RegisterRenderTypes();
    // A callback rather than fixed numbers, so the size comes from Device at the time it is asked
    // for.
    RenderScreen::SetSource([] { return ScreenSize{Device::screenWidth(), Device::screenHeight()}; });
}

}  // namespace velde
