#pragma once
// Visual displays: which one is fed and shown; the analyser's settings panel.
namespace player {
class Painel;

void wireDisplays(Painel& p);
void SelectDisplay(Painel& p);
// Start-up: the analyser LEDs from the saved states, the restored spin values
// written to the analyser, the stored display attached once more.
void restoreSpectrumLeds(Painel& p);
void writeSpinsToAnalyser(Painel& p);
void attachStoredDisplay(Painel& p);
void ApplySpectrumDefaults(Painel& p);

}  // namespace player
