#pragma once
// A song file decoded to the engine's format: 44,100 Hz stereo float frames,
// interleaved L R. MP3 through libmpg123 (gapless), WAV through libsndfile;
// other rates are resampled and other channel counts mixed to stereo here,
// so everything above works in one format.
//
// Not thread safe: one thread at a time uses a decoder (the deck's producer,
// or the probe on the player's thread).
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

constexpr int kRate = 44100;

class Decoder {
public:
    virtual ~Decoder() = default;

    // nullptr when the file is refused: unreadable, not audio, no channels,
    // no frames. Never throws.
    static std::unique_ptr<Decoder> open(const std::string& path);

    // Exact length in 44,100 Hz frames (gapless: encoder delay and padding trimmed).
    virtual int64_t lengthFrames() const = 0;
    // Length in whole milliseconds, from the source's own frame count and rate
    // (floor), so a 48 kHz file reports the length its source says.
    virtual int32_t durationMs() const = 0;
    // Reads up to `frames` frames into `stereo` (2 * frames floats). Returns
    // fewer only at the end of the song or after a read error; 0 then.
    virtual int64_t read(float* stereo, int64_t frames) = 0;
    // Sample-accurate seek to a 44,100 Hz frame (clamped to the length).
    virtual bool seek(int64_t frame) = 0;
    virtual int64_t position() const = 0;
    // True once reading failed (file truncated, deleted or unreadable mid-way).
    virtual bool failed() const = 0;
};

// Whole milliseconds of a frame count, as every component reports lengths.
inline int32_t framesToMs(int64_t frames) { return static_cast<int32_t>(frames * 1000 / kRate); }
inline int64_t msToFrames(int64_t ms) { return ms * kRate / 1000; }

}  // namespace engine
