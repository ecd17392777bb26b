#pragma once
// The device callback's side: chunks taken from the ring by the sink's state
// machine, run through the chain after the mixer, handed to the output.
#include <cstdint>
#include <vector>

#include "engine/Core.h"
#include "engine/PostChain.h"
#include "engine/SinkState.h"
#include "engine/device/DeviceShared.h"

namespace engine {

class DeviceSink final : private ChunkSource {
public:
    DeviceSink(DeviceShared& shared, PostChain& chain, const Core& core) : s_(shared), chain_(chain), core_(core) {}

    // Player thread, while the callback is out: chunks of at most `period`
    // frames; a cut under way is forgotten with what is queued; after a stop
    // that cut the sound off (fadeIn), the first frames played ramp in.
    void setPeriod(int period) {
        period_ = period;
        scratch_.assign(static_cast<size_t>(period) * 2, 0.0f);
    }
    void reset(bool fadeIn) { machine_.reset(s_.cutId.load(), fadeIn); }

    // Device callback only: no locks, no allocation, no I/O.
    void fill(int16_t* out, int frames);

private:
    void chunk(int16_t* out, int n);
    // The ring's frames, for the sink's state machine.
    int64_t take(float* stereo, int64_t frames) override;
    int64_t beforeCut(int64_t most) override;
    bool passCut() override;
    void still() override { s_.stamp(s_.frames.popped()); }
    void shortOf() override;

    DeviceShared& s_;
    PostChain& chain_;
    const Core& core_;
    int period_ = 1280;
    std::vector<float> scratch_;
    SinkMachine machine_;
};

}  // namespace engine
