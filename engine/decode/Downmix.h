#pragma once
// Other channel counts mixed to stereo, the same way for every format: front
// left/right to their side, centre to both at -3 dB, surrounds and heights to
// their side at -3 dB, LFE dropped, anything unknown to both at -9 dB; then
// scaled so that full-scale input on every channel cannot clip.
#include <cstdint>
#include <vector>

namespace engine::decode {

enum class Speaker {
    Unknown,
    Mono,
    FrontLeft,
    FrontRight,
    FrontCentre,
    Lfe,
    RearLeft,
    RearRight,
    RearCentre,
    FrontLeftOfCentre,
    FrontRightOfCentre,
    SideLeft,
    SideRight,
    TopCentre,
    TopFrontLeft,
    TopFrontCentre,
    TopFrontRight,
    TopRearLeft,
    TopRearCentre,
    TopRearRight,
};

// WAV's speaker order when a file carries no channel mask (FLAC keeps it too).
Speaker waveSpeaker(int channels, int c);
// Vorbis' (and Opus') order for 3 to 8 channels; undefined beyond.
Speaker vorbisSpeaker(int channels, int c);

class Downmix {
public:
    Downmix() = default;
    explicit Downmix(const std::vector<Speaker>& speakers);
    int channels() const { return channels_; }
    // `in` holds `frames` frames of channels() interleaved samples; `out` 2 * frames.
    void mix(const float* in, float* out, int64_t frames) const;
    // The same from one buffer per channel.
    void mixPlanar(const float* const* in, float* out, int64_t frames) const;

private:
    struct Weight {
        float left = 0.0f;
        float right = 0.0f;
    };
    int channels_ = 0;
    std::vector<Weight> weights_;
};

}  // namespace engine::decode
