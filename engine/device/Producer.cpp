#include "engine/device/Producer.h"

#include <algorithm>
#include <array>

#include "engine/ThreadPriority.h"

namespace engine {

namespace {
// Silence rendered after both decks halt before the producer rests: flushes
// the equalizer and limiter, so nothing of a song is left in them.
constexpr int kTailBlocks = 16;
constexpr auto kIdleWake = std::chrono::milliseconds(250);
// Silent this long, a device that cannot rest without waking (SDL) is closed
// until something plays.
constexpr auto kSuspendAfter = std::chrono::seconds(3);
}  // namespace

Producer::~Producer() { stop(); }

void Producer::start() {
    thread_ = std::thread([this] { run(); });
}

// The output starts once the ring holds the first callback's frames (a
// block short of the target: one more would pass it), at once with nothing
// to play, and after 200 ms of a loader that is behind.
void Producer::startOutput(bool resting) {
    Output* o = s_.startOutput.load();
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const bool filled = s_.frames.fill() + kBlockFrames > s_.targetFill.load();
    if (!o || !(filled || resting || s_.idle.load() || ns >= s_.startByNs.load())) return;
    // A stop that took the start back first wins.
    if (!s_.startOutput.compare_exchange_strong(o, nullptr)) return;
    s_.playing.store(true);
    o->run(true);
}

// The callback wakes the producer as its chunks end paused; a stop whose ramp
// is not taken within 250 ms (the output stalled) is told anyway.
std::chrono::steady_clock::duration Producer::watchStop(std::chrono::steady_clock::time_point now) {
    const uint64_t asked = s_.stopAsked.load();
    if (asked == 0 || asked == stopTold_) return std::chrono::hours(1);
    if (asked != stopSeen_) {
        stopSeen_ = asked;
        stopSince_ = now;
    }
    if (s_.pausedChunks.load() >= s_.stopChunks.load() || now - stopSince_ >= std::chrono::milliseconds(250)) {
        stopTold_ = asked;
        events_.stopped(asked);
        return std::chrono::hours(1);
    }
    return std::chrono::milliseconds(20);
}

void Producer::stop() {
    if (!thread_.joinable()) return;
    s_.quit.store(true);
    s_.wake.release();
    thread_.join();
}

// Producer thread: applies the player's commands and keeps the ring topped
// up. It sleeps about a device period between top-ups, and rests while
// nothing plays or the output is paused: woken by commands, and by an
// output that tells its changes (else every 250 ms to watch it). An output
// that can rest without waking (a corked stream) is held from then on (it
// corks once what it was given is heard; at rest, once the ring is out), and
// let go on resume or once the first frames of new sound are queued.
void Producer::run() {
    nameThread("producer");
    raiseAudioThreadPriority();
    std::array<float, kBlockFrames * 2> block{};
    auto lastWatch = std::chrono::steady_clock::now();
    int silentBlocks = 0;
    auto restSince = lastWatch;
    bool idleReported = false, held = false, heldPaused = false;
    int64_t leftBefore = -1;  // the ring's fill when last looked at, at rest
    uint64_t heldGeneration = 0;
    while (!s_.quit.load()) {
        s_.toppingUp.store(true);
        bool rest = !s_.rendering.load();
        // Resting, with the output paused or lost, the render head reaches
        // no frame: waiting commands apply now.
        core_.applyCommands(rest || silentBlocks >= kTailBlocks || outputHeld());
        bool waiting = false, sounded = false;
        if (!rest) {
            if (!core_.silent()) silentBlocks = 0;
            bool rendered = false;
            while (silentBlocks < kTailBlocks && s_.frames.fill() + kBlockFrames <= s_.targetFill.load() &&
                   s_.rendering.load(std::memory_order_relaxed)) {
                // A seek or load the loader is about to serve: with a period
                // still queued, or before the output takes any (the first
                // fill, which beginOutput waits for; a Play from rest, the
                // stream held), wait a moment rather than render a hole into
                // the song's first frames.
                const bool taking = s_.playing.load(std::memory_order_relaxed) && !held && !s_.idle.load();
                if ((!taking || s_.frames.fill() > s_.periodFrames.load() + kBlockFrames) && core_.waitingForLoader()) {
                    waiting = true;
                    break;
                }
                core_.render(block.data(), kBlockFrames);
                s_.frames.push(block.data(), kBlockFrames);
                rendered = true;
                silentBlocks = core_.silent() ? silentBlocks + 1 : 0;
                sounded = sounded || silentBlocks == 0;
            }
            // Out of rest only with the cushion full again.
            if (rendered) s_.idle.store(false);
            if (silentBlocks >= kTailBlocks) {
                if (!s_.idle.exchange(true)) restSince = std::chrono::steady_clock::now();
                rest = true;
                if (!idleReported && std::chrono::steady_clock::now() - restSince > kSuspendAfter) {
                    idleReported = true;
                    events_.idle(s_.liveGeneration.load());
                }
            } else {
                idleReported = false;
            }
        }
        if (s_.startOutput.load()) startOutput(rest);
        watchStop(std::chrono::steady_clock::now());
        s_.toppingUp.store(false);
        auto now = std::chrono::steady_clock::now();
        Output* o = s_.live.load();
        const bool tells = o && o->tellsChanges();
        if (tells ? s_.changed.exchange(false) : now - lastWatch > std::chrono::milliseconds(rest ? 200 : 50)) {
            lastWatch = now;
            watch(o);
        }
        // Paused, the ring is not taken from: nothing to top up until resume.
        const bool paused = s_.paused.load();
        auto untilDrained = std::chrono::steady_clock::duration::max();
        if (o && o->holdsAtRest()) {
            if (const uint64_t gen = s_.liveGeneration.load(); gen != heldGeneration) {
                heldGeneration = gen;  // a new opening starts running
                held = false;
            }
            // At rest, what is left in the ring (the tail) goes out first:
            // kept, it would come before the next sound. Paused, or left
            // where it was (nothing takes it), it stays.
            const int64_t left = paused || held ? 0 : s_.frames.fill();
            if ((rest || paused) && left > 0 && left != leftBefore) {
                leftBefore = left;
                untilDrained = std::chrono::microseconds(left * 1'000'000 / kRate) + std::chrono::milliseconds(5);
            } else if (rest || paused) {
                if (!held) o->rest(true);
                held = true;
                heldPaused = !rest;
            } else {
                leftBefore = -1;
                if (held && (sounded || heldPaused)) {
                    o->rest(false);
                    held = false;
                }
            }
        }
        if (rest || paused) {
            // Closed for idling, there is no device to watch either; commands
            // still waiting (the loader had no room) are taken in a moment. A
            // held stream wakes nobody.
            const auto wait = core_.commandsWaiting() ? std::chrono::milliseconds(1)
                              : tells
                                  ? std::min<std::chrono::steady_clock::duration>(untilDrained, std::chrono::hours(1))
                              : o ? kIdleWake
                                  : std::chrono::milliseconds(2000);
            if (s_.wake.try_acquire_for(std::min<std::chrono::steady_clock::duration>(wait, watchStop(now))))
                while (s_.wake.try_acquire()) {
                }
            continue;
        }
        // Until the device has taken about a period (it takes a period at a time, so an earlier
        // wake-up finds nothing to do), but no longer than what would be left should it take two
        // at once lasts, and at least as long as 20 ms; 1 ms while a loader catches up.
        const int64_t period = s_.periodFrames.load(), fill = s_.frames.fill();
        const int64_t spare = fill + kBlockFrames - s_.targetFill.load() + period;
        const int64_t longest = std::max<int64_t>(kRate / 50, std::min(period, fill - 2 * period));
        auto wait = std::chrono::microseconds(
            waiting ? 1000 : std::clamp<int64_t>(spare, kRate / 1000, longest) * 1000000 / kRate);
        if (s_.wake.try_acquire_for(wait))
            while (s_.wake.try_acquire()) {
            }
    }
}

// Producer thread: the output is paused (or lost, or frozen) and takes no
// frames from the ring, so a command waiting for a frame past it would
// wait until the output goes on.
bool Producer::outputHeld() const {
    if ((s_.paused.load() && s_.pausedChunks.load() > 0) || s_.lost.load()) return true;
    auto stamp = s_.clock.read();
    return stamp && stamp->ns > 0 && DeviceShared::stalled(stamp->ns, std::chrono::steady_clock::now());
}

// Producer thread: the output's state, told to the player's thread when it changes.
void Producer::watch(Output* o) {
    if (!o) return;
    const uint64_t gen = s_.liveGeneration.load();
    const Output::State state = o->state();
    if (gen == reportedGeneration_ && state == reportedState_) return;
    reportedGeneration_ = gen;
    reportedState_ = state;
    // While lost (or frozen) nothing reaches a frame: commands apply at once.
    s_.lost.store(DeviceShared::takesNothing(state));
    events_.changed(gen);
}

}  // namespace engine
