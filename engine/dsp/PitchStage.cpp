#include "engine/dsp/PitchStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/dsp/Varispeed.h"

namespace engine {

namespace {

constexpr int kMaxBlock = 4096;                     // output frames per internal step
constexpr int kHistory = Varispeed::kMaxReach + 8;  // source frames kept behind the play point, for the kernel
constexpr int kPad = Varispeed::kMaxReach + 1;  // silence the kernel reads before the first frame and after the last
constexpr int kFadeFrames = 256;                // ~5.8 ms crossfade between the direct and the resampled path
constexpr int kGlideFrames = 1323;              // 30 ms speed glide
constexpr int kGlideStep = 32;                  // the glide is linear per frame between smoothstep knots this far apart
constexpr int kBufFrames = 32768;               // history + one block ahead at the top step, with room
// Source frames one resampled block may read ahead: what the buffer holds beyond
// the history and the kernel's reach.
constexpr double kAheadFrames = kBufFrames - kHistory - Varispeed::kMaxReach - 8;

enum class Mode { Direct, FadeIn, Resample, FadeOut };

double speedFor(float amount) {
    float a = std::isfinite(amount) ? std::clamp(amount, -20.0f, 20.0f) : 0.0f;
    return 1.0 + static_cast<double>(a) / 100.0;
}

// Source frames per output frame at the slowest and the fastest speed.
double rateRatio(int sourceRate) {
    return static_cast<double>(std::clamp(sourceRate, PitchStage::kMinRate, PitchStage::kMaxRate)) /
           PitchStage::kOutputRate;
}

// Raised-cosine weight of the incoming path, summing to 1 with the outgoing one
// (both paths carry the same signal, so amplitude stays constant).
float fadeWeight(int i) { return static_cast<float>(0.5 - 0.5 * std::cos(M_PI * (i + 0.5) / kFadeFrames)); }

}  // namespace

struct PitchStage::Impl {
    Varispeed varispeed;
    // Source frames [base, base + len) pulled and not yet dropped; frames
    // before 0 are silence, and so are kPad frames after the end once known.
    std::vector<float> buf;
    int64_t base = 0;
    int64_t len = 0;
    bool eof = false;   // the source has run out
    bool fresh = true;  // nothing given since construction or reset
    Mode mode = Mode::Direct;
    // Source time of the next output frame: the song position of what has been given.
    int64_t pos = 0;
    double frac = 0.0;
    double readOffset = 0.0;  // while fading out: the resampler's read time minus pos
    int fadePos = 0;
    int64_t fadeOrigin = 0;  // direct-path source frame where the current fade began
    double ratio = 1.0;      // source rate over the output rate
    double speed = 1.0;      // the step: source frames per output frame (ratio times the playback speed)
    double glideFrom = 1.0;
    double glideTo = 1.0;
    int glidePos = kGlideFrames;
    std::vector<float> scratch;
    std::vector<float> direct;

    Impl() : buf(2 * (kBufFrames + kPad)), scratch(2 * kMaxBlock), direct(2 * kFadeFrames) { reset(kOutputRate); }

    int64_t end() const { return base + len; }
    float* at(int64_t frame) { return buf.data() + 2 * (frame - base); }

    void compact() {
        int64_t keep = std::clamp<int64_t>(pos - 2 - kHistory, base, end());
        if (keep == base) return;
        int64_t drop = keep - base;
        int64_t move = len - drop + (eof ? kPad : 0);
        std::memmove(buf.data(), buf.data() + 2 * drop, sizeof(float) * 2 * move);
        base = keep;
        len -= drop;
    }

    // Pulls source frames until `upTo` is held (or the source ends).
    void fill(int64_t upTo, const Source& source) {
        while (!eof && end() < upTo) {
            if (len == kBufFrames) compact();
            int64_t room = kBufFrames - len;
            if (room == 0) return;
            int64_t want = std::min(upTo - end(), room);
            int64_t got = source(at(end()), want);
            if (got <= 0) {
                eof = true;
                std::fill(at(end()), at(end() + kPad), 0.0f);
                return;
            }
            len += std::min(got, want);
        }
    }

    // Up to n frames read from source time whole + f, the speed moving by ramp
    // per frame; fewer only once the source is exhausted. Advances whole + f.
    int resample(float* dst, int n, int64_t& whole, double& f, double s, double ramp, const Source& source) {
        fill(whole + Varispeed::lookAhead(n, std::max(s, s + n * ramp)), source);
        int64_t w = whole - base;
        double limit = eof ? static_cast<double>(len) : std::numeric_limits<double>::infinity();
        int r = varispeed.render(dst, n, at(base), &w, &f, s, ramp, limit);
        whole = base + w;
        return r;
    }

    // Direct-path frames [from, from + n) into dst; returns how many exist.
    int directFrames(float* dst, int64_t from, int n, const Source& source) {
        fill(from + n, source);
        int k = static_cast<int>(std::clamp<int64_t>(end() - from, 0, n));
        if (k > 0) std::memcpy(dst, at(from), sizeof(float) * 2 * k);
        return k;
    }

    double glideAt(int g) const {
        if (g >= kGlideFrames) return glideTo;
        double u = static_cast<double>(g) / kGlideFrames;
        return glideFrom + (glideTo - glideFrom) * (u * u * (3.0 - 2.0 * u));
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
                // A new start: resample from the first frame, silence before it.
                speed = glideFrom = glideTo = target;
                glidePos = kGlideFrames;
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
                        // The kernel reads the frames just played, so the resampled path starts at once.
                        fadeOrigin = pos;
                        fadePos = 0;
                        readOffset = 0.0;
                        mode = Mode::FadeIn;
                        continue;
                    }
                    int k = directFrames(dst, pos, want, source);
                    pos += k;
                    done += k;
                    if (k < want) return done;
                    break;
                }
                case Mode::FadeIn:
                case Mode::FadeOut: {
                    int m = std::min(want, kFadeFrames - fadePos);
                    int64_t from = fadeOrigin + fadePos;
                    int k = directFrames(direct.data(), from, m, source);
                    double lead = std::floor(readOffset);
                    int64_t whole = from + static_cast<int64_t>(lead);
                    double f = readOffset - lead;
                    int r = resample(scratch.data(), m, whole, f, 1.0, 0.0, source);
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
                    // The direct path is the clock while fading.
                    pos = fadeOrigin + fadePos;
                    frac = 0.0;
                    if (both < m) {
                        mode = Mode::Direct;
                        return done;
                    }
                    if (fadePos == kFadeFrames) {
                        if (mode == Mode::FadeIn) {
                            mode = Mode::Resample;
                            speed = glideFrom = glideTo = 1.0;
                            glidePos = kGlideFrames;
                        } else {
                            mode = Mode::Direct;
                        }
                    }
                    break;
                }
                case Mode::Resample: {
                    setGlide(target);
                    if (glidePos >= kGlideFrames && speed == 1.0 && target == 1.0) {
                        // Back at speed 1: hand over to the direct path at the nearest
                        // frame; the resampler reads on from where it was.
                        fadeOrigin = frac < 0.5 ? pos : pos + 1;
                        readOffset = static_cast<double>(pos - fadeOrigin) + frac;
                        pos = fadeOrigin;
                        frac = 0.0;
                        fadePos = 0;
                        mode = Mode::FadeOut;
                        continue;
                    }
                    // No more than the buffer can hold ahead at the fastest step of the block.
                    const double top = std::max(speed, glidePos < kGlideFrames ? glideTo : speed);
                    int m = std::min(want, std::max(1, static_cast<int>(kAheadFrames / top)));
                    double ramp = 0.0;
                    const double from = speed;
                    if (glidePos < kGlideFrames) {
                        m = std::min({m, kGlideStep, kGlideFrames - glidePos});
                        ramp = (glideAt(glidePos + m) - from) / m;
                    }
                    int r = resample(dst, m, pos, frac, from, ramp, source);
                    if (glidePos < kGlideFrames) {
                        glidePos += m;
                        speed = glideAt(glidePos);
                    }
                    done += r;
                    if (r < m) return done;
                    break;
                }
            }
        }
        return done;
    }

    void reset(int sourceRate) {
        ratio = rateRatio(sourceRate);
        base = -kPad;
        len = kPad;
        std::fill(buf.begin(), buf.begin() + 2 * kPad, 0.0f);
        pos = 0;
        frac = 0.0;
        readOffset = 0.0;
        eof = false;
        fresh = true;
        mode = Mode::Direct;
        fadePos = 0;
        fadeOrigin = 0;
        speed = glideFrom = glideTo = 1.0;
        glidePos = kGlideFrames;
    }
};

void PitchStage::prepare(int sourceRate) {
    const double r = rateRatio(sourceRate);
    Varispeed::prepare(r * speedFor(-20.0f), r * speedFor(20.0f));
}

PitchStage::PitchStage() : impl_(std::make_unique<Impl>()) {}
PitchStage::~PitchStage() = default;

void PitchStage::setAmount(float amount) { amount_.store(amount, std::memory_order_relaxed); }
float PitchStage::amount() const { return amount_.load(std::memory_order_relaxed); }

double PitchStage::sourceStep(int sourceRate, float amount) { return rateRatio(sourceRate) * speedFor(amount); }

int64_t PitchStage::pull(float* out, int64_t frames, const Source& src) {
    double target = impl_->ratio * speedFor(amount_.load(std::memory_order_relaxed));
    int64_t done = 0;
    while (done < frames) {
        int chunk = static_cast<int>(std::min<int64_t>(frames - done, kMaxBlock));
        int got = impl_->step(out + 2 * done, chunk, target, src);
        done += got;
        if (got < chunk) break;
    }
    return done;
}

void PitchStage::reset() { impl_->reset(sourceRate_); }

void PitchStage::reset(int sourceRate) {
    sourceRate_ = sourceRate;
    impl_->reset(sourceRate);
}

int64_t PitchStage::heldSourceFrames() const {
    double held = static_cast<double>(impl_->end() - impl_->pos) - impl_->frac;
    return held > 0.0 ? static_cast<int64_t>(std::llround(held)) : 0;
}

}  // namespace engine
