#pragma once
// How the device engine reaches the sound device: one backend per sound
// system, each owning its device's (or stream's) life and nothing else. The
// engine's sink gives the sound; a backend asks for it on its own thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// What a backend calls back into. Both run on the backend's own thread.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Device callback: the next `frames` stereo 16-bit frames. No locks, no allocation, no I/O.
    virtual void feed(int16_t* out, int frames) = 0;
    // The backend's state() changed (lost, back). Lock-free: wakes the producer.
    virtual void outputChanged() = 0;
    // After a feed, where the server tells its timing: the frames from the
    // end of what was fed to the one being heard now. Lock-free.
    virtual void heardBehind(int64_t frames) = 0;
};

class Output {
public:
    enum class State {
        Closed,
        Opening,  // connecting to the sound server, or waiting for it to answer
        Ready,    // sound flows when running
        Lost,     // was ready; the server went away and is looked for again
        Frozen,   // ready, but the server has not answered for a while
        Failed,   // could not be opened: error() says why
    };

    virtual ~Output() = default;
    virtual const char* name() const = 0;

    // Player thread. Opens for a device that holds `frames` (two of the
    // output's buffers), not running. Never waits for a server that does not
    // answer: false only when it is known not to work (error() says why);
    // true while it may still come (Opening).
    virtual bool open(int frames) = 0;
    // Player thread: stops, and gives the device up (the PulseAudio stream
    // stays, corked, until the backend is destroyed).
    virtual void close() = 0;
    // Player thread: the callback starts feeding, or stops; run(false)
    // returns once no callback is under way and none will feed until
    // run(true) (the backend plays silence meanwhile, or nothing).
    virtual void run(bool on) = 0;
    // Frames a callback asks for at a time, about (valid once open).
    virtual int period() const = 0;
    // The frames between the one fed last and the one being heard: the
    // server's figure once it has told one, else the buffers' model.
    virtual int64_t latencyFrames() const = 0;

    // Whether rest() holds the device without wake-ups (a corked stream); if
    // not, the engine closes it after a while at rest.
    virtual bool holdsAtRest() const = 0;
    // Producer thread, lock-free: nothing is to be heard after what the sink
    // gives now (true: a stream corks once the sound it was given has been
    // heard), or something plays again (false); the sink has its first
    // frames queued by then.
    virtual void rest(bool on) = 0;
    // Whether state changes are told through outputChanged (else polled).
    virtual bool tellsChanges() const = 0;

    // Any thread (the producer polls it where tellsChanges is false).
    virtual State state() const = 0;
    // Player thread: why the output failed or was lost.
    virtual std::string error() const = 0;
};

// PulseAudio's client library (also PipeWire through pipewire-pulse): one
// stream for the backend's life, corked at rest.
std::unique_ptr<Output> makePulseOutput(OutputSink& sink);
// SDL2 (SDL_AUDIODRIVER chooses the driver): for machines without a server.
std::unique_ptr<Output> makeSdlOutput(OutputSink& sink);

}  // namespace engine
