/*
 * Builds the main window and holds the few operations that concern it as a whole. The constructor
 * places the fixed controls, binds the audio chain's parts and the timers to the host, lets the
 * design step fill in looks and the indexed controls, and only then has each subsystem attach its
 * handlers. Those handlers share this one object as their state. Failures reach the user through
 * one routine, and another hands out the controls in the order they are drawn.
 */
#include "player/shell/Painel.h"

#include <cstdio>

#include "kit/Translate.h"
#include "player/displays/Displays.h"
#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shaping/Shaping.h"
#include "player/shell/Shell.h"
#include "player/shell/StateColors.h"
#include "player/transport/Transport.h"

namespace player {

using kit::Font;
using kit::Rect;

// Members are initialised in the order the class declares them, so loop and host come first and
// the audio parts, timers and dialogs after them can read host. They read host and not h because h
// has been moved from by then. MixTimer starts with an interval of 0, the value that removal from
// the playlist takes to mean that nothing is playing; with any other start, the row of CurrentSong
// could not be removed before the first Play.
Painel::Painel(PainelHost h)
    : loop(h.loop),
      host(std::move(h)),
      MMLEDLABELX1("MMLEDLABELX1", {8, 8, 59, 17}),
      SongLabel("SongLabel", {64, 8, 169, 17}),
      MMLEDLABELX2("MMLEDLABELX2", {8, 24, 92, 17}),
      LblPosition("LblPosition", {97, 24, 59, 17}),
      LblTempTot("LblTempTot", {174, 24, 59, 17}),
      INDIC("INDIC", {8, 40, 103, 17}),
      MMLEDLABELX3("MMLEDLABELX3", {118, 48, 59, 17}),
      ClockLabel("ClockLabel", {174, 48, 59, 17}),
      MeterVol("MeterVol", {11, 58, 102, 7}),
      LED1("LED1", {11, 58, 17, 7}),
      LED2("LED2", {51, 58, 17, 7}),
      LED3("LED3", {91, 58, 17, 7}),
      PLAY("PLAY", {8, 84, 81, 25}),
      PAUSE("PAUSE", {88, 84, 81, 25}),
      STOPBtn("STOPBtn", {168, 84, 81, 25}),
      Slider1("Slider1", {9, 112, 240, 22}, 0, 100, 0, false),
      Image1("Image1", {8, 139, 663, 256}),
      Volume("Volume", {17, 146, 69, 69}, 32768, 32768),
      SliderP("SliderP", {91, 146, 22, 69}, -20, 20, 0, true),
      LoadSong("LoadSong", {118, 146, 59, 25}),
      NextBtn("NextBtn", {182, 146, 59, 25}),
      Command2("Command2", {118, 176, 123, 9}),
      ShowControls("ShowControls", {118, 190, 59, 25}),
      ShowPlayList("ShowPlayList", {182, 190, 59, 25}),
      MMSpectrum1("MMSpectrum1", {256, 8, 337, 91}),
      MMMeterX1("MMMeterX1", {256, 8, 163, 91}),
      MMMeterX2("MMMeterX2", {430, 8, 163, 91}),
      MMLevelX1("MMLevelX1", {418, 8, 13, 91}),
      MMOscopeX1("MMOscopeX1", {256, 8, 337, 91}),
      PlayList("PlayList", {256, 106, 287, 116}),
      LoadList("LoadList", {549, 105, 44, 22}),
      SaveList("SaveList", {549, 129, 44, 22}),
      UpList("UpList", {555, 154, 33, 33}),
      DownList("DownList", {555, 189, 33, 33}),
      ListAux("ListAux", {0, 144, 9, 17}),
      ListAux2("ListAux2", {592, 120, 9, 17}),
      Image2("Image2", {-29, 222, 658, 252}),
      MMLEDSpin1("MMLEDSpin1", {439, 252, 57, 30}, 1, 16, 7, 2),
      MMLEDSpin2("MMLEDSpin2", {20, 252, 83, 30}, 8, 2048, 512, 4),
      MMLEDSpin3("MMLEDSpin3", {244, 252, 70, 30}, 1, 200, 20, 3),
      MMLEDSpin4("MMLEDSpin4", {348, 308, 57, 30}, 0, 50, 25, 2),
      MMLEDSpin5("MMLEDSpin5", {524, 252, 57, 30}, 0, 5, 1, 2),
      MMLEDSpin6("MMLEDSpin6", {344, 252, 57, 30}, 1, 16, 1, 2),
      MMLEDSpin7("MMLEDSpin7", {132, 252, 83, 30}, 50, 22050, 500, 4),
      MMLEDSpin8("MMLEDSpin8", {436, 308, 57, 30}, 0, 50, 1, 2),
      MMSwitch1("MMSwitch1", {108, 308, 22, 70}, 6, 3),
      MMSwitch2("MMSwitch2", {20, 306, 22, 81}, 7, 1),
      MMSwitch3("MMSwitch3", {255, 308, 22, 48}, 4, 1),
      MMSwitch4("MMSwitch4", {180, 308, 22, 48}, 4, 1),
      MMSwitchX1("MMSwitchX1", {524, 301, 22, 37}, 3, 0),
      Bypass("Bypass", {180, 364, 22, 26}, 2, 1),
      BufferSwitch("BufferSwitch", {255, 364, 22, 26}, 2, 0),
      AMLedOff("AMLedOff", {420, 349, 21, 12}),
      AMLed1("AMLed1", {466, 349, 21, 12}),
      AMLed2("AMLed2", {513, 349, 21, 12}),
      AMLed3("AMLed3", {560, 349, 21, 12}),
      MMLEDX1("MMLEDX1", {373, 379, 21, 12}),
      MMLEDX2("MMLEDX2", {420, 379, 21, 12}),
      MMLEDX3("MMLEDX3", {466, 379, 21, 12}),
      MMLEDX4("MMLEDX4", {513, 379, 21, 12}),
      MMLEDX5("MMLEDX5", {560, 379, 21, 12}),
      MMLEDX6("MMLEDX6", {326, 379, 21, 12}),
      AudioFile{&host.audio.audioFile(0), &host.audio.audioFile(1)},
      TempFile(host.audio.tempFile()),
      Pitch{&host.audio.pitch(0), &host.audio.pitch(1)},
      WaveMixer(host.audio.waveMixer()),
      MMRingBufferX1(host.audio.ringBuffer()),
      EQ(host.audio.eq()),
      WaveOut(host.audio.waveOut()),
      MMConnectorX1(host.audio.connector()),
      Timer(host.loop, 200, true),
      MixTimer(host.loop, 0, true),
      ListTimer(host.loop, 2500, false),
      TimerDelay(host.loop, 1500, true),
      CommonDialog(host.chooser),
      Messages(host.teller) {
    // Has to come before the wiring: it creates the indexed controls, and the equalizer wiring,
    // for one, reaches into sl0[0] to sl0[14], which do not exist until then.
    buildDesign();
    // Handlers such as those of the pitch slider and the playlist capture this window by
    // reference. It must therefore stay at one address for its whole life, which the deleted copy
    // operations enforce.
    wireShell(*this);
    wireTransport(*this);
    wirePlaylist(*this);
    wireMixing(*this);
    wireShaping(*this);
    wireDisplays(*this);
}

// A destructor's body runs before the members are destroyed, so the idle handler is cleared while
// the controls still exist. The loop is only referred to here, not owned.
Painel::~Painel() {
    loop.setIdleHandler(nullptr);  // the loop may outlive the window
}

void Painel::tell(const std::string& text) {
    // The text is passed as an argument and not as the format, so a percent sign in a song's file
    // name prints as it is. Standard error comes first, which keeps a record even when the host
    // gave no teller.
    std::fprintf(stderr, "corvane: %s\n", text.c_str());
    Messages.show(text);
}

// The pointers lead to members of this window, so they are valid only as long as it lives and the
// caller must not delete them.
std::vector<kit::Control*> Painel::controls() {
    std::vector<kit::Control*> all;
    // Backdrops, captions and lines first: they are drawn beneath the rest.
    all.push_back(&Image1);
    all.push_back(&Image2);
    for (auto* arr : {&Label3, &Label4, &Label5, &Label6, &OptionLabel})
        for (auto& l : *arr)
            if (!l.caption().empty()) all.push_back(&l);
    for (auto& l : Lines) all.push_back(&l);
    // Each panel is followed at once by its children, so they are drawn on top of it. That is why
    // the sliders, gain labels and LED read-outs are not named in the list below; naming them
    // there too would list them twice.
    for (auto& p : MMPanelX1) {
        all.push_back(&p);
        for (auto* c : p.children) all.push_back(c);
    }
    for (kit::Control* c : std::initializer_list<kit::Control*>{
             &PLAY,       &PAUSE,      &STOPBtn,      &Slider1,      &Volume,      &SliderP,    &LoadSong,
             &NextBtn,    &Command2,   &ShowControls, &ShowPlayList, &MMSpectrum1, &MMMeterX1,  &MMLevelX1,
             &MMMeterX2,  &MMOscopeX1, &PlayList,     &LoadList,     &SaveList,    &UpList,     &DownList,
             &ListAux,    &ListAux2,   &MMLEDSpin1,   &MMLEDSpin2,   &MMLEDSpin3,  &MMLEDSpin4, &MMLEDSpin5,
             &MMLEDSpin6, &MMLEDSpin7, &MMLEDSpin8,   &MMSwitch1,    &MMSwitch2,   &MMSwitch3,  &MMSwitch4,
             &MMSwitchX1, &Bypass,     &BufferSwitch, &AMLedOff,     &AMLed1,      &AMLed2,     &AMLed3,
             &MMLEDX1,    &MMLEDX2,    &MMLEDX3,      &MMLEDX4,      &MMLEDX5,     &MMLEDX6})
        all.push_back(c);
    all.push_back(&SkipSilenceLed);
    for (auto* arr : {&LevelLed, &PreampLed})
        for (auto& l : *arr) all.push_back(&l);
    return all;
}

}  // namespace player
