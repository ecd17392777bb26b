/*
 * Turns keys and desktop commands into presses on the window's own controls, and reports what
 * plays and where. No state is kept here: running is read from MixTimer's interval and paused from
 * PAUSE's colour, which the button handlers set. A command can therefore ask again after a press
 * whether it took effect.
 */
#include "player/shell/WaysIn.h"

#include <algorithm>

#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/shell/StateColors.h"

namespace player {

namespace {
bool outputPaused(const Painel& p) { return p.PAUSE.backColor() == kPauseOn; }
bool running(const Painel& p) { return p.MixTimer.interval() != 0; }
}  // namespace

PlaybackStatus playbackStatus(const Painel& p) {
    // Stop leaves PAUSE's colour as it is, so the timer is asked first: with the output still
    // held, a stopped player is Stopped, not Paused.
    if (!running(p)) return PlaybackStatus::Stopped;
    return outputPaused(p) ? PlaybackStatus::Paused : PlaybackStatus::Playing;
}

void remotePlay(Painel& p) {
    // A second press of PLAY would load the selected row afresh, hence the test.
    if (!running(p)) p.PLAY.userClick();
    // Nothing started (an empty playlist): the pause stays as it is.
    if (running(p) && outputPaused(p)) p.PAUSE.userClick();
}

void remotePause(Painel& p) {
    if (playbackStatus(p) == PlaybackStatus::Playing) p.PAUSE.userClick();
}

void remotePlayPause(Painel& p) {
    if (playbackStatus(p) == PlaybackStatus::Playing)
        p.PAUSE.userClick();
    else
        remotePlay(p);
}

void remoteStop(Painel& p) { p.STOPBtn.userClick(); }

void remoteNext(Painel& p) {
    // Next starts what the auto-mix preloaded; stopped, nothing is.
    if (running(p)) p.NextBtn.userClick();
}

void remotePrevious(Painel& p) { previousSong(p); }

bool remoteGoTo(Painel& p, int16_t song) {
    // Songs count from 1 and rows from 0: song 3 is row 2.
    if (song < 1 || song > p.PlayList.listCount()) return false;
    if (running(p)) return changeOverTo(p, song);
    p.PlayList.setListIndex(song - 1);
    remotePlay(p);
    // Play gives up when there is no sound output, so the outcome is read back; the row stays
    // selected.
    return running(p);
}

namespace {
// During an overlap (automatic or Next) the song now shown plays on the idle
// deck; the decks swap roles only once the old one has run out.
size_t reportedDeck(const Painel& p) {
    int deck = p.MixStarted && !p.WaveMixer.inputStopped(p.idleDeck()) ? p.idleDeck() : p.ActiveDeck;
    return static_cast<size_t>(deck);
}
}  // namespace

int32_t playingPosition(const Painel& p) {
    if (!running(p)) return 0;
    return std::max(0, p.AudioFile[reportedDeck(p)]->heardPosition());
}

// A pitch amount of 5 gives 1.05, one of -10 gives 0.9.
double playingRate(const Painel& p) { return 1.0 + p.Pitch[reportedDeck(p)]->amount() / 100.0; }

void seekTo(Painel& p, int32_t ms) {
    // The press sets Seeking, which keeps the position tick off the slider; the release moves the
    // active deck to the slider's value and clears it. Without the release the read-out would
    // stand still.
    p.Slider1.userPress();
    p.Slider1.userDrag(std::clamp(ms, p.Slider1.minValue(), p.Slider1.maxValue()));
    p.Slider1.userRelease();
}

void seekBy(Painel& p, int32_t deltaMs) {
    // The slider lags the deck by up to a tick: step from where the song is.
    int32_t from = p.AudioFile[p.ActiveDeck]->heardPosition();
    if (from <= 0) from = p.Slider1.value();
    // Summed in 64 bits so a large step cannot overflow before the clamp; 5000 back from 3000
    // gives 0.
    seekTo(p, static_cast<int32_t>(std::clamp<int64_t>(int64_t{from} + deltaMs, 0, p.Slider1.maxValue())));
}

void turnVolume(Painel& p, int32_t value) { p.Volume.userTurn(std::clamp(value, 0, p.Volume.maxValue)); }

void setPitch(Painel& p, int32_t value) {
    p.SliderP.setValue(std::clamp(value, p.SliderP.minValue(), p.SliderP.maxValue()));
    p.TimerDelay.setEnabled(true);
}

int16_t reportedSong(const Painel& p) {
    if (p.SongCount <= 0) return 0;
    if (p.CurrentSong >= 1 && p.CurrentSong <= p.SongCount) return p.CurrentSong;
    // With no valid current song the selected row counts, row 4 as song 5, and without a selection
    // song 1.
    return static_cast<int16_t>(p.PlayList.listIndex() >= 0 ? p.PlayList.listIndex() + 1 : 1);
}

void wireWaysIn(Painel& p) {
    // The handler holds p by reference, so p must outlive it.
    p.window.onKey = [&p](const kit::KeyPress& k) {
        using K = kit::KeyPress;
        switch (k.code) {
            case K::Space:
            case K::MediaPlayPause:
                remotePlayPause(p);
                return true;
            case K::MediaPlay:
                remotePlay(p);
                return true;
            case K::MediaPause:
                remotePause(p);
                return true;
            case K::MediaStop:
                remoteStop(p);
                return true;
            case K::MediaNext:
            case K::N:
                remoteNext(p);
                return true;
            case K::MediaPrevious:
                remotePrevious(p);
                return true;
            case K::Right:
                if (k.ctrl)
                    remoteNext(p);
                else
                    seekBy(p, kKeySeekMs);
                return true;
            case K::Left:
                seekBy(p, -kKeySeekMs);
                return true;
            case K::O:
                if (!k.ctrl) return false;
                p.LoadSong.userClick();
                return true;
            case K::Other:
                break;
        }
        return false;
    };
}

}  // namespace player
