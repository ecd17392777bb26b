// DSP stage speed in multiples of real time on one core: the varispeed at +5,
// -20 and +20 (and the direct path at 0), the equalizer with every band away
// from 0 dB, the limiter idle and limiting, and the three in a row; the 16-bit
// conversion both sinks use against a loop calling lrintf per sample (the
// scalar form the sinks had before).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/Pcm16.h"
#include "engine/dsp/GraphicEq.h"
#include "engine/dsp/Limiter.h"
#include "engine/dsp/PitchStage.h"

namespace {

constexpr int kRate = 44100;
// Counted in stereo frames: a block buffer holds 2 * 512 = 1,024 interleaved floats and lasts
// about 11.6 ms at 44,100 Hz.
constexpr int kBlock = 512;

// Ten seconds of noise plus a tone, played round and round as a song.
const std::vector<float>& song(float level) {
    static std::vector<float> loud, soft;
    std::vector<float>& s = level > 1.0f ? loud : soft;
    if (s.empty()) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-0.1f, 0.1f);
        // 882,000 floats, left and right interleaved. In ten seconds the 440 Hz tone makes 4,400
        // whole cycles, so going from the last frame back to the first puts no jump in it.
        s.resize(2 * 10 * kRate);
        for (size_t i = 0; i < s.size() / 2; ++i) {
            float tone = level * 0.4f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / kRate);
            s[2 * i] = tone + u(rng);
            s[2 * i + 1] = tone + u(rng);
        }
    }
    return s;
}

// Feeds a stage endlessly from a buffer it only refers to, so the buffer must outlive it; song()
// returns a static one.
struct LoopSource {
    const std::vector<float>& data;
    size_t pos = 0;
    int64_t operator()(float* out, int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) {
            out[2 * i] = data[pos];
            out[2 * i + 1] = data[pos + 1];
            // The equality test is enough because the size is even and pos moves by 2 from 0: at
            // 881,998 the next value is 882,000, which becomes 0.
            pos = pos + 2 == data.size() ? 0 : pos + 2;
        }
        return frames;
    }
};

// Hands over seconds of audio, and kIsRate divides them by the benchmark's measured time at the
// end: 441,000 frames done in 0.1 s give 10 / 0.1 = 100.
void report(benchmark::State& state, int64_t frames) {
    state.counters["x_realtime"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}

// Sixteen edges make fifteen bands that meet without gaps: band 4 runs from 260 to 470 at -12.
void setPlayerBands(engine::GraphicEq& eq) {
    const double edges[16] = {0, 32, 64, 130, 260, 470, 540, 630, 1200, 2500, 4000, 5400, 6300, 8300, 12000, 20000};
    const double gains[15] = {6, -3, 4, 9, -12, 2, -5, 7, 1.5, -8, 12, 3, -2, 5, -6};
    for (int i = 0; i < 15; ++i) eq.addBand(edges[i], edges[i + 1], gains[i]);
}

void pitchAt(benchmark::State& state, float amount, int sourceRate = kRate) {
    engine::PitchStage pitch;
    engine::PitchStage::prepare(sourceRate);
    pitch.reset(sourceRate);
    pitch.setAmount(amount);
    LoopSource loop{song(0.5f)};
    // Captures loop by reference, so its position carries on from one pull to the next and the
    // song advances instead of restarting each block.
    engine::PitchStage::Source src = [&](float* out, int64_t n) { return loop(out, n); };
    std::vector<float> out(2 * kBlock);
    int64_t frames = 0;
    for (auto _ : state) {
        // Counts the frames that came out, not those read from the source, so the result is output
        // time whatever the amount or source rate.
        frames += pitch.pull(out.data(), kBlock, src);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, frames);
}

void BM_PitchPlus5(benchmark::State& s) { pitchAt(s, 5.0f); }
void BM_PitchMinus20(benchmark::State& s) { pitchAt(s, -20.0f); }
void BM_PitchPlus20(benchmark::State& s) { pitchAt(s, 20.0f); }
void BM_PitchZeroDirect(benchmark::State& s) { pitchAt(s, 0.0f); }
// The song's rate converted in the same pass, at amount 0 and +20 (output real time).
void BM_RateFrom(benchmark::State& s) { pitchAt(s, static_cast<float>(s.range(1)), static_cast<int>(s.range(0))); }

void BM_EqAllBands(benchmark::State& state) {
    engine::GraphicEq eq;
    setPlayerBands(eq);
    std::vector<float> buf(song(0.5f).begin(), song(0.5f).begin() + 2 * kBlock);
    int64_t frames = 0;
    for (auto _ : state) {
        eq.process(buf.data(), kBlock);
        // Keep the level steady: the boosts would otherwise compound.
        std::copy(song(0.5f).begin(), song(0.5f).begin() + 2 * kBlock, buf.begin());
        frames += kBlock;
    }
    report(state, frames);
}

// The tone peaks at 0.4 * level and the noise adds up to 0.1: level 0.5 stays within 0.3, while
// level 4 reaches about 1.7. Each pass limits a fresh copy, as the stage works in place; that copy
// is part of the timed work.
void limiterOn(benchmark::State& state, float level) {
    engine::Limiter lim;
    const std::vector<float>& s = song(level);
    std::vector<float> buf(2 * kBlock);
    size_t pos = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        std::copy(s.begin() + pos, s.begin() + pos + 2 * kBlock, buf.begin());
        // Moves on only if another whole block fits after this one. From 880,640 the next would
        // end at 882,688, past 882,000, so reading restarts at 0 and the last 336 floats go
        // unused.
        pos = pos + 4 * kBlock <= s.size() ? pos + 2 * kBlock : 0;
        lim.process(buf.data(), kBlock);
        benchmark::DoNotOptimize(buf.data());
        frames += kBlock;
    }
    report(state, frames);
}

void BM_LimiterBelowFullScale(benchmark::State& s) { limiterOn(s, 0.5f); }
void BM_LimiterLimiting(benchmark::State& s) { limiterOn(s, 4.0f); }

void BM_PitchEqLimiterChain(benchmark::State& state) {
    engine::PitchStage pitch;
    pitch.setAmount(5.0f);
    engine::GraphicEq eq;
    setPlayerBands(eq);
    engine::Limiter lim;
    LoopSource loop{song(0.5f)};
    engine::PitchStage::Source src = [&](float* out, int64_t n) { return loop(out, n); };
    std::vector<float> buf(2 * kBlock);
    int64_t frames = 0;
    for (auto _ : state) {
        int64_t got = pitch.pull(buf.data(), kBlock, src);
        // Later stages get only the frames the pull returned, so nothing stale in buf is processed
        // or counted.
        eq.process(buf.data(), got);
        lim.process(buf.data(), got);
        benchmark::DoNotOptimize(buf.data());
        frames += got;
    }
    report(state, frames);
}

void pcm16(benchmark::State& state, bool wide) {
    const std::vector<float>& s = song(1.2f);  // past full scale now and then: the clamp works
    std::vector<int16_t> out(2 * kBlock);
    size_t pos = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Reads straight from the song, without a copy, since the result goes to a separate
        // buffer.
        const float* in = s.data() + pos;
        pos = pos + 4 * kBlock <= s.size() ? pos + 2 * kBlock : 0;
        if (wide) {
            // The length is in samples, both channels together, not frames.
            engine::toPcm16(in, out.data(), 2 * kBlock);
        } else {
            // Clamping comes before the narrowing because 1.0 scales to 32,768, one more than
            // int16_t holds; it becomes 32,767, while -1.0 fits exactly as -32,768.
            for (int i = 0; i < 2 * kBlock; ++i)
                out[i] = static_cast<int16_t>(std::lrintf(std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f)));
        }
        benchmark::DoNotOptimize(out.data());
        frames += kBlock;
    }
    report(state, frames);
}
void BM_Pcm16(benchmark::State& s) { pcm16(s, true); }
void BM_Pcm16PerSampleLrintf(benchmark::State& s) { pcm16(s, false); }

BENCHMARK(BM_PitchPlus5);
BENCHMARK(BM_PitchMinus20);
BENCHMARK(BM_PitchPlus20);
BENCHMARK(BM_PitchZeroDirect);
// Ten runs, each source rate with each amount; range(0) is the rate and range(1) the amount.
// 44,100 is left out because the fixed-amount runs above use it.
BENCHMARK(BM_RateFrom)->ArgsProduct({{8000, 22050, 48000, 96000, 192000}, {0, 20}});
BENCHMARK(BM_EqAllBands);
BENCHMARK(BM_LimiterBelowFullScale);
BENCHMARK(BM_LimiterLimiting);
BENCHMARK(BM_PitchEqLimiterChain);
BENCHMARK(BM_Pcm16);
BENCHMARK(BM_Pcm16PerSampleLrintf);

}  // namespace
