// The mix as a 16-bit PCM WAV file, written beside the target and renamed onto it on close.
#include "engine/audio/audio_backend.h"

#include "engine/core/log.h"

#include <sndfile.h>

#include <filesystem>
#include <system_error>

namespace velde {

namespace {

// Open creates the partial file, Write appends to it, and a successful Close moves it to the
// target path, so a reader of the target does not see a half-written mix.
class WavFileAudioBackend final : public AudioBackend {
public:
    // For "out.wav" the working file is "out.wav.partial", in the same directory, so completing it
    // is a plain rename.
    explicit WavFileAudioBackend(std::string path) : path_(std::move(path)), partial_(path_ + ".partial") {}
    ~WavFileAudioBackend() override { Close(); }

    std::string_view name() const override { return "wav"; }

    bool Open(const AudioFormat& format) override {
        SF_INFO info{};
        info.samplerate = format.sampleRate;
        info.channels = format.channels;
        // The format has to be stated here, as the ".partial" extension says nothing about it.
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        file_ = sf_open(partial_.c_str(), SFM_WRITE, &info);
        if (!file_) {
            Log::Error("Audio output {0}: cannot write the file: {1}", path_, sf_strerror(nullptr));
            return false;
        }
        // A loud mix is clipped at full scale instead of wrapping around.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        return true;
    }

    void Write(const float* frames, size_t frameCount) override {
        // The first failed write sets failed_, so later blocks are dropped without logging again
        // and Close will not publish the file.
        if (!file_ || failed_) return;
        if (sf_writef_float(file_, frames, static_cast<sf_count_t>(frameCount)) != static_cast<sf_count_t>(frameCount)) {
            Log::Error("Audio output {0}: write failed: {1}", path_, sf_strerror(file_));
            failed_ = true;
        }
    }

    // A repeated call finds no file and returns the earlier result again, which lets the
    // destructor follow an explicit Close.
    bool Close() override {
        if (!file_) return !failed_;
        bool ok = !failed_ && sf_close(file_) == 0;
        file_ = nullptr;
        std::error_code ec;
        if (ok) {
            // Comes after sf_close, which writes the final lengths into the WAV header.
            std::filesystem::rename(partial_, path_, ec);
            if (ec) Log::Error("Audio output {0}: cannot complete the file: {1}", path_, ec.message());
            ok = !ec;
        } else {
            Log::Error("Audio output {0}: the file was not completed", path_);
        }
        if (!ok) std::filesystem::remove(partial_, ec);
        failed_ = !ok;
        return ok;
    }

private:
    std::string path_;
    std::string partial_;
    SNDFILE* file_ = nullptr;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> MakeWavFileAudioBackend(std::string path) {
    return std::make_unique<WavFileAudioBackend>(std::move(path));
}

}  // namespace velde
