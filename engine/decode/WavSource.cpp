// WAV (also WAVE_FORMAT_EXTENSIBLE, RF64, W64), FLAC, Ogg Vorbis and Opus
// through libsndfile, read as float. libsndfile gives each of them its exact
// length: FLAC's sample count, and for Ogg the last page's granule position
// less Opus's pre-skip.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/decode/Source.h"

namespace engine::decode {
namespace {

constexpr int kMaxChannels = 256;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
constexpr float kSide = 0.70710678f;  // -3 dB, the usual ITU downmix weight

// Where a channel goes in the stereo mix: front left/right to their side,
// centre to both at -3 dB, surrounds and heights to their side at -3 dB, LFE
// dropped, anything unknown to both at -9 dB; then scaled so that full-scale
// input on every channel cannot clip.
struct Weight {
    float left = 0.0f;
    float right = 0.0f;
};

Weight weightOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_MONO:
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            return {kSide, kSide};
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return {1.0f, 0.0f};
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return {0.0f, 1.0f};
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return {kSide, 0.0f};
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return {0.0f, kSide};
        case SF_CHANNEL_MAP_LFE:
            return {0.0f, 0.0f};  // bass management is the speakers' job, not a stereo mix's
        default:
            return {0.5f * kSide, 0.5f * kSide};
    }
}

// WAV's default speaker order when the file carries no channel mask.
constexpr std::array<int, 18> kWaveOrder = {
    SF_CHANNEL_MAP_FRONT_LEFT,
    SF_CHANNEL_MAP_FRONT_RIGHT,
    SF_CHANNEL_MAP_FRONT_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};

// Vorbis' (and Opus') speaker order for 3 to 8 channels; libsndfile passes the
// channels on as stored and reports no map for Ogg.
constexpr int kVorbisOrder[6][8] = {
    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT},
    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT},
    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_REAR_LEFT,
     SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE},
    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
     SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_LFE},
    {SF_CHANNEL_MAP_FRONT_LEFT, SF_CHANNEL_MAP_FRONT_CENTER, SF_CHANNEL_MAP_FRONT_RIGHT, SF_CHANNEL_MAP_SIDE_LEFT,
     SF_CHANNEL_MAP_SIDE_RIGHT, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE},
};

// Where channel c of a file without a channel map sits.
int defaultPosition(int format, int channels, int c) {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
        if (channels >= 3 && channels <= 8) return kVorbisOrder[channels - 3][c];
        return SF_CHANNEL_MAP_INVALID;  // order undefined beyond 8
    }
    return c < static_cast<int>(kWaveOrder.size()) ? kWaveOrder[static_cast<size_t>(c)] : SF_CHANNEL_MAP_INVALID;
}

class WavSource final : public Source {
public:
    WavSource(SNDFILE* file, int fd, const SF_INFO& info) : file_(file), fd_(fd), info_(info) { buildMix(); }
    ~WavSource() override {
        if (file_) sf_close(file_);
        ::close(fd_);
    }
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    int rate() const override { return info_.samplerate; }
    int64_t frames() const override { return info_.frames; }
    bool failed() const override { return failed_; }

    int64_t read(float* stereo, int64_t frames) override {
        if (failed_ || frames <= 0) return 0;
        frames = std::min(frames, info_.frames - pos_);
        const int channels = info_.channels;
        int64_t done = 0;
        while (done < frames) {
            const int64_t want = std::min<int64_t>(frames - done, kBlock);
            float* dst = stereo + 2 * done;
            sf_count_t got;
            if (channels == 2) {
                got = sf_readf_float(file_, dst, want);
            } else {
                scratch_.resize(static_cast<size_t>(want * channels));
                got = sf_readf_float(file_, scratch_.data(), want);
                mix(scratch_.data(), dst, got);
            }
            if (got <= 0) break;
            done += got;
            pos_ += got;
            if (got < want) break;
        }
        // Short of the announced length: the file was cut or could not be read.
        if (done < frames) failed_ = true;
        return done;
    }

    bool seek(int64_t frame) override {
        if (failed_) return false;
        frame = std::clamp<int64_t>(frame, 0, info_.frames);
        if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) return seekOgg(frame);
        if (sf_seek(file_, frame, SEEK_SET) < 0) return false;
        pos_ = frame;
        return true;
    }

private:
    static constexpr int64_t kBlock = 4096;

    // libsndfile's Ogg seeks do not always give the samples a straight decode
    // gives: the first few thousand after a seek can miss the overlap of the
    // block before, inside the last page the position is off by the trimmed
    // end, and in a one-page Opus file every seek is off. So a seek goes to a
    // point well before the target and outside the last page (or reopens the
    // file to start from the top), then decodes its way to the target.
    bool seekOgg(int64_t frame) {
        const int64_t warmup = 16384;
        const int64_t tail = 2 * static_cast<int64_t>(info_.samplerate);  // longer than any but the slowest pages
        int64_t start = std::min(frame, info_.frames - tail) - warmup;
        if (start <= 0) {
            if (!reopen()) return false;
            start = 0;
        } else if (sf_seek(file_, start, SEEK_SET) != start) {
            return false;
        }
        pos_ = start;
        scratch_.resize(static_cast<size_t>(kBlock * info_.channels));
        while (pos_ < frame) {
            const sf_count_t got = sf_readf_float(file_, scratch_.data(), std::min(kBlock, frame - pos_));
            if (got <= 0) {
                failed_ = true;
                return false;
            }
            pos_ += got;
        }
        return true;
    }

    // A fresh decoder on the same descriptor, read from the top.
    bool reopen() {
        sf_close(file_);
        file_ = nullptr;
        SF_INFO info{};
        if (::lseek(fd_, 0, SEEK_SET) == 0) file_ = sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
        // A length that had to be counted is unknown to libsndfile again.
        const bool sameLength = info.frames == info_.frames || info.frames == SF_COUNT_MAX;
        if (!file_ || !sameLength || info.channels != info_.channels || info.samplerate != info_.samplerate) {
            failed_ = true;
            return false;
        }
        sf_command(file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        return true;
    }

    void buildMix() {
        const int channels = info_.channels;
        if (channels <= 2) return;
        std::vector<int> map(static_cast<size_t>(channels), SF_CHANNEL_MAP_INVALID);
        const bool haveMap = sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                        static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
        weights_.resize(static_cast<size_t>(channels));
        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        for (int c = 0; c < channels; ++c) {
            const int position = haveMap ? map[static_cast<size_t>(c)] : defaultPosition(info_.format, channels, c);
            weights_[static_cast<size_t>(c)] = weightOf(position);
            sumLeft += weights_[static_cast<size_t>(c)].left;
            sumRight += weights_[static_cast<size_t>(c)].right;
        }
        // Scale so that all channels at full scale stay within full scale.
        const float norm = std::max({sumLeft, sumRight, 1.0f});
        for (auto& w : weights_) {
            w.left /= norm;
            w.right /= norm;
        }
    }

    void mix(const float* in, float* out, int64_t frames) const {
        const int channels = info_.channels;
        if (channels == 1) {
            for (int64_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
            return;
        }
        for (int64_t i = 0; i < frames; ++i) {
            const float* frame = in + i * channels;
            float l = 0.0f;
            float r = 0.0f;
            for (int c = 0; c < channels; ++c) {
                l += frame[c] * weights_[static_cast<size_t>(c)].left;
                r += frame[c] * weights_[static_cast<size_t>(c)].right;
            }
            out[2 * i] = l;
            out[2 * i + 1] = r;
        }
    }

    SNDFILE* file_;
    int fd_;
    SF_INFO info_;
    std::vector<Weight> weights_;
    std::vector<float> scratch_;
    int64_t pos_ = 0;
    bool failed_ = false;
};

bool isWavContainer(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
        case SF_FORMAT_FLAC:
            return true;
        case SF_FORMAT_OGG: {
            const int codec = format & SF_FORMAT_SUBMASK;
            return codec == SF_FORMAT_VORBIS || codec == SF_FORMAT_OPUS;
        }
        default:
            return false;
    }
}

// Frames read from here to where decoding stops.
int64_t countFrames(SNDFILE* file, int channels) {
    std::vector<float> block(static_cast<size_t>(4096 * channels));
    int64_t total = 0;
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 4096)) > 0;) total += got;
    return total;
}

}  // namespace

std::unique_ptr<Source> openWavSource(const std::string& path) {
    SF_INFO info{};
    // Opened here and handed over as a descriptor: libsndfile's own open
    // refuses paths of 1,024 bytes or more. We close it, after sf_close.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    const bool usable = isWavContainer(info.format) && info.channels > 0 && info.channels <= kMaxChannels &&
                        info.samplerate >= kMinRate && info.samplerate <= kMaxRate && info.frames > 0;
    if (!usable) {
        sf_close(file);
        ::close(fd);
        return nullptr;
    }
    // A FLAC stream that gives no sample count, or an Ogg file cut before its
    // last page, has no length libsndfile knows: the frames are counted.
    if (info.frames == SF_COUNT_MAX) {
        const int64_t counted = countFrames(file, info.channels);
        sf_close(file);
        file = nullptr;
        if (counted > 0 && ::lseek(fd, 0, SEEK_SET) == 0) file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
        if (!file) {
            ::close(fd);
            return nullptr;
        }
        info.frames = counted;
    }
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return std::make_unique<WavSource>(file, fd, info);
}

}  // namespace engine::decode
