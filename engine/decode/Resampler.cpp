/*
 * Wraps one libsamplerate converter state, whose filter history carries over from one process()
 * call to the next, so a stream can be fed in pieces. create() checks the ratio and allocates the
 * state, the destructor frees it, and reset() clears the history before unrelated input.
 */
#include "engine/decode/Resampler.h"

#include <samplerate.h>

#include "engine/decode/Decoder.h"

namespace engine::decode {
namespace {
// Sinc medium (97 dB SNR, 90 % bandwidth) runs about six times faster than
// best (bench/decode_bench.cpp), and two decks may be resampling at once.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;
}  // namespace

std::unique_ptr<Resampler> Resampler::create(int fromRate) {
    // Output rate over input rate: 48,000 Hz gives 0.91875, 22,050 Hz gives 2.
    const double ratio = static_cast<double>(kRate) / fromRate;
    if (src_is_valid_ratio(ratio) == 0) return nullptr;
    int err = 0;
    SRC_STATE* state = src_new(kConverter, 2, &err);
    if (!state) return nullptr;
    return std::unique_ptr<Resampler>(new Resampler(state, ratio));
}

Resampler::~Resampler() { src_delete(static_cast<SRC_STATE*>(state_)); }

bool Resampler::process(const float* in, int64_t inFrames, float* out, int64_t outFrames, bool last, int64_t& used,
                        int64_t& generated) {
    SRC_DATA data{};
    data.data_in = in;
    data.data_out = out;
    data.input_frames = static_cast<long>(inFrames);
    data.output_frames = static_cast<long>(outFrames);
    data.end_of_input = last ? 1 : 0;
    data.src_ratio = ratio_;
    const bool ok = src_process(static_cast<SRC_STATE*>(state_), &data) == 0;
    // Fewer frames may be used than were offered, and the caller has to offer the rest again.
    // After an error both counts are 0.
    used = ok ? data.input_frames_used : 0;
    generated = ok ? data.output_frames_gen : 0;
    return ok;
}

void Resampler::reset() { src_reset(static_cast<SRC_STATE*>(state_)); }

}  // namespace engine::decode
