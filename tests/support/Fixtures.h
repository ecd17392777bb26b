#pragma once
// Test fixtures generated on the fly: signals, WAV files, MP3s made with lame.
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A fresh directory under the system temp folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Interleaved signals, the same sine on every channel.
std::vector<float> tone(int64_t frames, int channels, int rate, double hz, float amplitude = 0.5f);
// Deterministic uniform noise in [-amplitude, amplitude).
std::vector<float> noise(int64_t frames, int channels, uint32_t seed, float amplitude = 0.5f);
std::vector<int16_t> noise16(int64_t frames, int channels, uint32_t seed);

enum class SampleFormat { Pcm8, Pcm16, Pcm24, Pcm32, Float, Double };

struct WavOptions {
    SampleFormat format = SampleFormat::Pcm16;
    bool extensible = false;  // WAVE_FORMAT_EXTENSIBLE header
    bool infoChunk = false;   // adds a LIST/INFO chunk (title, artist)
};

bool writeWav(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
              const WavOptions& options = {});
// 16-bit samples written as they are, for bit-exact round trips.
bool writeWav16(const std::string& path, const std::vector<int16_t>& interleaved, int channels, int rate,
                const WavOptions& options = {});

// Compressed songs written by libsndfile. Opus takes only 8, 12, 16, 24 or 48 kHz.
enum class Codec { Flac16, Flac24, Vorbis, Opus };
bool writeEncoded(const std::string& path, const std::vector<float>& interleaved, int channels, int rate, Codec codec);
// 16-bit samples into FLAC as they are, for bit-exact round trips.
bool writeFlac16(const std::string& path, const std::vector<int16_t>& interleaved, int channels, int rate);
// Damages the first frame (FLAC: its sync code) or page ("OggS") that starts at
// or after byte `from` of an encoded file: one bit of its mark flipped, so the
// decoder no longer finds it there. False when none starts there.
bool breakFrameStart(std::string& bytes, size_t from, Codec codec);

// Any file libsndfile reads, as interleaved float; empty when it cannot.
std::vector<float> readSound(const std::string& path, int& channels, int& rate);

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
// A raw file of native 16-bit samples (SDL's disk driver, parec --raw).
std::vector<int16_t> readPcm16(const std::string& path);

bool haveLame();
// Runs `lame --quiet <args> wav mp3`; false when lame fails or is missing.
bool lameEncode(const std::string& wavPath, const std::string& mp3Path, const std::string& args);

}  // namespace fixtures
