#pragma once
// Mixing: auto-mix, mix time, next song, master volume.
namespace player {
class Painel;

void wireMixing(Painel& p);
// Lights the auto-mix LED that matches MixTime (start-up).
void lightMixTimeLed(Painel& p);

}  // namespace player
