#pragma once
// The real audio components behind the kit's interfaces, linked as the window
// is designed: deck i -> pitch i -> mixer input i -> ring buffer -> EQ ->
// limiter -> output -> display tap.
//
// Thread contract: the kit members are called on the player's thread; the
// engine renders on its own threads (device) or inside the virtual clock
// (offline) and posts notifications to the event loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Audio.h"
#include "kit/EventLoop.h"
#include "kit/VirtualClock.h"

namespace engine {

class Decoder;

struct OfflineOptions {
    std::string wavPath;   // 16-bit stereo 44,100 Hz WAV; empty writes no file
    bool capture = false;  // keep the output in memory (tests)
};

// Which output the device engine plays through. Auto: PulseAudio where a
// server answers (PipeWire's pipewire-pulse too), else SDL2; CORVANE_OUTPUT=pulse
// or sdl in the environment chooses one.
enum class OutputChoice { Auto, Pulse, Sdl };

class Engine : public kit::AudioChain {
public:
    // The sound device (SDL_AUDIODRIVER chooses SDL's driver).
    static std::unique_ptr<Engine> createDevice(kit::EventLoop& loop, OutputChoice choice = OutputChoice::Auto);
    // Offline: the output is rendered as the virtual clock advances, block by
    // block, aligned so that output frame n is heard at n / 44.1 ms.
    static std::unique_ptr<Engine> createOffline(kit::VirtualClock& clock, OfflineOptions options);

    // Offline: what has been output so far, interleaved 16-bit stereo.
    virtual const std::vector<int16_t>& captured() const = 0;
    // Offline: flushes what the limiter and equalizer still hold and finishes
    // the WAV file. False when the file could not be written.
    virtual bool finishOutput() = 0;
    // Frames the output has played (device) or written (offline).
    virtual int64_t framesOut() const = 0;
    // Device underruns since the output was opened.
    virtual int64_t underruns() const = 0;
    // Offline: why the WAV file could not be written, once it could not.
    virtual std::string outputError() const { return {}; }
    // Any thread: render blocks in which a playing deck was silent in mid-song
    // because its loader had not decoded far enough (never offline).
    virtual int64_t starvedBlocks() const = 0;

    // Player thread, tests: every decoder a deck opens passes through `wrap`
    // first (a decoder slowed on purpose).
    using DecoderWrap = std::function<std::unique_ptr<Decoder>(std::unique_ptr<Decoder>)>;
    virtual void wrapDecoders(DecoderWrap wrap) = 0;
};

}  // namespace engine
