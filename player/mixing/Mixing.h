#pragma once
// Mixing: auto-mix, mix time, next song, master volume.
#include <cstdint>

#include "kit/Controls.h"

namespace player {
class Painel;

// An auto-mix LED's state is its colour.
constexpr kit::Color kMixLedLit = 0x000080FF, kMixLedDim = 0x00004080;
// The four times the LEDs stand for: 280, 1000, 2500, 3500 ms.
bool isMixTime(int64_t ms);
// The LED of that time; nullptr for any other.
kit::LEDX* mixTimeLed(Painel& p, int64_t ms);

void wireMixing(Painel& p);
// Lights the auto-mix LED that matches MixTime (start-up).
void lightMixTimeLed(Painel& p);
// The auto-mix's preload: the slot after CurrentSong into the idle deck, held.
void preloadNext(Painel& p);

}  // namespace player
