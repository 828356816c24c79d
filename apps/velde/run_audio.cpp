// Where a run's sound goes. Without an option the mix goes to the null back end (time still
// passes for the sources). --audio-out writes the mix to a WAV file, complete once the run
// ends, on a clock that steps 1/fps per frame so the same run gives the same file; --audio sdl
// plays it through SDL2 and falls back to the null back end, with a warning, where no audio
// device opens.
#include "apps/velde/run_audio.h"

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/host/frame_observer.h"
#include "engine/host/host.h"

#include <string>

namespace velde::app {

namespace {

class AudioObserver final : public FrameObserver {
public:
    // Both values are read once the command line is parsed.
    AudioObserver(std::shared_ptr<std::string> backend, std::shared_ptr<std::string> file)
        : backend_(std::move(backend)), file_(std::move(file)) {}

    bool Begin(Engine&, const HostOptions&) override {
        if (!file_->empty()) return AudioSystem::Install(MakeWavFileAudioBackend(*file_));
        if (*backend_ == "sdl") {
            auto sdl = MakeSdlAudioBackend();
            if (!sdl || !AudioSystem::Install(std::move(sdl)))
                Log::Warning("SDL audio is not available; the sound goes to the null back end");
        }
        return true;
    }

    bool End(Engine&, int) override {
        AudioSystem* system = AudioSystem::Get();
        if (!system || !system->CloseBackend()) return false;
        if (!file_->empty()) Log::Info("Audio of the run written to {0}", *file_);
        return true;
    }

    bool wantsSteppedClock() const override { return !file_->empty(); }

private:
    std::shared_ptr<std::string> backend_;
    std::shared_ptr<std::string> file_;
};

}  // namespace

void AddAudioOptions(CLI::App& cmd, const std::shared_ptr<HostOptions>& options) {
    RegisterAudioTypes();
    auto backend = std::make_shared<std::string>("null");
    auto file = std::make_shared<std::string>();
    auto* audio = cmd.add_option("--audio", *backend, "Sound output: null (none) or sdl")
                      ->check(CLI::IsMember({"null", "sdl"}))
                      ->capture_default_str();
    auto* out = cmd.add_option("--audio-out", *file,
                               "Write the mix to this WAV file (complete when the run ends; the clock then steps "
                               "1/fps per frame so the file repeats)")
                    ->type_name("FILE");
    out->excludes(audio);
    options->observers.push_back(std::make_shared<AudioObserver>(backend, file));
}

}  // namespace velde::app
