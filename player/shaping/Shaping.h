#pragma once
// Sound shaping: pitch and the equalizer.
namespace player {
class Painel;

void wireShaping(Painel& p);
// Adds the fifteen equalizer bands at 0 dB (start-up).
void addEqualizerBands(Painel& p);

}  // namespace player
