#include "player/mixing/Mixing.h"

#include <algorithm>

#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

void preloadNext(Painel& p) {
    int idle = p.idleDeck();
    // Slot 200 has no slot after it: nothing is loaded, the idle deck stays held.
    if (p.CurrentSong < 200) p.AudioFile[idle]->setFileName(p.Songs[p.CurrentSong + 1].Path);
    p.WaveMixer.setInputStopped(idle, true);
    p.NextLoaded = true;
}

int incomingDeck(const Painel& p) {
    return p.MixStarted && !p.WaveMixer.inputStopped(p.idleDeck()) ? p.idleDeck() : -1;
}

namespace {

// The held deck starts; the selection and the read-outs move to its song.
void startTransition(Painel& p) {
    p.WaveMixer.setInputStopped(p.idleDeck(), false);
    if (p.CurrentSong < p.PlayList.listCount()) p.CurrentSong = static_cast<int16_t>(p.CurrentSong + 1);
    p.PlayList.setListIndex(p.PlayList.listIndex() + 1);
    const SongInfo& shown = p.Songs[p.PlayList.listIndex() + 1];
    ShowSongName(p, shown.Path);
    p.LblTempTot.setCaption(durationText(shown.Length));
    p.MixStarted = true;
}

void mixTick(Painel& p) {
    // An edit in an overlap (adding, moving, the re-synchronisation) asks for a
    // fresh preload while the idle deck plays the new song: the song after it
    // waits until the outgoing deck has run out and the decks have swapped.
    if (!p.NextLoaded && incomingDeck(p) < 0) preloadNext(p);
    if (p.PlayList.listIndex() + 1 == p.PlayList.listCount()) return;

    const kit::AudioFile& deck = *p.AudioFile[p.ActiveDeck];
    int32_t position = deck.position();
    int32_t length = p.Songs[p.CurrentSong].Length;
    // A file cut or rewritten since it was listed ends before the table says;
    // its deck knows where about 1.5 s ahead, so the overlap still starts in
    // time instead of the next song after a gap.
    if (deck.fileName() == p.Songs[p.CurrentSong].Path) length = std::min(length, deck.length());
    int32_t threshold = length - static_cast<int32_t>(p.MixTime);
    if (!(position > threshold) || p.MixStarted) return;
    startTransition(p);
}

void inputFinished(Painel& p, int input) {
    int16_t i = static_cast<int16_t>(input);
    if (i < 0 || i > 1) return;
    // The playing song ended before the trigger came (cut short or replaced
    // after it was added): the next song starts now, as if the trigger had
    // fired, or the held deck would wait at its start for ever.
    if (i == p.ActiveDeck && !p.MixStarted && p.PlayList.listIndex() + 1 != p.PlayList.listCount()) {
        if (!p.NextLoaded) preloadNext(p);
        startTransition(p);
    }
    // The decks swap when the outgoing song has run out. A new song shorter
    // than the overlap can run out first: the old deck still plays and stays
    // active, and the finished deck takes the following song at once.
    if (i == p.ActiveDeck || p.WaveMixer.inputStopped(p.ActiveDeck))
        p.ActiveDeck = static_cast<int16_t>((p.ActiveDeck + 1) % 2);
    // With no row selected (a removal in the overlap, before the
    // re-synchronisation), the song that now plays is CurrentSong's.
    const int selectedSlot = p.PlayList.listIndex() >= 0 ? p.PlayList.listIndex() + 1 : p.CurrentSong;
    const SongInfo& selected = p.Songs[selectedSlot];
    p.AudioFile[i]->setFileName(selected.Path);
    p.Slider1.setMaxValue(selected.Length);
    p.MixStarted = false;
    p.NextLoaded = false;
    if (!p.NextBtn.enabled()) {
        p.NextBtn.setEnabled(true);
        p.NextBtn.setBackColor(0x00FF8080);
        p.UpList.setEnabled(true);
        p.DownList.setEnabled(true);
    }
    if (p.WaveMixer.inputStopped(1) && p.WaveMixer.inputStopped(0) &&
        p.PlayList.listIndex() + 1 == p.PlayList.listCount())
        Stop(p);
}

}  // namespace

// The auto-mix: MixTimer's tick and the mixer's input-finished notification.
void wireAutoMix(Painel& p) {
    p.MixTimer.onTick = [&p] { mixTick(p); };
    p.WaveMixer.onInputFinished = [&p](int input) { inputFinished(p, input); };
}

}  // namespace player
