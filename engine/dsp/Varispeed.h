#pragma once
// Reads a stereo source at fractional times with a polyphase Kaiser-windowed
// sinc. The step (source frames per output frame) is the song's rate over the
// output's times the playback speed, so one pass does both the rate
// conversion and the varispeed. Above step 1 the cutoff comes down with the
// output's Nyquist, so nothing folds back; each 2 % of step has its own kernel
// bank, built the first time a source needs it. No state: the caller owns the
// source buffer and the read time.
#include <cstdint>

namespace engine {

class Varispeed {
public:
    // Up to a 768 kHz source at speed 1.2.
    static constexpr double kMaxStep = 21.0;
    // Source frames the kernel reads on either side of a read time t, at most:
    // from floor(t) - reach + 1 to floor(t) + reach.
    static constexpr int kMaxReach = 512;

    Varispeed();

    // Builds the kernel banks for steps minStep..maxStep that do not exist yet
    // (a few ms each, so never on the audio thread). Banks are shared by every
    // instance and kept for the life of the process. Any thread.
    static void prepare(double minStep, double maxStep);

    // Renders up to n frames (interleaved stereo) from `in`, whose frame 0 is
    // time 0. Frame k is read at time t_k with t_0 = *whole + *frac and
    // t_{k+1} = t_k + step + k * ramp, so a glide is exact per frame; the time
    // is kept as a whole frame and a fraction in [0, 1), so no rounding makes
    // the result depend on how a song is cut into renders.
    // Stops before the first frame read at or after `limit`; returns the frames
    // given and leaves *whole, *frac at the next read time. Any thread; no
    // allocation. A step whose bank was not prepared uses the nearest smaller one.
    int render(float* out, int n, const float* in, int64_t* whole, double* frac, double step, double ramp,
               double limit) const;

    // The kernel's reach at a step (what render reads either side).
    static int reach(double step);
    // Source frames a render of n frames at steps up to maxStep reads past
    // floor(start): the caller makes them readable (zeros past the end).
    static int64_t lookAhead(int n, double maxStep);

    struct Bank;  // one step band's kernel rows
};

}  // namespace engine
