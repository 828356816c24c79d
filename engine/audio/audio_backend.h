#pragma once
// Where the mix goes. The audio system hands each frame's mix to one back end:
//   null  (null/)  the default: takes no samples; playback still advances with the engine
//                  clock, so a manual clock drives it in tests and headless runs
//   wav   (wav/)   writes the mix to a WAV file, completed when the back end closes
//   sdl   (sdl/)   plays the mix through SDL2 audio
// Back ends run on the main thread; the SDL one queues samples for SDL's own thread.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace velde {

struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;  // 1 or 2; the mix is interleaved
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    virtual std::string_view name() const = 0;
    // Whether Write wants samples; a back end that does not only lets time pass.
    virtual bool wantsSamples() const { return true; }
    // Called once before the first Write; false (after a log line) when it cannot play.
    virtual bool Open(const AudioFormat& format) = 0;
    // frameCount frames of format.channels interleaved floats (not clamped).
    virtual void Write(const float* frames, size_t frameCount) = 0;
    // Ends the output (a file is complete afterwards); false (after a log line) on failure.
    // Closing twice does nothing.
    virtual bool Close() = 0;
};

std::unique_ptr<AudioBackend> MakeNullAudioBackend();
// The file appears at path only once the back end closes; until then it is written beside
// it, so a run that dies leaves no half-written file at path.
std::unique_ptr<AudioBackend> MakeWavFileAudioBackend(std::string path);
// Null when this build has no SDL2.
std::unique_ptr<AudioBackend> MakeSdlAudioBackend();

}  // namespace velde
