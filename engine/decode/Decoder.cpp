#include "engine/decode/Decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "engine/decode/Resampler.h"
#include "engine/decode/Source.h"

namespace engine {
namespace {

using decode::Resampler;
using decode::Source;

// A source at 44,100 Hz passes straight through; any other rate goes through
// the resampler, padded or trimmed to exactly round(frames * 44100 / rate).
class StreamDecoder final : public Decoder {
public:
    StreamDecoder(std::unique_ptr<Source> source, std::unique_ptr<Resampler> resampler)
        : source_(std::move(source)), resampler_(std::move(resampler)) {
        const int64_t frames = source_->frames();
        const int64_t rate = source_->rate();
        length_ = resampler_ ? (frames * kRate + rate / 2) / rate : frames;
        durationMs_ =
            static_cast<int32_t>(std::min<int64_t>(frames * 1000 / rate, std::numeric_limits<int32_t>::max()));
        if (resampler_) in_.resize(2 * kBlock);
    }

    int64_t lengthFrames() const override { return length_; }
    int32_t durationMs() const override { return durationMs_; }
    int64_t position() const override { return pos_; }
    bool failed() const override { return failed_ || source_->failed(); }

    int64_t read(float* stereo, int64_t frames) override {
        if (failed() || frames <= 0) return 0;
        try {
            const int64_t want = std::min(frames, length_ - pos_);
            const int64_t got = resampler_ ? produce(stereo, want) : source_->read(stereo, want);
            pos_ += got;
            if (got < want) failed_ = true;
            return got;
        } catch (...) {
            failed_ = true;
            return 0;
        }
    }

    bool seek(int64_t frame) override {
        if (failed()) return false;
        frame = std::clamp<int64_t>(frame, 0, length_);
        try {
            if (!resampler_) {
                if (!source_->seek(frame)) return false;
                pos_ = frame;
                return true;
            }
            return seekResampled(frame);
        } catch (...) {
            failed_ = true;
            return false;
        }
    }

private:
    static constexpr int64_t kBlock = 4096;
    // Source frames decoded before a seek target so the filter starts warm.
    static constexpr int64_t kPreroll = 1024;
    static constexpr int64_t kMaxAlign = 1 << 16;

    bool seekResampled(int64_t frame) {
        // With rate = q/p * 44100 in lowest terms, a restart at a multiple of q
        // source frames lines up with a whole output frame, so the restarted
        // filter samples at the same instants as a straight decode.
        const int64_t rate = source_->rate();
        const int64_t g = std::gcd<int64_t>(rate, kRate);
        const int64_t p = kRate / g;
        const int64_t q = rate / g;
        const int64_t sourceFrame = frame * q / p;
        int64_t start = std::max<int64_t>(0, sourceFrame - kPreroll);
        int64_t skip = 0;
        if (q <= kMaxAlign) {
            start = start / q * q;
            skip = frame - start / q * p;
        } else {
            skip = static_cast<int64_t>(
                std::llround(static_cast<double>(frame) - static_cast<double>(start) * resampler_->ratio()));
        }
        if (!source_->seek(start)) return false;
        resampler_->reset();
        inUsed_ = inHave_ = 0;
        inputEnded_ = flushed_ = false;
        pos_ = frame;
        std::vector<float> scratch(2 * kBlock);
        while (skip > 0) {
            const int64_t n = std::min(skip, kBlock);
            if (produce(scratch.data(), n) < n) return false;
            skip -= n;
        }
        return true;
    }

    // Resampled frames; zeros once the source and the filter tail are used up.
    int64_t produce(float* out, int64_t frames) {
        int64_t done = 0;
        int stalls = 0;
        while (done < frames) {
            if (flushed_) {
                std::fill(out + 2 * done, out + 2 * frames, 0.0f);
                return frames;
            }
            if (inUsed_ == inHave_ && !inputEnded_) {
                inHave_ = source_->read(in_.data(), kBlock);
                inUsed_ = 0;
                if (source_->failed()) return done;
                inputEnded_ = inHave_ < kBlock;
            }
            int64_t used = 0;
            int64_t generated = 0;
            if (!resampler_->process(in_.data() + 2 * inUsed_, inHave_ - inUsed_, out + 2 * done, frames - done,
                                     inputEnded_, used, generated)) {
                failed_ = true;
                return done;
            }
            inUsed_ += used;
            done += generated;
            if (used == 0 && generated == 0) {
                if (inputEnded_ && inUsed_ == inHave_) {
                    flushed_ = true;
                } else if (++stalls > 8) {
                    failed_ = true;
                    return done;
                }
            } else {
                stalls = 0;
            }
        }
        return done;
    }

    std::unique_ptr<Source> source_;
    std::unique_ptr<Resampler> resampler_;
    int64_t length_ = 0;
    int32_t durationMs_ = 0;
    int64_t pos_ = 0;
    bool failed_ = false;
    std::vector<float> in_;
    int64_t inUsed_ = 0;
    int64_t inHave_ = 0;
    bool inputEnded_ = false;
    bool flushed_ = false;
};

bool looksLikeWav(const std::string& path) {
    unsigned char magic[12] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(magic, 1, sizeof magic, f);
    std::fclose(f);
    if (n < sizeof magic) return false;
    const bool riff =
        std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RIFX", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0;
    return (riff && std::memcmp(magic + 8, "WAVE", 4) == 0) || std::memcmp(magic, "riff", 4) == 0;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string& path) {
    try {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
        std::unique_ptr<Source> source;
        if (looksLikeWav(path)) source = decode::openWavSource(path);
        // Also MP3 in a RIFF wrapper, which libsndfile refuses.
        if (!source) source = decode::openMp3Source(path, st.st_size);
        if (!source || source->frames() <= 0 || source->rate() <= 0) return nullptr;
        std::unique_ptr<Resampler> resampler;
        if (source->rate() != kRate) {
            resampler = Resampler::create(source->rate());
            if (!resampler) return nullptr;
        }
        auto decoder = std::make_unique<StreamDecoder>(std::move(source), std::move(resampler));
        // A file of a frame or two at a high rate may round to nothing at 44,100 Hz.
        if (decoder->lengthFrames() <= 0) return nullptr;
        return decoder;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace engine
