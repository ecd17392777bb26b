#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
// Between Play and Stop, with no change-over (automatic or Next) running out
// and no move waiting for its re-synchronisation: both decks are free for one.
bool settled(const Painel& p) { return p.MixTimer.interval() != 0 && p.NextBtn.enabled() && !p.MixStarted; }

int32_t playedMs(const Painel& p) { return p.AudioFile[p.ActiveDeck]->position(); }
}  // namespace

bool changeOverTo(Painel& p, int16_t song) {
    if (!settled(p) || song < 1 || song > p.PlayList.listCount()) return false;
    p.NextBtn.setEnabled(false);
    p.NextBtn.setBackColor(0x00C0C0C0);
    p.UpList.setEnabled(false);
    p.DownList.setEnabled(false);
    // The idle deck holds the preloaded next song (or nothing yet): it takes
    // this one instead and starts on the frame the playing one begins to fade.
    const int idle = p.idleDeck();
    p.AudioFile[idle]->setFileName(p.Songs[song].Path);
    p.WaveMixer.setInputStopped(idle, false);
    // It plays now: the tick must not preload over it. The input-finished
    // notification of the outgoing deck swaps the decks and preloads again.
    p.NextLoaded = true;
    p.CurrentSong = song;
    p.AudioFile[p.ActiveDeck]->endAfter(4000);
    p.PlayList.setListIndex(song - 1);
    const SongInfo& shown = p.Songs[song];
    ShowSongName(p, shown.Path);
    p.LblTempTot.setCaption(durationText(shown.Length));
    p.MixStarted = true;
    return true;
}

bool canGoPrevious(const Painel& p) { return settled(p) && (p.CurrentSong > 1 || playedMs(p) >= kPreviousRestartMs); }

bool canGoNext(const Painel& p) { return settled(p) && p.CurrentSong < p.PlayList.listCount(); }

void previousSong(Painel& p) {
    if (!canGoPrevious(p)) return;
    if (playedMs(p) < kPreviousRestartMs) {
        changeOverTo(p, static_cast<int16_t>(p.CurrentSong - 1));
        return;
    }
    // Back to its start through the position slider, as a seek of the user's.
    p.Slider1.userPress();
    p.Slider1.userDrag(0);
    p.Slider1.userRelease();
}

}  // namespace player
