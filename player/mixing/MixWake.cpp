#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"

namespace player {

namespace {
// The position read ahead of the sound by a few ms, a stall of the output
// only makes the trigger later: waking this much early keeps the tick that
// finds the trigger the same as when every tick looked.
constexpr int64_t kEarlyMs = 50;

bool paused(const Painel& p) { return p.PAUSE.backColor() == kPauseOn; }
}  // namespace

void scheduleMixTick(Painel& p) {
    if (p.MixTimer.interval() == 0) return;
    if (paused(p)) return p.MixTimer.deferTo(kit::EventLoop::kNever);
    // An overlap, a chain or a preload to make: each tick has its work.
    if (p.MixStarted || p.ChainedDeck >= 0 || !p.NextLoaded || incomingDeck(p) >= 0) return p.MixTimer.wake();
    // The last song: nothing to start until an edit adds one (with skip
    // silence its tail is ended on a tick).
    if (p.PlayList.listIndex() + 1 == p.PlayList.listCount())
        return p.Options.skipSilence ? p.MixTimer.wake() : p.MixTimer.deferTo(kit::EventLoop::kNever);
    const kit::AudioFile& deck = *p.AudioFile[p.ActiveDeck];
    const double ahead = triggerPosition(p) - deck.position();
    const double speed = 1.0 + p.Pitch[p.ActiveDeck]->amount() / 100.0;
    if (!(speed > 0.0) || ahead <= 0.0) return p.MixTimer.wake();
    const double wallMs = ahead / speed;
    p.MixTimer.deferTo(p.loop.nowMs() + static_cast<int64_t>(wallMs * 0.98) - kEarlyMs);
}

}  // namespace player
