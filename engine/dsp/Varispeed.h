#pragma once
// Reads a stereo source at fractional times with a polyphase Kaiser-windowed
// sinc, for playback speeds 0.8..1.2. Above speed 1 the cutoff comes down with
// the output's Nyquist, so nothing folds back; each 2 % of speed has its own
// kernel bank. No state: the caller owns the source buffer and the read time.
#include <cstdint>

namespace engine {

class Varispeed {
public:
    static constexpr double kMinSpeed = 0.8;
    static constexpr double kMaxSpeed = 1.2;
    // Source frames the kernel reads on either side of a read time t: from
    // floor(t) - kReach + 1 to floor(t) + kReach.
    static constexpr int kReach = 32;

    // Builds the shared kernel banks on first use (a few ms, so not on the audio thread).
    Varispeed();

    // Renders up to n frames (interleaved stereo) from `in`, whose frame 0 is
    // time 0. Frame k is read at time t_k with t_0 = *time and
    // t_{k+1} = t_k + speed + k * ramp, so a speed glide is exact per frame.
    // Stops before the first frame read at or after `limit`; returns the frames
    // given and leaves *time at the next read time. Any thread; no allocation.
    int render(float* out, int n, const float* in, double* time, double speed, double ramp, double limit) const;

    // Source frames a render of n frames at speeds up to maxSpeed reads past
    // floor(start): the caller makes them readable (zeros past the end).
    static int64_t lookAhead(int n, double maxSpeed);

    struct Bank;  // one speed band's kernel rows

private:
    const Bank* banks_;
};

}  // namespace engine
