#include <utility>

#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/Text.h"

namespace player {

namespace {

// CurrentSong follows the playing song's slot through an exchange, so that
// until the re-synchronisation the preload and the trigger still mean the
// song that plays (a stale number would preload the playing song itself and
// could start it again over itself).
void followPlayingSlot(Painel& p, int a, int b) {
    if (p.CurrentSong == a)
        p.CurrentSong = static_cast<int16_t>(b);
    else if (p.CurrentSong == b)
        p.CurrentSong = static_cast<int16_t>(a);
}

void moveUp(Painel& p) {
    p.NextBtn.setEnabled(false);
    if (p.ListTimer.enabled()) p.ListTimer.setEnabled(false);
    int S = p.PlayList.listIndex(), N = p.PlayList.listCount();
    if (S >= 1 && S < N) {
        std::string upper = p.ListAux2.list(S - 1);
        p.ListAux2.setList(S - 1, p.ListAux2.list(S));
        p.ListAux2.setList(S, upper);
        rebuildFromMirror(p);
        p.PlayList.setListIndex(S - 1);
        std::swap(p.Songs[S + 1], p.Songs[S]);
        followPlayingSlot(p, S + 1, S);
    }
    p.NextLoaded = false;
    p.ListTimer.setEnabled(true);
}

void moveDown(Painel& p) {
    p.ListTimer.setEnabled(false);
    p.NextBtn.setEnabled(false);
    int S = p.PlayList.listIndex(), N = p.PlayList.listCount();
    if (S >= 0 && S < N - 1) {
        std::string lower = p.ListAux2.list(S + 1);
        p.ListAux2.setList(S + 1, p.ListAux2.list(S));
        p.ListAux2.setList(S, lower);
        rebuildFromMirror(p);
        p.PlayList.setListIndex(S + 1);
        SongInfo below{trimSpaces(p.Songs[S + 2].Path), p.Songs[S + 2].Length};
        p.Songs[S + 2] = SongInfo{trimSpaces(p.Songs[S + 1].Path), p.Songs[S + 1].Length};
        p.Songs[S + 1] = below;
        followPlayingSlot(p, S + 1, S + 2);
    }
    p.NextLoaded = false;
    p.ListTimer.setEnabled(true);
}

// Brings the selection and CurrentSong back to the song that can be heard.
// In an overlap that is the incoming song: CurrentSong names it already, and
// matching the outgoing one would preload the incoming song again after it.
void resynchronise(Painel& p) {
    const int incoming = incomingDeck(p);
    int match = -1;
    for (int MatchIndex = 0; MatchIndex < p.PlayList.listCount() && match < 0; ++MatchIndex) {
        std::string path = EntryPath(p.PlayList.list(MatchIndex));
        for (int deck = 0; deck < 2 && match < 0; ++deck)
            if ((incoming < 0 || deck == incoming) && path == trimSpaces(p.AudioFile[deck]->fileName()) &&
                !p.WaveMixer.inputStopped(deck))
                match = MatchIndex;
    }
    auto enableControls = [&p] {
        for (kit::Control* c : std::initializer_list<kit::Control*>{&p.UpList, &p.DownList, &p.PlayList, &p.NextBtn})
            c->setEnabled(true);
    };
    if (match >= 0) {
        p.PlayList.setListIndex(match);
        p.CurrentSong = static_cast<int16_t>(match + 1);
        enableControls();
        p.NextLoaded = false;
    } else {
        // No audible row: the moves disabled these, and nothing else would
        // bring them back before the next transition.
        enableControls();
    }
    p.ListTimer.setEnabled(false);
}

}  // namespace

// UpList, DownList and the re-synchronisation tick of ListTimer.
void wireReordering(Painel& p) {
    p.UpList.onClick = [&p] { moveUp(p); };
    p.DownList.onClick = [&p] { moveDown(p); };
    p.ListTimer.onTick = [&p] { resynchronise(p); };
}

}  // namespace player
