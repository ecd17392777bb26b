#include "player/mixing/Mixing.h"

#include <algorithm>

#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

void preloadNext(Painel& p) {
    int idle = p.idleDeck();
    // Slot 200 has no slot after it: nothing is loaded, the idle deck stays held.
    if (p.CurrentSong < 200) {
        p.AudioFile[idle]->setFileName(p.Songs[p.CurrentSong + 1].Path);
        songLoaded(p, idle, p.CurrentSong + 1);
    }
    p.WaveMixer.setInputStopped(idle, true);
    wantAnalyses(p);
    p.NextLoaded = true;
}

int incomingDeck(const Painel& p) {
    return p.MixStarted && !p.WaveMixer.inputStopped(p.idleDeck()) ? p.idleDeck() : -1;
}

namespace {

// CurrentSong, the selection and the read-outs move to the song that starts.
void moveToNextSong(Painel& p) {
    if (p.CurrentSong < p.PlayList.listCount()) p.CurrentSong = static_cast<int16_t>(p.CurrentSong + 1);
    p.PlayList.setListIndex(p.PlayList.listIndex() + 1);
    const SongInfo& shown = p.Songs[p.PlayList.listIndex() + 1];
    ShowSongName(p, shown.Path);
    p.LblTempTot.setCaption(durationText(shown.Length));
}

// The held deck starts; the selection and the read-outs move to its song.
void startTransition(Painel& p) {
    p.WaveMixer.setInputStopped(p.idleDeck(), false);
    moveToNextSong(p);
    p.MixStarted = true;
}

// The song after the incoming one, or empty when there is none to start.
std::string songAfterIncoming(const Painel& p) {
    if (p.PlayList.listIndex() + 1 == p.PlayList.listCount() || p.CurrentSong >= 200) return {};
    return p.Songs[p.CurrentSong + 1].Path;
}

// Milliseconds of output before the deck's song runs out.
double remainingMs(const Painel& p, int deck) {
    const kit::AudioFile& f = *p.AudioFile[deck];
    return (f.length() - f.position()) / (1.0 + p.Pitch[deck]->amount() / 100.0);
}

void dropChain(Painel& p) {
    p.AudioFile[p.ChainedDeck]->setNextFileName("", 0);
    p.ChainedDeck = -1;
    p.ChainedPath.clear();
}

// An incoming song as short as the mix time is within the mix time of its own
// end before the outgoing one has run out: the song after it is due as soon
// as a deck frees. Loaded when a deck frees, it would start a tick, the
// notification and a command's distance later, after a gap; so it is chained
// now behind the deck that frees first and starts on its frame.
void chainAhead(Painel& p, int incoming) {
    if (p.ChainedDeck >= 0) {
        // An edit (a removal too, which leaves NextLoaded alone) may have put
        // another song after the incoming one, or none.
        p.NextLoaded = true;
        const std::string next = songAfterIncoming(p);
        if (next == p.ChainedPath) return;
        const int deck = p.ChainedDeck;
        dropChain(p);
        if (!next.empty() && p.AudioFile[deck]->setNextFileName(next, songStartMs(p, p.CurrentSong + 1))) {
            p.ChainedDeck = static_cast<int16_t>(deck);
            p.ChainedPath = next;
        }
        return;
    }
    const std::string next = songAfterIncoming(p);
    if (next.empty()) return;
    const double in = remainingMs(p, incoming), out = remainingMs(p, p.ActiveDeck);
    if (!(in - p.MixTime < out)) return;
    const int first = in < out ? incoming : p.ActiveDeck;
    // With skip silence it starts at its first sound, as a preloaded song does.
    if (!p.AudioFile[first]->setNextFileName(next, songStartMs(p, p.CurrentSong + 1))) return;
    p.ChainedDeck = static_cast<int16_t>(first);
    p.ChainedPath = next;
    p.NextLoaded = true;
}

// The chained song has started on deck i, on the frame its song ran out: as
// the trigger would have started it there.
void chainedStarted(Painel& p, int i) {
    const int other = (i + 1) % 2;
    const bool overlap = !p.WaveMixer.inputStopped(other);
    if (overlap) {
        // The song that plays on beside it is the active one now.
        const int slot = p.PlayList.listIndex() >= 0 ? p.PlayList.listIndex() + 1 : p.CurrentSong;
        p.Slider1.setMaxValue(p.Songs[slot].Length);
    }
    p.ActiveDeck = static_cast<int16_t>(overlap ? other : i);
    moveToNextSong(p);
    // It started from its first frame with the gain of the song before; its own glides in.
    levelDeck(p, i, p.CurrentSong);
    if (!overlap) p.Slider1.setMaxValue(p.Songs[p.CurrentSong].Length);
    p.MixStarted = overlap;
    p.NextLoaded = overlap;
    if (!p.NextBtn.enabled()) {
        p.NextBtn.setEnabled(true);
        p.NextBtn.setBackColor(0x00FF8080);
        p.UpList.setEnabled(true);
        p.DownList.setEnabled(true);
    }
}

void mixTick(Painel& p) {
    // An edit in an overlap (adding, moving, the re-synchronisation) asks for a
    // fresh preload while the idle deck plays the new song: the song after it
    // waits until the outgoing deck has run out and the decks have swapped.
    // A halt of the chained deck (Previous cutting the outgoing song short) dropped its chain.
    if (p.ChainedDeck >= 0 && p.WaveMixer.inputStopped(p.ChainedDeck)) {
        p.ChainedDeck = -1;
        p.ChainedPath.clear();
    }
    if (!p.NextLoaded && incomingDeck(p) < 0 && p.ChainedDeck < 0) preloadNext(p);
    endSilentTail(p);
    if (p.ChainedDeck >= 0 || (p.MixStarted && incomingDeck(p) >= 0)) {
        // The next start is arranged, or comes after the overlap under way.
        if (incomingDeck(p) >= 0 || p.ChainedDeck >= 0) chainAhead(p, incomingDeck(p));
        return;
    }
    if (p.PlayList.listIndex() + 1 == p.PlayList.listCount()) return;
    if (!(p.AudioFile[p.ActiveDeck]->position() > triggerPosition(p)) || p.MixStarted) return;
    startTransition(p);
}

void inputFinished(Painel& p, int input) {
    int16_t i = static_cast<int16_t>(input);
    if (i < 0 || i > 1) return;
    if (i == p.ChainedDeck) {
        p.ChainedDeck = -1;
        p.ChainedPath.clear();
        // Unless a seek or a load of the deck dropped it, the chained song plays.
        if (!p.WaveMixer.inputStopped(i)) {
            chainedStarted(p, i);
            return;
        }
    }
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
    songLoaded(p, i, selectedSlot);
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

int32_t triggerPosition(const Painel& p) {
    const kit::AudioFile& deck = *p.AudioFile[p.ActiveDeck];
    int32_t length = p.Songs[p.CurrentSong].Length;
    // A file cut or rewritten since it was listed ends before the table says;
    // its deck knows where about 1.5 s ahead, so the overlap still starts in
    // time instead of the next song after a gap.
    if (deck.fileName() == p.Songs[p.CurrentSong].Path) length = std::min(length, deck.length());
    return mixTriggerMs(p, length);
}

// The auto-mix: MixTimer's tick and the mixer's input-finished notification.
void wireAutoMix(Painel& p) {
    p.MixTimer.onTick = [&p] { mixTick(p); };
    p.loop.setIdleHandler([&p] { scheduleMixTick(p); });
    p.WaveMixer.onInputFinished = [&p](int input) { inputFinished(p, input); };
    if (p.host.analysis) p.host.analysis->onAnalysed = [&p] { analysesArrived(p); };
}

}  // namespace player
