#include <functional>
#include <memory>

#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
// How long the outgoing deck of a change-over cut short is given to ramp out
// (a block, about 6 ms, where the command lands) before the deck takes
// another song; a load on a deck still sounding would cut it hard.
constexpr int kCutOutMs = 50;

bool running(const Painel& p) { return p.MixTimer.interval() != 0; }

// No change-over (automatic or Next) running out and no move waiting for its
// re-synchronisation: the idle deck is free.
bool settled(const Painel& p) { return running(p) && p.NextBtn.enabled() && !p.MixStarted && !p.ListTimer.enabled(); }

// A change-over runs out: the outgoing song on the active deck, the new one
// (CurrentSong) on the idle deck, both sounding.
bool changingOver(const Painel& p) {
    return running(p) && p.MixStarted && !p.ListTimer.enabled() && !p.WaveMixer.inputStopped(p.ActiveDeck) &&
           !p.WaveMixer.inputStopped(p.idleDeck());
}

// Where the song shown is, in ms: during a change-over the incoming one's.
int32_t playedMs(const Painel& p) { return p.AudioFile[changingOver(p) ? p.idleDeck() : p.ActiveDeck]->position(); }

void disableSkips(Painel& p) {
    p.NextBtn.setEnabled(false);
    p.NextBtn.setBackColor(0x00C0C0C0);
    p.UpList.setEnabled(false);
    p.DownList.setEnabled(false);
}

void enableSkips(Painel& p) {
    p.NextBtn.setEnabled(true);
    p.NextBtn.setBackColor(0x00FF8080);
    p.UpList.setEnabled(true);
    p.DownList.setEnabled(true);
}

// The selection and the read-outs move to the song.
void showSong(Painel& p, int16_t song) {
    p.CurrentSong = song;
    p.PlayList.setListIndex(song - 1);
    const SongInfo& shown = p.Songs[song];
    ShowSongName(p, shown.Path);
    p.LblTempTot.setCaption(durationText(shown.Length));
}

// The idle deck takes the song and starts on the frame the playing one begins to fade.
void startOnIdle(Painel& p, int16_t song) {
    disableSkips(p);
    const int idle = p.idleDeck();
    p.AudioFile[idle]->setFileName(p.Songs[song].Path);
    songLoaded(p, idle, song);
    p.WaveMixer.setInputStopped(idle, false);
    // It plays now: the tick must not preload over it. The input-finished
    // notification of the outgoing deck swaps the decks and preloads again.
    p.NextLoaded = true;
    p.AudioFile[p.ActiveDeck]->endAfter(4000);
    if (p.CurrentSong != song || p.PlayList.listIndex() != song - 1) showSong(p, song);
    p.MixStarted = true;
}

// Ends a running change-over now: the outgoing deck ramps out (a halt, which
// reports no run-out) and the decks swap as when it runs out by itself. The
// new song plays on, alone, on the deck now active.
void cutOutgoing(Painel& p) {
    p.WaveMixer.setInputStopped(p.ActiveDeck, true);
    p.ActiveDeck = static_cast<int16_t>(p.idleDeck());
    p.Slider1.setMaxValue(p.Songs[p.CurrentSong].Length);
    // Nothing may load onto it before it has ramped out.
    p.NextLoaded = true;
}

// Runs `then` once the deck freed by cutOutgoing has ramped out.
void afterCutOut(Painel& p, std::function<void()> then) {
    auto timer = std::make_shared<kit::EventLoop::TimerId>();
    *timer = p.loop.startTimer(kCutOutMs, [&p, timer, then = std::move(then)] {
        p.loop.stopTimer(*timer);
        then();
    });
}
}  // namespace

bool changeOverTo(Painel& p, int16_t song) {
    if (song < 1 || song > p.PlayList.listCount()) return false;
    if (settled(p)) {
        startOnIdle(p, song);
        return true;
    }
    if (!changingOver(p)) return false;
    // Both decks sound: the outgoing one makes way, and once it has ramped
    // out it takes the song. Until then nothing else may start (MixStarted,
    // the buttons disabled) and the tick preloads nothing (NextLoaded).
    cutOutgoing(p);
    disableSkips(p);
    p.MixStarted = true;
    showSong(p, song);
    const int freed = p.idleDeck();
    afterCutOut(p, [&p, freed, song] {
        // Stopped, or the list shortened, meanwhile: nothing to start.
        if (!running(p) || p.idleDeck() != freed || !p.WaveMixer.inputStopped(freed) || song > p.PlayList.listCount()) {
            p.MixStarted = false;
            p.NextLoaded = false;
            enableSkips(p);
            return;
        }
        startOnIdle(p, song);
    });
    return true;
}

bool canGoPrevious(const Painel& p) {
    return (settled(p) || changingOver(p)) && (p.CurrentSong > 1 || playedMs(p) >= kPreviousRestartMs);
}

bool canGoNext(const Painel& p) { return settled(p) && p.CurrentSong < p.PlayList.listCount(); }

void previousSong(Painel& p) {
    if (!canGoPrevious(p)) return;
    if (playedMs(p) < kPreviousRestartMs) {
        changeOverTo(p, static_cast<int16_t>(p.CurrentSong - 1));
        return;
    }
    if (changingOver(p)) {
        // The new song is past its first seconds: the old one goes, and the
        // new one starts again alone.
        cutOutgoing(p);
        p.MixStarted = false;
        disableSkips(p);
        afterCutOut(p, [&p] {
            p.NextLoaded = false;
            enableSkips(p);
        });
    }
    // Back to its start through the position slider, as a seek of the user's.
    p.Slider1.userPress();
    p.Slider1.userDrag(0);
    p.Slider1.userRelease();
}

}  // namespace player
