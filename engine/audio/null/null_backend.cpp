// The headless back end: no device, no samples; time passes all the same.
#include "engine/audio/audio_backend.h"

namespace velde {

namespace {

class NullAudioBackend final : public AudioBackend {
public:
    std::string_view name() const override { return "null"; }
    bool wantsSamples() const override { return false; }
    bool Open(const AudioFormat&) override { return true; }
    void Write(const float*, size_t) override {}
    bool Close() override { return true; }
};

}  // namespace

std::unique_ptr<AudioBackend> MakeNullAudioBackend() { return std::make_unique<NullAudioBackend>(); }

}  // namespace velde
