#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/StateColors.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
void play(Painel& p) {
    if (p.PlayList.list(0).empty()) return;
    // Without an output nothing would be heard: the player stays stopped.
    if (!OutputAvailable(p)) return;
    // From the cache the first song's analysis may be there at once.
    wantAnalyses(p, p.PlayList.text().empty() ? 1 : p.PlayList.listIndex() + 1);
    if (p.PlayList.text().empty()) {
        p.PlayList.setListIndex(0);
        p.AudioFile[0]->setFileName(p.Songs[1].Path);
        p.CurrentSong = 1;
        songLoaded(p, 0, 1);
        p.WaveMixer.setInputStopped(0, false);
        p.Slider1.setMaxValue(p.Songs[1].Length);
        ShowSongName(p, p.Songs[1].Path);
        p.LblTempTot.setCaption(durationText(p.Songs[1].Length));
    } else {
        for (int i = 0; i < 2; ++i)
            if (!p.WaveMixer.inputStopped(i)) p.WaveMixer.setInputStopped(i, true);
        // Halted decks report no run-out, so an overlap under way would never
        // end and the next transition would never start.
        p.MixStarted = false;
        int16_t n = static_cast<int16_t>(p.PlayList.listIndex() + 1);
        p.AudioFile[0]->setFileName(p.Songs[n].Path);
        p.CurrentSong = n;
        songLoaded(p, 0, n);
        p.WaveMixer.setInputStopped(0, false);
        p.Slider1.setMaxValue(p.Songs[n].Length);
        ShowSongName(p, p.Songs[n].Path);
        p.LblTempTot.setCaption(durationText(p.Songs[n].Length));
    }
    p.ActiveDeck = 0;
    p.NextLoaded = false;
    p.ChainedDeck = -1;
    p.MixTimer.setInterval(10);
    p.PLAY.setPicture(p.Icone[1]);
    p.STOPBtn.setPicture(p.Icone[4]);
}

void pause(Painel& p) {
    if (p.PAUSE.backColor() == kPauseOff) {
        p.WaveOut.pause();
        p.PAUSE.setBackColor(kPauseOn);
        p.PAUSE.setPicture(p.Icone[3]);
    } else {
        p.WaveOut.resume();
        p.PAUSE.setBackColor(kPauseOff);
        p.PAUSE.setPicture(p.Icone[2]);
    }
}
}  // namespace

void Stop(Painel& p) {
    p.MixTimer.setInterval(0);
    p.WaveMixer.setInputStopped(0, true);
    p.WaveMixer.setInputStopped(1, true);
    p.MixStarted = false;
    p.NextLoaded = false;
    p.ChainedDeck = -1;
    // A change-over halted here never reports its run-out, which is what
    // re-arms the buttons it disabled; a move's re-synchronisation still
    // waiting re-arms them itself.
    if (!p.NextBtn.enabled() && !p.ListTimer.enabled()) {
        p.NextBtn.setEnabled(true);
        p.NextBtn.setBackColor(0x00FF8080);
        p.UpList.setEnabled(true);
        p.DownList.setEnabled(true);
    }
    p.LblPosition.setCaption(zeroText());
    p.PLAY.setPicture(p.Icone[0]);
    p.STOPBtn.setPicture(p.Icone[5]);
    p.Slider1.setValue(0);
}

void wirePlayPauseStop(Painel& p) {
    p.PLAY.onClick = [&p] { play(p); };
    p.PAUSE.onClick = [&p] { pause(p); };
    p.STOPBtn.onClick = [&p] { Stop(p); };
}

}  // namespace player
