/*
 * Mixes any number of channels to interleaved stereo with one fixed left and right weight per
 * channel. waveSpeaker and vorbisSpeaker turn a channel's index into a Speaker, the constructor
 * turns a list of those into scaled weights, and mix and mixPlanar apply them to interleaved or
 * per-channel input. Mono and stereo get no weights, so both mixing methods must handle them
 * before the weighted loop.
 */
#include "engine/decode/Downmix.h"

#include <algorithm>
#include <array>

namespace engine::decode {
namespace {

constexpr float kSide = 0.70710678f;  // -3 dB, the usual ITU downmix weight

// Indexed by channel number, so the order of the entries is what assigns the speakers.
constexpr std::array<Speaker, 18> kWaveOrder = {
    Speaker::FrontLeft,     Speaker::FrontRight,     Speaker::FrontCentre,       Speaker::Lfe,
    Speaker::RearLeft,      Speaker::RearRight,      Speaker::FrontLeftOfCentre, Speaker::FrontRightOfCentre,
    Speaker::RearCentre,    Speaker::SideLeft,       Speaker::SideRight,         Speaker::TopCentre,
    Speaker::TopFrontLeft,  Speaker::TopFrontCentre, Speaker::TopFrontRight,     Speaker::TopRearLeft,
    Speaker::TopRearCentre, Speaker::TopRearRight,
};

// Row n is the layout for n + 3 channels. Shorter rows are padded with zero values that stand for
// no real channel, so an index must stay below the row's channel count.
constexpr Speaker kVorbisOrder[6][8] = {
    {Speaker::FrontLeft, Speaker::FrontCentre, Speaker::FrontRight},
    {Speaker::FrontLeft, Speaker::FrontRight, Speaker::RearLeft, Speaker::RearRight},
    {Speaker::FrontLeft, Speaker::FrontCentre, Speaker::FrontRight, Speaker::RearLeft, Speaker::RearRight},
    {Speaker::FrontLeft, Speaker::FrontCentre, Speaker::FrontRight, Speaker::RearLeft, Speaker::RearRight,
     Speaker::Lfe},
    {Speaker::FrontLeft, Speaker::FrontCentre, Speaker::FrontRight, Speaker::SideLeft, Speaker::SideRight,
     Speaker::RearCentre, Speaker::Lfe},
    {Speaker::FrontLeft, Speaker::FrontCentre, Speaker::FrontRight, Speaker::SideLeft, Speaker::SideRight,
     Speaker::RearLeft, Speaker::RearRight, Speaker::Lfe},
};

struct Pair {
    float left, right;
};

// Weights before scaling. Front left and right keep full level on their own side, other side
// speakers go to their side at -3 dB, and the front centre goes to both at -3 dB.
Pair weightOf(Speaker s) {
    switch (s) {
        case Speaker::Mono:
        case Speaker::FrontCentre:
            return {kSide, kSide};
        case Speaker::FrontLeft:
            return {1.0f, 0.0f};
        case Speaker::FrontRight:
            return {0.0f, 1.0f};
        case Speaker::RearLeft:
        case Speaker::SideLeft:
        case Speaker::FrontLeftOfCentre:
        case Speaker::TopFrontLeft:
        case Speaker::TopRearLeft:
            return {kSide, 0.0f};
        case Speaker::RearRight:
        case Speaker::SideRight:
        case Speaker::FrontRightOfCentre:
        case Speaker::TopFrontRight:
        case Speaker::TopRearRight:
            return {0.0f, kSide};
        case Speaker::Lfe:
            return {0.0f, 0.0f};  // bass management is the speakers' job, not a stereo mix's
        // The rear and top centres and Unknown land here: about 0.354 on each side, half the front
        // centre's weight, so a channel with no known place is still heard.
        default:
            return {0.5f * kSide, 0.5f * kSide};
    }
}

}  // namespace

// Goes by the channel count and index alone. Above two channels the table is read from its start,
// so three channels are left, right and centre; from the 19th channel on the speaker is Unknown.
Speaker waveSpeaker(int channels, int c) {
    if (channels == 1) return Speaker::Mono;
    if (channels == 2) return c == 0 ? Speaker::FrontLeft : Speaker::FrontRight;
    return c < static_cast<int>(kWaveOrder.size()) ? kWaveOrder[static_cast<size_t>(c)] : Speaker::Unknown;
}

// c must be in 0..channels - 1, as the table is read unchecked. Above 8 channels each one is
// Unknown and so spread evenly over both sides.
Speaker vorbisSpeaker(int channels, int c) {
    if (channels <= 2) return waveSpeaker(channels, c);
    if (channels <= 8) return kVorbisOrder[channels - 3][c];
    return Speaker::Unknown;
}

// The order of `speakers` must be the order of the channels in the input, as weights_ is indexed
// by channel.
Downmix::Downmix(const std::vector<Speaker>& speakers) : channels_(static_cast<int>(speakers.size())) {
    if (channels_ <= 2) return;  // mono and stereo are copied
    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    for (Speaker s : speakers) {
        const Pair p = weightOf(s);
        weights_.push_back({p.left, p.right});
        sumLeft += p.left;
        sumRight += p.right;
    }
    // Scale so that all channels at full scale stay within full scale.
    const float norm = std::max({sumLeft, sumRight, 1.0f});
    for (auto& w : weights_) {
        w.left /= norm;
        w.right /= norm;
    }
}

// `in` holds frames * channels floats and `out` takes 2 * frames; the two must not overlap.
void Downmix::mix(const float* in, float* out, int64_t frames) const {
    if (channels_ == 2) {
        std::copy(in, in + 2 * frames, out);
        return;
    }
    if (channels_ == 1) {
        // Mono goes to both sides at full level, not at the -3 dB weightOf gives Speaker::Mono.
        for (int64_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        const float* frame = in + i * channels_;
        float l = 0.0f;
        float r = 0.0f;
        for (int c = 0; c < channels_; ++c) {
            l += frame[c] * weights_[static_cast<size_t>(c)].left;
            r += frame[c] * weights_[static_cast<size_t>(c)].right;
        }
        out[2 * i] = l;
        out[2 * i + 1] = r;
    }
}

// Gives the same result as mix() for input with one array per channel.
void Downmix::mixPlanar(const float* const* in, float* out, int64_t frames) const {
    if (channels_ <= 2) {
        // For mono both sides read the one array there is, so in[1] is never touched.
        const float* right = in[channels_ == 2 ? 1 : 0];
        for (int64_t i = 0; i < frames; ++i) {
            out[2 * i] = in[0][i];
            out[2 * i + 1] = right[i];
        }
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        float l = 0.0f;
        float r = 0.0f;
        for (int c = 0; c < channels_; ++c) {
            l += in[c][i] * weights_[static_cast<size_t>(c)].left;
            r += in[c][i] * weights_[static_cast<size_t>(c)].right;
        }
        out[2 * i] = l;
        out[2 * i + 1] = r;
    }
}

}  // namespace engine::decode
