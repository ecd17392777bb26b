// Playback through the real device path as a user hears it: the buffer
// switch, then Play at once, then songs one after another with a 2.5 s
// overlap for 60 s; optionally every decoder stalls 200 ms every 2 s of audio.
// Counts the engine's underruns and starved blocks; bench/device_underruns.sh
// records the sink and looks for silences.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/decode/Decoder.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two 12 s MP3s of steady tones, never silent.
struct PlaySongs {
    std::string dir = (std::filesystem::temp_directory_path() / "corvane-device-bench").string();
    std::string a = dir + "/a.mp3", b = dir + "/b.mp3";
    bool ok = false;
    PlaySongs() {
        std::filesystem::create_directories(dir);
        ok = make(dir + "/a.wav", a, 440.0) && make(dir + "/b.wav", b, 554.0);
    }
    ~PlaySongs() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    static bool make(const std::string& wav, const std::string& mp3, double hz) {
        auto tone = fixtures::tone(12 * 44100, 2, 44100, hz, 0.3f);
        if (!fixtures::writeWav(wav, tone, 2, 44100)) return false;
        return std::system(("lame --quiet -b 192 '" + wav + "' '" + mp3 + "'").c_str()) == 0;
    }
};

// Stalls 200 ms on every 43rd read: the loader reads 2,048 frames at a time,
// so that is every 2 s of audio.
class Stalling final : public engine::Decoder {
public:
    explicit Stalling(std::unique_ptr<engine::Decoder> d) : d_(std::move(d)) {}
    int rate() const override { return d_->rate(); }
    int64_t lengthFrames() const override { return d_->lengthFrames(); }
    int32_t durationMs() const override { return d_->durationMs(); }
    int64_t read(float* stereo, int64_t frames) override {
        if (++reads_ % 43 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return d_->read(stereo, frames);
    }
    bool seek(int64_t frame) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return d_->seek(frame);
    }
    int64_t position() const override { return d_->position(); }
    bool failed() const override { return d_->failed(); }

private:
    std::unique_ptr<engine::Decoder> d_;
    int reads_ = 0;
};

// Args: buffer bytes (5120 Buf1, 10240 Buf2), stalls (0/1), seconds.
void BM_DevicePlayback(benchmark::State& state) {
    const char* on = std::getenv("CORVANE_DEVICE_RUN");
    if (!on || std::string(on) != "1") {
        state.SkipWithError("set CORVANE_DEVICE_RUN=1 (see bench/device_underruns.sh)");
        return;
    }
    static const PlaySongs songs;
    if (!songs.ok) {
        state.SkipWithError("could not make the MP3s (is lame installed?)");
        return;
    }
    const int bytes = static_cast<int>(state.range(0));
    const bool stall = state.range(1) != 0;
    const auto seconds = std::chrono::seconds(state.range(2));
    for (auto _ : state) {
        kit::VirtualClock loop;  // only the loop the engine posts to
        auto eng = engine::Engine::createDevice(loop);
        if (stall)
            eng->wrapDecoders([](std::unique_ptr<engine::Decoder> d) -> std::unique_ptr<engine::Decoder> {
                return std::make_unique<Stalling>(std::move(d));
            });
        int finished[2] = {0, 0};
        eng->waveMixer().onInputFinished = [&](int i) { ++finished[i]; };
        // Start-up at Buf1, then the buffer switch, then Play at once.
        eng->waveOut().setBufferSize(5120);
        eng->waveOut().open();
        eng->waveOut().start();
        eng->waveOut().stop();
        eng->waveOut().close();
        eng->waveOut().setBufferSize(bytes);
        eng->waveOut().open();
        eng->waveOut().start();
        const int64_t underrunsAtPlay = eng->underruns();
        int active = 0, songsStarted = 1;
        eng->audioFile(0).setFileName(songs.a);
        eng->waveMixer().setInputStopped(0, false);
        eng->audioFile(1).setFileName(songs.b);
        eng->waveMixer().setInputStopped(1, true);
        bool nextStarted = false;
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < seconds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            loop.runPosted();
            kit::AudioFile& cur = eng->audioFile(active);
            const int idle = 1 - active;
            if (!nextStarted && cur.position() > cur.duration() - 2500) {
                eng->waveMixer().setInputStopped(idle, false);
                nextStarted = true;
                ++songsStarted;
            }
            if (nextStarted && eng->waveMixer().inputStopped(active)) {
                // The old song ran out: the decks swap and the next one waits.
                eng->audioFile(active).setFileName(active ? songs.b : songs.a);
                eng->waveMixer().setInputStopped(active, true);
                active = idle;
                nextStarted = false;
            }
        }
        state.counters["underruns"] = static_cast<double>(eng->underruns());
        state.counters["underruns_before_play"] = static_cast<double>(underrunsAtPlay);
        state.counters["starved_blocks"] = static_cast<double>(eng->starvedBlocks());
        state.counters["songs"] = songsStarted;
        state.counters["seconds_out"] = static_cast<double>(eng->framesOut()) / 44100;
        eng->waveOut().stop();
        eng->waveOut().close();
    }
}

BENCHMARK(BM_DevicePlayback)
    ->ArgNames({"bytes", "stall", "s"})
    ->Args({5120, 1, 60})
    ->Args({10240, 1, 60})
    ->Args({5120, 0, 60})
    ->Args({10240, 0, 60})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
