#pragma once
// Mixing: auto-mix, mix time, next song, master volume.
#include <array>
#include <cstdint>

#include "kit/Leds.h"
#include "player/shell/StateColors.h"

namespace player {
class Painel;

// The four mix times, in ms, of the auto-mix LEDs AMLedOff, AMLed1, AMLed2
// and AMLed3 (an LED's state is its colour: kMixLedLit, kMixLedDim).
constexpr std::array<int16_t, 4> kMixTimes = {280, 1000, 2500, 3500};
// AMLed2's: the design's, and what a click on the lit LED falls back to.
constexpr int16_t kDesignMixTime = kMixTimes[2];
// One of the four.
bool isMixTime(int64_t ms);
// The LED of that time; nullptr for any other.
kit::LEDX* mixTimeLed(Painel& p, int64_t ms);

void wireMixing(Painel& p);

// The pre-amp's steps in dB, one LED each (PreampLed, left to right).
constexpr std::array<int16_t, 5> kPreampSteps = {-6, -3, 0, 3, 6};
// The option LEDs show Painel::Options (start-up, and after every click).
void showSongOptions(Painel& p);
// A click on an option LED changes the option. A song already sounding keeps
// how it started; the song held for the next start takes the change at once,
// so it is heard from the next transition on.
void wireSongOptions(Painel& p);

// The position (song ms) of the playing song past which the overlap starts:
// its end less the mix time, where the end is its last sound with skip
// silence and an analysis, else `length`.
int32_t mixTriggerMs(const Painel& p, int32_t length);
// Skip silence: once the active deck's song has no sound left, it ends there
// (a short fade over its silence), as if its file ended: the decks swap, or
// the playlist's last song stops the player, without waiting out the tail.
void endSilentTail(Painel& p);
// The song of slot `song` was just loaded on `deck`: with skip silence it
// starts at its first sound, and the deck takes the song's levelling gain.
void songLoaded(Painel& p, int deck, int song);
// The deck takes the levelling gain of slot `song` (gliding if it sounds).
void levelDeck(Painel& p, int deck, int song);
// The levelling gain of slot `song` in dB; 0 when off or not yet analysed.
double levelGainDb(const Painel& p, int song);
// Asks the analysis for the songs from slot `from` (0: the playing one) on.
void wantAnalyses(Painel& p, int from = 0);
// New analyses can be found: the song held for the next start takes its own.
void analysesArrived(Painel& p);
// The song held on the idle deck for the next start, still where its load put
// it, starts where the options now say (its first sound or its first frame)
// and takes its levelling gain.
void prepareHeldSong(Painel& p);
// Where the song of slot `song` starts: its first sound with skip silence and
// an analysis, else 0.
int32_t songStartMs(const Painel& p, int song);
// Lights the auto-mix LED that matches MixTime (start-up).
void lightMixTimeLed(Painel& p);
// The auto-mix's preload: the slot after CurrentSong into the idle deck, held.
void preloadNext(Painel& p);
// The deck that plays CurrentSong's song while an overlap (or Next's change-over)
// is under way: the idle deck, sounding beside the outgoing one; -1 otherwise.
int incomingDeck(const Painel& p);

// The auto-mix's trigger for the playing song: mixTriggerMs of its length,
// or of where its deck found the file ends when that is sooner.
int32_t triggerPosition(const Painel& p);
// Arms MixTimer's next tick for when the auto-mix has something to do: the
// tick before the predicted trigger, every tick during an overlap or with a
// load pending, none while paused or with no song after this one. Runs after
// every wake-up of the loop, so a seek, a pitch or an edit re-arms it.
void scheduleMixTick(Painel& p);

// Starts the song of slot `song` at once, as Next starts the next one: the
// idle deck takes it and starts while the playing song ends within 4 s, and
// the selection and the read-outs move to it. During a change-over the
// outgoing song ramps out at once and its deck takes the song 50 ms later.
// Refused (false) while stopped or before a move's re-synchronisation.
bool changeOverTo(Painel& p, int16_t song);
// Previous: within the first kPreviousRestartMs of the playing song, the row
// before starts as above; later the song starts again from 0, as a seek.
constexpr int32_t kPreviousRestartMs = 3000;
void previousSong(Painel& p);
// Whether Previous or Next would do anything now.
bool canGoPrevious(const Painel& p);
bool canGoNext(const Painel& p);

}  // namespace player
