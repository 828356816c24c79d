/*
 * Decodes sound held in memory by giving libsndfile a set of callbacks that act on a Memory cursor
 * instead of a file. Open checks the data and fills in the SoundInfo, after which Read and Seek
 * work on the open handle. DecodeSound runs the same path once over the whole sound. The bytes are
 * not copied, so they have to stay valid while a reader uses them.
 */
#include "engine/audio/sound_reader.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>

namespace velde {

namespace {

using Memory = SoundReader::Memory;

sf_count_t MemLength(void* user) { return static_cast<Memory*>(user)->size; }

// Landing exactly on the end is allowed; anything outside returns -1 and leaves the position
// alone. With size 100, SEEK_END and offset -10 give 90.
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<Memory*>(user);
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
    sf_count_t pos = base + offset;
    if (pos < 0 || pos > m->size) return -1;
    m->pos = pos;
    return pos;
}

sf_count_t MemRead(void* ptr, sf_count_t count, void* user) {
    auto* m = static_cast<Memory*>(user);
    // A read near the end is cut short: at position 90 of 100, a request for 64 bytes returns 10,
    // and the next one returns 0.
    sf_count_t n = std::clamp<sf_count_t>(m->size - m->pos, 0, count);
    if (n > 0) std::memcpy(ptr, m->data + m->pos, static_cast<size_t>(n));
    m->pos += n;
    return n;
}

// Fills the write slot of SF_VIRTUAL_IO; the data is opened for reading, so nothing is ever
// stored.
sf_count_t MemWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t MemTell(void* user) { return static_cast<Memory*>(user)->pos; }

// Sounds are at most this many channels; anything wider is refused, not guessed at.
constexpr int kMaxChannels = 8;

}  // namespace

std::unique_ptr<SoundReader> SoundReader::Open(std::string_view bytes, std::string* error) {
    auto fail = [error](std::string why) -> std::unique_ptr<SoundReader> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (bytes.empty()) return fail("no data");
    std::unique_ptr<SoundReader> reader(new SoundReader());
    // Kept in the reader rather than in a local, because libsndfile holds this pointer and calls
    // back through it until the handle is closed.
    reader->memory_ = {bytes.data(), static_cast<int64_t>(bytes.size()), 0};
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO sfinfo{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &sfinfo, &reader->memory_);
    if (!file) return fail(sf_strerror(nullptr));
    // Stored before the checks below, so that a refused sound still has its handle closed by the
    // destructor.
    reader->file_ = file;
    if (sfinfo.channels < 1 || sfinfo.channels > kMaxChannels || sfinfo.samplerate < 1 || sfinfo.frames < 0)
        return fail("unsupported channel count or sample rate");
    // Integer data reads as floats in [-1, 1].
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    reader->info_ = {sfinfo.channels, sfinfo.samplerate, static_cast<int64_t>(sfinfo.frames)};
    return reader;
}

SoundReader::~SoundReader() {
    if (file_) sf_close(static_cast<SNDFILE*>(file_));
}

int64_t SoundReader::Read(float* out, int64_t frames) {
    if (frames <= 0) return 0;
    sf_count_t n = sf_readf_float(static_cast<SNDFILE*>(file_), out, frames);
    return n < 0 ? 0 : static_cast<int64_t>(n);
}

bool SoundReader::Seek(int64_t frame) {
    // sf_seek returns the new position or -1, so comparing with the requested frame also catches
    // failure.
    return sf_seek(static_cast<SNDFILE*>(file_), frame, SEEK_SET) == frame;
}

bool DecodeSound(std::string_view bytes, SoundInfo& info, std::vector<float>& samples, std::string* error) {
    auto reader = SoundReader::Open(bytes, error);
    if (!reader) return false;
    info = reader->info();
    samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
    int64_t got = reader->Read(samples.data(), info.frames);
    // If the header promises 1000 stereo frames and 600 decode, frames becomes 600 and samples
    // shrinks to 1200 floats.
    if (got < info.frames) {
        // A truncated file: keep what was decoded, as players do, but say so through the
        // frame count.
        info.frames = got;
        samples.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    }
    return true;
}

}  // namespace velde
