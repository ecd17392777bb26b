#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"

namespace player {

namespace {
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
    // Playing towards a transition: every tick looks. A tick deferred to the
    // predicted trigger came 40-1040 ms late in the live window (the
    // prediction reads a position the device engine keeps ahead of the sound).
    p.MixTimer.wake();
}

}  // namespace player
