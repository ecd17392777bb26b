#pragma once
// The colours that hold state. The design keeps part of the window's state in
// its controls' colours: handlers set them and read them back, so these exact
// 0x00BBGGRR values are the state, each defined here once.
#include "kit/Control.h"

namespace player {

// PAUSE's back colour: the output playing on (the design's) or paused.
constexpr kit::Color kPauseOff = 0x00008080, kPauseOn = 0x0000FFFF;

// The auto-mix LEDs AMLedOff..AMLed3: the lit one is the mix time. Only
// exactly kMixLedDim is dim; TP.inf stores the time of the one exactly lit.
constexpr kit::Color kMixLedLit = 0x000080FF, kMixLedDim = 0x00004080;

// The song options' LEDs (SkipSilenceLed, LevelLed, PreampLed): exactly
// kOptionLedLit is on; the options themselves are kept in Painel::Options.
constexpr kit::Color kOptionLedLit = kMixLedLit, kOptionLedDim = kMixLedDim;

// The analyser's toggle LEDs MMLEDX1..MMLEDX5 (Grid, L.e.d., Inactive,
// Log/Lin, Pick): exactly kPanelLedOff is off, any other colour on.
constexpr kit::Color kPanelLedOff = 0x00008000, kPanelLedOn = 0x0000FF00;

// The Default LED MMLEDX6: the panel as the Default action left it, or
// changed since (the design's); a click on it while changed applies the defaults.
constexpr kit::Color kDefaultLedAtDefaults = 0x0000FFFF, kDefaultLedChanged = 0x00008080;

// ShowControls: the settings section hidden (the design's) or shown.
constexpr kit::Color kShowControlsOff = 0x00008000, kShowControlsOn = 0x0000FF00;
// ShowPlayList: the equalizer shown (the design's) or the playlist in its place.
constexpr kit::Color kShowPlayListOff = 0x00FF0000, kShowPlayListOn = 0x00FFFF00;

}  // namespace player
