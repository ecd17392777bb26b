#pragma once
// Safety limiter after the mix: a plain delay (bit-transparent) while the
// signal stays within full scale; above it, a look-ahead peak limiter, so the
// output never exceeds full scale and is never hard-clipped or wrapped.
#include <cstdint>
#include <memory>

namespace engine {

class Limiter {
public:
    explicit Limiter(int sampleRate = 44100);
    ~Limiter();
    // Audio thread: in place, interleaved stereo. No locks, no allocation.
    void process(float* stereo, int64_t frames);
    // The look-ahead delay in frames.
    int latencyFrames() const;
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
