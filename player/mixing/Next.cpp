#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

namespace {

void next(Painel& p) {
    // No entry after the selection and the current song is the last one.
    if (p.PlayList.list(p.PlayList.listIndex() + 1).empty() && p.CurrentSong == p.PlayList.listCount()) return;
    // The current song is the last entry but the selection is earlier: there is
    // no next song either, and moving on would leave the list.
    if (p.CurrentSong >= p.PlayList.listCount()) return;
    // An automatic overlap is already starting the next song; a click now would
    // count it twice and put the selection past the song that plays.
    if (p.MixStarted) return;
    // The next song is arranged to start on its own as a deck frees.
    if (p.ChainedDeck >= 0) return;

    p.PlayList.setListIndex(p.CurrentSong - 1);
    p.NextBtn.setEnabled(false);
    p.NextBtn.setBackColor(0x00C0C0C0);
    p.UpList.setEnabled(false);
    p.DownList.setEnabled(false);
    // Until the tick has preloaded, the idle deck may hold the playing song
    // itself (a run-out loads the selected entry there) or a stale one.
    if (!p.NextLoaded) preloadNext(p);
    p.WaveMixer.setInputStopped(p.idleDeck(), false);
    if (p.CurrentSong < p.PlayList.listCount()) p.CurrentSong = static_cast<int16_t>(p.CurrentSong + 1);
    p.AudioFile[p.ActiveDeck]->endAfter(4000);
    p.PlayList.setListIndex(p.PlayList.listIndex() + 1);
    const SongInfo& shown = p.Songs[p.PlayList.listIndex() + 1];
    ShowSongName(p, shown.Path);
    p.LblTempTot.setCaption(durationText(shown.Length));
    // Until the outgoing deck has run out, the tick compares its position with
    // the new song's length: keep it from starting yet another song.
    p.MixStarted = true;
}

}  // namespace

// NextBtn: start the preloaded song at once.
void wireNext(Painel& p) {
    p.NextBtn.onClick = [&p] { next(p); };
}

}  // namespace player
