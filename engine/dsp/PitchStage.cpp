#include "engine/dsp/PitchStage.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace engine {

namespace {

constexpr int kMaxBlock = 4096;      // output frames per internal step
constexpr int kHistory = 256;        // source frames kept behind the play point to prime the resampler
constexpr int kFadeFrames = 256;     // ~5.8 ms crossfade between the direct and the resampled path
constexpr int kGlideFrames = 1323;   // 30 ms speed glide
constexpr int kGlideStep = 32;       // the speed moves every 32 output frames while gliding
constexpr int kLookAhead = 64;       // input offered beyond what the output needs (sinc half length)
constexpr int kBufFrames = 16384;    // history + resampler holdings + one block ahead, with room

enum class Mode { Direct, FadeIn, Resample, FadeOut };

double speedFor(float amount) {
    float a = std::isfinite(amount) ? std::clamp(amount, -20.0f, 20.0f) : 0.0f;
    return 1.0 + static_cast<double>(a) / 100.0;
}

// Raised-cosine weight of the incoming path, summing to 1 with the outgoing one
// (both paths carry the same signal, so amplitude stays constant).
float fadeWeight(int i) {
    return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * (i + 0.5) / kFadeFrames));
}

}  // namespace

struct PitchStage::Impl {
    SRC_STATE* src = nullptr;
    // Source frames [base, base + len) pulled and not yet dropped.
    std::vector<float> buf;
    int64_t base = 0;
    int64_t len = 0;
    int64_t fed = 0;     // next source frame to give the resampler
    double time = 0.0;   // source time of the next output frame
    bool eof = false;    // the source has run out
    bool srcDone = false;  // the resampler has flushed its last frame
    bool fresh = true;     // nothing given since construction or reset
    Mode mode = Mode::Direct;
    int fadePos = 0;
    int64_t fadeOrigin = 0;  // direct-path source frame where the current fade began
    double speed = 1.0;
    double glideFrom = 1.0;
    double glideTo = 1.0;
    int glidePos = kGlideFrames;
    std::vector<float> scratch;
    std::vector<float> direct;

    explicit Impl(int converter) : buf(2 * kBufFrames), scratch(2 * kMaxBlock), direct(2 * kFadeFrames) {
        int err = 0;
        src = src_new(converter, 2, &err);
        if (!src) throw std::bad_alloc();
    }
    ~Impl() { src_delete(src); }

    int64_t end() const { return base + len; }
    float* at(int64_t frame) { return buf.data() + 2 * (frame - base); }

    void compact() {
        double oldest = std::min(time, static_cast<double>(fed));
        int64_t keep = static_cast<int64_t>(std::floor(oldest)) - kHistory;
        keep = std::clamp<int64_t>(keep, base, end());
        if (keep == base) return;
        int64_t drop = keep - base;
        std::memmove(buf.data(), buf.data() + 2 * drop, sizeof(float) * 2 * (len - drop));
        base = keep;
        len -= drop;
    }

    // Pulls source frames until `upTo` is held (or the source ends, or the buffer is full).
    void fill(int64_t upTo, const Source& source) {
        while (!eof && end() < upTo) {
            if (len == kBufFrames) compact();
            int64_t room = kBufFrames - len;
            if (room == 0) return;
            int64_t want = std::min(upTo - end(), room);
            int64_t got = source(at(end()), want);
            if (got <= 0) {
                eof = true;
                return;
            }
            len += std::min(got, want);
        }
    }

    void restartResampler(double s) {
        src_reset(src);
        src_set_ratio(src, 1.0 / s);
        srcDone = false;
    }

    // Up to n frames at a constant speed; fewer only once the source is exhausted.
    int resample(float* dst, int n, double s, const Source& source) {
        int produced = 0;
        const double ratio = 1.0 / s;
        src_set_ratio(src, ratio);
        int stalls = 0;
        while (produced < n && !srcDone) {
            int want = n - produced;
            int64_t needIn = static_cast<int64_t>(std::ceil(want * s)) + kLookAhead;
            fill(fed + needIn, source);
            int64_t avail = end() - fed;
            int64_t offer = std::min(avail, needIn);
            SRC_DATA d{};
            d.data_in = at(fed);
            d.input_frames = static_cast<long>(offer);
            d.data_out = dst + 2 * produced;
            d.output_frames = want;
            d.src_ratio = ratio;
            d.end_of_input = (eof && offer == avail) ? 1 : 0;
            if (src_process(src, &d) != 0) {
                srcDone = true;
                break;
            }
            fed += d.input_frames_used;
            produced += static_cast<int>(d.output_frames_gen);
            time += static_cast<double>(d.output_frames_gen) * s;
            if (d.end_of_input && d.output_frames_gen < want) srcDone = true;
            if (d.input_frames_used == 0 && d.output_frames_gen == 0 && ++stalls > 2) break;
        }
        return produced;
    }

    // Direct-path frames [from, from + n) into dst; returns how many exist.
    int directFrames(float* dst, int64_t from, int n, const Source& source) {
        fill(from + n, source);
        int k = static_cast<int>(std::clamp<int64_t>(end() - from, 0, n));
        if (k > 0) std::memcpy(dst, at(from), sizeof(float) * 2 * k);
        return k;
    }

    void setGlide(double target) {
        if (target == glideTo) return;
        glideFrom = speed;
        glideTo = target;
        glidePos = 0;
    }

    // Produces up to n (<= kMaxBlock) frames; fewer only at the end.
    int step(float* out, int n, double target, const Source& source) {
        if (fresh) {
            fresh = false;
            if (target != 1.0) {
                // A new start: no history to prime with, so resample from the first frame.
                restartResampler(target);
                speed = glideFrom = glideTo = target;
                glidePos = kGlideFrames;
                fed = base;
                time = static_cast<double>(base);
                mode = Mode::Resample;
            }
        }
        int done = 0;
        while (done < n) {
            float* dst = out + 2 * done;
            int want = n - done;
            switch (mode) {
            case Mode::Direct: {
                if (target != 1.0) {
                    startFadeIn(source);
                    continue;
                }
                int64_t pos = static_cast<int64_t>(time);
                int k = directFrames(dst, pos, want, source);
                time = static_cast<double>(pos + k);
                fed = pos + k;
                done += k;
                if (k < want) return done;
                break;
            }
            case Mode::FadeIn:
            case Mode::FadeOut: {
                int m = std::min(want, kFadeFrames - fadePos);
                int64_t from = fadeOrigin + fadePos;
                int k = directFrames(direct.data(), from, m, source);
                int r = resample(scratch.data(), m, 1.0, source);
                int both = std::min(k, r);
                const float* incoming = mode == Mode::FadeIn ? scratch.data() : direct.data();
                const float* outgoing = mode == Mode::FadeIn ? direct.data() : scratch.data();
                for (int i = 0; i < both; ++i) {
                    float w = fadeWeight(fadePos + i);
                    dst[2 * i] = outgoing[2 * i] + w * (incoming[2 * i] - outgoing[2 * i]);
                    dst[2 * i + 1] = outgoing[2 * i + 1] + w * (incoming[2 * i + 1] - outgoing[2 * i + 1]);
                }
                fadePos += both;
                done += both;
                if (mode == Mode::FadeOut) {
                    // The direct path is the clock from here on.
                    time = static_cast<double>(fadeOrigin + fadePos);
                }
                if (both < m) {
                    mode = Mode::Direct;
                    time = static_cast<double>(fadeOrigin + fadePos);
                    return done;
                }
                if (fadePos == kFadeFrames) {
                    if (mode == Mode::FadeIn) {
                        mode = Mode::Resample;
                    } else {
                        mode = Mode::Direct;
                        time = static_cast<double>(fadeOrigin + fadePos);
                        fed = fadeOrigin + fadePos;
                    }
                }
                break;
            }
            case Mode::Resample: {
                setGlide(target);
                if (glidePos >= kGlideFrames && speed == 1.0 && target == 1.0) {
                    // Back at speed 1: hand over to the direct path at the nearest frame.
                    fadeOrigin = std::llround(time);
                    fadePos = 0;
                    mode = Mode::FadeOut;
                    continue;
                }
                int m = want;
                if (glidePos < kGlideFrames) {
                    glidePos = std::min(glidePos + kGlideStep, kGlideFrames);
                    double u = static_cast<double>(glidePos) / kGlideFrames;
                    double shape = u * u * (3.0 - 2.0 * u);
                    speed = glidePos == kGlideFrames ? glideTo : glideFrom + (glideTo - glideFrom) * shape;
                    m = std::min(want, kGlideStep);
                }
                int r = resample(dst, m, speed, source);
                done += r;
                if (r < m) return done;
                break;
            }
            }
        }
        return done;
    }

    // Primes the resampler with the frames just played so its first output is
    // the next direct frame, then crossfades at speed 1.
    void startFadeIn(const Source& source) {
        int64_t pos = static_cast<int64_t>(time);
        int h = static_cast<int>(std::min<int64_t>(kHistory, pos - base));
        restartResampler(1.0);
        speed = glideFrom = glideTo = 1.0;
        glidePos = kGlideFrames;
        fed = pos - h;
        time = static_cast<double>(pos - h);
        resample(scratch.data(), h, 1.0, source);
        time = static_cast<double>(pos);
        fadeOrigin = pos;
        fadePos = 0;
        mode = Mode::FadeIn;
    }

    void reset() {
        src_reset(src);
        base = len = fed = 0;
        time = 0.0;
        eof = srcDone = false;
        fresh = true;
        mode = Mode::Direct;
        fadePos = 0;
        speed = glideFrom = glideTo = 1.0;
        glidePos = kGlideFrames;
    }
};

// Fastest by default: see bench/dsp_bench.cpp for what Medium would cost.
PitchStage::PitchStage() : PitchStage(Quality::Fastest) {}
PitchStage::PitchStage(Quality quality)
    : impl_(std::make_unique<Impl>(quality == Quality::Medium ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_FASTEST)) {}
PitchStage::~PitchStage() = default;

void PitchStage::setAmount(float amount) { amount_.store(amount, std::memory_order_relaxed); }
float PitchStage::amount() const { return amount_.load(std::memory_order_relaxed); }

int64_t PitchStage::pull(float* out, int64_t frames, const Source& src) {
    double target = speedFor(amount_.load(std::memory_order_relaxed));
    int64_t done = 0;
    while (done < frames) {
        int chunk = static_cast<int>(std::min<int64_t>(frames - done, kMaxBlock));
        int got = impl_->step(out + 2 * done, chunk, target, src);
        done += got;
        if (got < chunk) break;
    }
    return done;
}

void PitchStage::reset() { impl_->reset(); }

int64_t PitchStage::heldSourceFrames() const {
    double held = static_cast<double>(impl_->end()) - impl_->time;
    return held > 0.0 ? static_cast<int64_t>(std::llround(held)) : 0;
}

}  // namespace engine
