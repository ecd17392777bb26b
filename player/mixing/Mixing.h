#pragma once
// Mixing: auto-mix, mix time, next song, master volume.
namespace player {
class Painel;

void wireMixing(Painel& p);
// Lights the auto-mix LED that matches MixTime (start-up).
void lightMixTimeLed(Painel& p);
// The auto-mix's preload: the slot after CurrentSong into the idle deck, held.
void preloadNext(Painel& p);

}  // namespace player
