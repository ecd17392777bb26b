#include "engine/analysis/Analyse.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "engine/analysis/TruePeak.h"
#include "engine/decode/Decoder.h"

namespace engine {

namespace {

struct Meter {
    ebur128_state* state = nullptr;
    explicit Meter(int rate) {
        // The true peak is TruePeak's: libebur128's oversamples every frame.
        state = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    }
    ~Meter() {
        if (state) ebur128_destroy(&state);
    }
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
};

// Finds the first and last frame above the silence level, window by window.
class SoundBounds {
public:
    explicit SoundBounds(int rate)
        : window_(std::max<int64_t>(1, std::llround(rate * kSilenceWindowMs / 1000.0))),
          level_(std::pow(10.0, kSilenceDbfs / 20.0)) {}

    int64_t window() const { return window_; }

    // `frames` stereo frames starting at frame `at`, in whole windows but for
    // the song's last.
    void add(const float* stereo, int64_t frames, int64_t at) {
        const double floor = level_ * level_;
        for (int64_t w = 0; w < frames; w += window_) {
            const int64_t n = std::min(window_, frames - w);
            const float* p = stereo + 2 * w;
            double left = 0.0, right = 0.0;
            for (int64_t i = 0; i < n; ++i) {
                left += double{p[2 * i]} * p[2 * i];
                right += double{p[2 * i + 1]} * p[2 * i + 1];
            }
            if (std::max(left, right) / static_cast<double>(n) <= floor) continue;
            // A window louder than the level holds at least one sample above it.
            if (start_ < 0) {
                int64_t i = 0;
                while (i < n - 1 && !above(p + 2 * i)) ++i;
                start_ = at + w + i;
            }
            int64_t i = n - 1;
            while (i > 0 && !above(p + 2 * i)) --i;
            end_ = at + w + i + 1;
        }
    }

    bool found() const { return start_ >= 0; }
    int64_t start() const { return start_; }
    int64_t end() const { return end_; }

private:
    bool above(const float* frame) const { return std::fabs(frame[0]) > level_ || std::fabs(frame[1]) > level_; }

    int64_t window_;
    double level_;
    int64_t start_ = -1, end_ = -1;
};

double toMs(int64_t frames, int rate) { return static_cast<double>(frames) * 1000.0 / rate; }

}  // namespace

kit::SongAnalysis analyseFile(const std::string& path) { return analyseFile(path, nullptr); }

kit::SongAnalysis analyseFile(const std::string& path, const std::atomic<bool>* stop) {
    kit::SongAnalysis out;
    readGainTags(path, out);
    try {
        std::unique_ptr<Decoder> decoder = Decoder::open(path);
        if (!decoder) return out;
        const int rate = decoder->rate();
        SoundBounds bounds(rate);
        Meter meter(rate);
        TruePeak truePeak(rate);
        // About a second at a time: few calls into the decoder and the meter.
        const int64_t chunk = bounds.window() * 100;
        std::vector<float> buffer(static_cast<size_t>(2 * chunk));
        int64_t decoded = 0;
        for (;;) {
            if (stop && stop->load(std::memory_order_relaxed)) break;
            const int64_t got = decoder->read(buffer.data(), chunk);
            if (got <= 0) break;
            // A damaged frame can decode to anything; a NaN would poison the meter.
            for (float& s : std::span(buffer.data(), static_cast<size_t>(2 * got)))
                if (!std::isfinite(s)) s = 0.0f;
            bounds.add(buffer.data(), got, decoded);
            if (meter.state) ebur128_add_frames_float(meter.state, buffer.data(), static_cast<size_t>(got));
            truePeak.add(buffer.data(), got);
            decoded += got;
            if (got < chunk) break;
        }
        out.lengthMs = toMs(decoded, rate);
        if (bounds.found()) {
            out.soundStartMs = toMs(bounds.start(), rate);
            out.soundEndMs = toMs(bounds.end(), rate);
        }
        // Hiss alone can pass the meter's gate; a gain would raise it to music's level.
        double lufs = 0.0;
        if (meter.state && bounds.found() && ebur128_loudness_global(meter.state, &lufs) == EBUR128_SUCCESS &&
            std::isfinite(lufs))
            out.loudnessLufs = lufs;
        const double peak = truePeak.peak();
        // Without a loudness the song is silence to the meter: no peak to keep under a limit either.
        if (out.hasLoudness() && peak > 0.0 && std::isfinite(peak)) out.truePeakDbtp = 20.0 * std::log10(peak);
    } catch (...) {
        // What was measured stands; the song plays as it decodes.
    }
    return out;
}

}  // namespace engine
