#pragma once
// The chain after the mixer, one for the device and the offline sink alike:
// the master volume, the equalizer, the limiter, a cut's and a pause's ramps,
// and the way out (the display tap, 16 bit). Which frames a chunk holds and
// which ramps it has is decided by the sink's state machine (SinkState.h);
// this runs the chunk, on the thread that sounds it.
#include <cstdint>

#include "engine/Controls.h"
#include "engine/dsp/GraphicEq.h"
#include "engine/dsp/Limiter.h"

namespace engine {

// A pause's, a cut's and a resume's ramp: about 6 ms.
constexpr int kRampFrames = 256;

// Raised-cosine gain across a run of frames, from `from` to `to` (0 or 1),
// for pausing and resuming the output without a click.
void rampGain(float* stereo, int64_t frames, float from, float to);

// One chunk of the output as the sink's state machine made it.
struct ChunkPlan {
    enum class Ramp : uint8_t { None, Out, In };
    int frames = 0;  // the chunk's length
    // [0, cutRamp): the sound heard before a cut, ramping out ahead of the
    // equalizer so that it and the limiter see one smooth signal.
    int cutRamp = 0;
    // [0, processed) goes through the chain; the rest is silence, the chain holding still.
    int processed = 0;
    // Nothing is heard: the silence in [0, processed) only empties the
    // equalizer and limiter of the song they hold (the limiter's delay would
    // bring it back); none of it goes out.
    bool flush = false;
    // A pause's ramp (out) or a resume's (in), after the limiter.
    Ramp ramp = Ramp::None;
    int rampAt = 0, rampLen = 0;
    float volume = 1.0f;  // the master volume (linear) the chunk moves to
    bool endsPaused = false;

    // Frames that go out through the tap and the 16 bit; silence after them.
    int heard() const { return flush ? 0 : processed; }
};

class PostChain {
public:
    PostChain(GraphicEq& eq, Limiter& limiter, Tap& tap) : eq_(eq), limiter_(limiter), tap_(tap) {}

    // The sink's thread: the chunk's frames (plan.processed of them in
    // `stereo`, the rest zero) through the volume, the equalizer and limiter
    // and the ramps.
    void run(const ChunkPlan& plan, float* stereo);
    // The sink's thread: `frames` of silence through the equalizer and
    // limiter (what they hold comes out).
    void runSilence(float* stereo, int frames);
    // The sink's thread: frames as they are heard, to the display tap and to 16 bit.
    void emit(const float* stereo, int16_t* out, int frames);
    // While nothing runs: the equalizer and limiter let go of what they hold,
    // and the volume is where it is set when the sound comes.
    void reset();

private:
    // A change heard while sound goes on ramps over kRampFrames; after
    // silence (and before the first sound) the volume is where it is set, so
    // that the first song does not start from full level whatever the setting.
    void applyVolume(float* stereo, int frames, float target);
    void rampIn(float* stereo, const ChunkPlan& plan);

    GraphicEq& eq_;
    Limiter& limiter_;
    Tap& tap_;
    float gain_ = 1.0f;
    bool silentLast_ = true;  // the last chunk's mix was silence
    bool empty_ = true;       // nothing has gone through since the last reset
};

}  // namespace engine
