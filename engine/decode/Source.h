#pragma once
// A decoded file at its own sample rate, already mixed to interleaved stereo
// float.
#include <cstdint>
#include <memory>
#include <string>

namespace engine::decode {

class Source {
public:
    virtual ~Source() = default;
    virtual int rate() const = 0;
    // Exact number of frames read() delivers from the start when nothing fails.
    virtual int64_t frames() const = 0;
    // Fills up to `frames` stereo frames; fewer only at the end or on an error.
    virtual int64_t read(float* stereo, int64_t frames) = 0;
    virtual bool seek(int64_t frame) = 0;
    virtual bool failed() const = 0;
};

// Each returns nullptr when the file is not usable. None throws.
// openWavSource: WAV (RIFF, RF64, W64) through libsndfile.
std::unique_ptr<Source> openWavSource(const std::string& path);
// FLAC, also behind an ID3v2 tag.
std::unique_ptr<Source> openFlacSource(const std::string& path);
// Ogg Vorbis and Ogg Opus.
std::unique_ptr<Source> openOggSource(const std::string& path);
std::unique_ptr<Source> openMp3Source(const std::string& path, int64_t fileSize);

}  // namespace engine::decode
