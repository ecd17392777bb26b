#pragma once
// A song file decoded to interleaved stereo float frames at the file's own
// sample rate: MP3 through libmpg123 (gapless), WAV through libsndfile, FLAC
// through libFLAC, Ogg Vorbis and Opus through libvorbisfile and libopusfile
// (a damaged frame or page is passed over, its place left silent); other
// channel counts are mixed to stereo here. The
// deck's pitch stage converts the rate to the output's 44,100 Hz in the same
// pass as the varispeed.
//
// Not thread safe: one thread at a time uses a decoder (the deck's producer,
// or the probe on the player's thread).
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// The output's rate: mixer, equalizer, device and WAV file.
constexpr int kRate = 44100;

class Decoder {
public:
    virtual ~Decoder() = default;

    // nullptr when the file is refused: unreadable, not audio, no channels,
    // no frames, a rate outside 1 kHz..768 kHz. Never throws.
    static std::unique_ptr<Decoder> open(const std::string& path);

    // The file's sample rate; every frame count of this decoder is at this rate.
    virtual int rate() const = 0;
    // Exact length in frames (gapless: encoder delay and padding trimmed).
    virtual int64_t lengthFrames() const = 0;
    // Length in whole milliseconds (floor).
    virtual int32_t durationMs() const = 0;
    // Reads up to `frames` frames into `stereo` (2 * frames floats). Returns
    // fewer only at the end of the song or after a read error; 0 then.
    virtual int64_t read(float* stereo, int64_t frames) = 0;
    // Sample-accurate seek to a frame (clamped to the length).
    virtual bool seek(int64_t frame) = 0;
    virtual int64_t position() const = 0;
    // True once reading failed (file truncated, deleted or unreadable mid-way).
    virtual bool failed() const = 0;
};

// Whole milliseconds of a frame count at a rate (floor), as every component
// reports lengths and positions, and the first frame at or after ms.
inline int32_t framesToMs(int64_t frames, int rate = kRate) { return static_cast<int32_t>(frames * 1000 / rate); }
inline int64_t msToFrames(int64_t ms, int rate = kRate) { return ms * rate / 1000; }
inline int64_t firstFrameAtMs(int64_t ms, int rate) { return (ms * rate + 999) / 1000; }

}  // namespace engine
