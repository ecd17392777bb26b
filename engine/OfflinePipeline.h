#pragma once
// How the offline engine spreads its work over two threads. The loop's thread
// runs decks -> pitch -> mixer as the clock moves; a worker takes the mixed
// blocks, in order, through the equalizer, limiter, 16-bit conversion, display
// tap and WAV file. Tests use this to render the same mix under different
// worker timings; everyone else calls Engine::createOffline.
#include <functional>
#include <memory>

#include "engine/Engine.h"

namespace engine {

struct OfflinePipeline {
    // Mixed blocks the worker may fall behind the mixer; 0 runs everything on
    // the loop's thread, as one pipeline stage after the other.
    int queueBlocks = 128;
    // Worker thread, before each block: lets a test slow the worker down.
    std::function<void()> beforeBlock;
};

std::unique_ptr<Engine> createOfflineEngine(kit::VirtualClock& clock, OfflineOptions options, OfflinePipeline pipeline);

}  // namespace engine
