#pragma once
// The main window: every control model, the audio chain, the timers and the
// player state that all handlers share. Handlers live in the subsystem
// folders and are wired in by the constructor; none of them is global.
// The controls keep the design's names; Glossary.md beside this file says
// what each one (MMLEDSpin1..8, MMSwitch1..4, Label3..6, Command2...) is on the window.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "kit/Analysis.h"
#include "kit/Audio.h"
#include "kit/Controls.h"
#include "kit/EventLoop.h"
#include "kit/HiTimer.h"
#include "player/shell/Text.h"

namespace player {

// How songs are levelled: not at all, each on its own, or each album (a run of
// consecutive songs from one folder with one album tag) as a whole.
enum class Levelling : int16_t { Off, BySong, ByAlbum };

// The options kept in their own file beside TP.inf. Off, every song plays as
// it always has.
struct SongOptions {
    // The overlap is timed from the outgoing song's last sound, and the
    // incoming one starts at its first.
    bool skipSilence = false;
    Levelling level = Levelling::Off;
    double preampDb = 0.0;
    // The file's ReplayGain tags, when it has them, before the analysis.
    bool tagsFirst = true;
};

struct SongInfo {
    std::string Path;
    int32_t Length = 0;
};

// What the window needs from its host.
struct PainelHost {
    kit::EventLoop& loop;
    kit::AudioChain& audio;
    kit::FileChooser* chooser = nullptr;
    // Full path of TP.inf; empty: the settings file is neither read nor written.
    std::string settingsPath;
    // The time of day as hours and minutes, for the clock read-out.
    std::function<std::string()> clockText;
    // Where the window tells the user what failed (none: standard error only).
    kit::MessageTeller* teller = nullptr;
    // Where the songs' analyses come from (none: every song plays as it is).
    kit::AnalysisSource* analysis = nullptr;
};

class Painel {
public:
    explicit Painel(PainelHost host);
    ~Painel();
    Painel(const Painel&) = delete;
    Painel& operator=(const Painel&) = delete;

    // The window's load operation (before it is shown) and unload operation
    // (when the user closes it). Unload says whether the settings file was
    // saved, and why not (no settings file at all counts as saved: start-up said so).
    void load();
    SaveResult unload();
    // Tells the user that something they asked for was not done: "corvane:
    // TEXT" on standard error and TEXT in a message over the window.
    void tell(const std::string& text);

    kit::EventLoop& loop;
    PainelHost host;

    // ---- The window
    kit::Window window;

    // ---- LED display panel and its read-outs
    std::deque<kit::PanelX> MMPanelX1;  // (0) equalizer panel, (1) LED display panel
    kit::LEDLabelX MMLEDLABELX1, SongLabel, MMLEDLABELX2, LblPosition, LblTempTot, INDIC, MMLEDLABELX3, ClockLabel;
    kit::LEDGaugeX MeterVol;
    kit::LEDX LED1, LED2, LED3;

    // ---- Transport, position, volume and pitch
    kit::CommandButton PLAY, PAUSE, STOPBtn;
    kit::SliderX Slider1;
    kit::Image Image1;
    kit::WheelX Volume;
    kit::SliderX SliderP;
    kit::CommandButton LoadSong, NextBtn, Command2, ShowControls, ShowPlayList;

    // ---- Display area
    kit::SpectrumX MMSpectrum1;
    kit::MeterX MMMeterX1, MMMeterX2;
    kit::LevelX MMLevelX1;
    kit::OscopeX MMOscopeX1;

    // ---- Equalizer panel children
    std::deque<kit::SliderX> sl0;
    std::deque<kit::Label> dbLabel0;
    std::deque<kit::Label> Label2;

    // ---- Playlist controls
    kit::ListBox PlayList;
    kit::CommandButton LoadList, SaveList, UpList, DownList;
    kit::ListBox ListAux, ListAux2;

    // ---- Settings section
    kit::Image Image2;
    kit::LEDSpinX MMLEDSpin1, MMLEDSpin2, MMLEDSpin3, MMLEDSpin4, MMLEDSpin5, MMLEDSpin6, MMLEDSpin7, MMLEDSpin8;
    kit::SwitchX MMSwitch1, MMSwitch2, MMSwitch3, MMSwitch4, MMSwitchX1, Bypass, BufferSwitch;
    kit::LEDX AMLedOff, AMLed1, AMLed2, AMLed3;
    kit::LEDX MMLEDX1, MMLEDX2, MMLEDX3, MMLEDX4, MMLEDX5, MMLEDX6;
    // Captions by index; indices the design does not use hold no label.
    std::deque<kit::Label> Label3, Label4, Label5, Label6;
    std::deque<kit::Line> Lines;  // Line1..Line15 at 0..14

    // ---- The song options (Mix.inf): a row of LEDs along the settings section's top
    kit::LEDX SkipSilenceLed{"SkipSilenceLed"};
    std::deque<kit::LEDX> LevelLed;   // off, by song, by album
    std::deque<kit::LEDX> PreampLed;  // one per step of kPreampSteps
    // Their captions: "Skip silence", "Level", each level's, "Pre-amp", each step's.
    std::deque<kit::Label> OptionLabel;

    // ---- Components without a visible presence
    std::array<kit::AudioFile*, 2> AudioFile;
    kit::AudioFile& TempFile;
    std::array<kit::Pitch*, 2> Pitch;
    kit::WaveMixer& WaveMixer;
    kit::RingBuffer& MMRingBufferX1;
    kit::Equalizer& EQ;
    kit::WaveOut& WaveOut;
    kit::Connector& MMConnectorX1;
    kit::Helper Helper;
    kit::HiTimer Timer, MixTimer, ListTimer, TimerDelay;
    kit::FileDialog CommonDialog;
    // What failed, told to the user (see tell).
    kit::MessageBox Messages;
    std::array<std::string, 6> Icone;  // picture names of Icone(0)..Icone(5)

    // ---- Player state
    std::array<SongInfo, 201> Songs;
    int16_t SongCount = 0;
    int16_t CurrentSong = 0;
    int16_t ActiveDeck = 0;
    bool NextLoaded = false;
    bool MixStarted = false;
    // The deck whose next song starts on its own the moment its song runs out
    // (after an incoming song as short as the mix time); -1 when none.
    int16_t ChainedDeck = -1;
    std::string ChainedPath;
    int16_t MixTime = 0;
    SongOptions Options;
    // The deck whose silent tail is being ended (skip silence), and its song; -1 when none.
    int16_t TailDeck = -1;
    std::string TailPath;
    // The levelling gain each deck was given last (linear).
    std::array<float, 2> DeckGain{1.0f, 1.0f};
    int16_t BufferMode = 0;
    bool Seeking = false;
    std::string LastFolder;
    int16_t SelectedIndex = 0;
    bool PitchChanged = false;
    // A message about the sound output on SongLabel (empty: none), and what it covers.
    std::string OutputMessage;
    // The sound server is gone or not answering: the message comes back over a new name.
    kit::OutputTrouble OutputTrouble = kit::OutputTrouble::None;
    std::string CaptionUnderMessage;
    bool ScrollingUnderMessage = false;

    // Values read from TP.inf between reading and applying.
    std::array<int16_t, 16> SavedEq{};
    int32_t SavedVolume = 0;
    std::array<int16_t, 9> SavedSpins{};
    std::array<int16_t, 5> SavedSwitches{};
    int16_t SavedDisplay = 0;
    std::array<int16_t, 6> SavedLeds{};

    // Every control model of the window, for views and tests.
    std::vector<kit::Control*> controls();
    // Idle deck: (ActiveDeck + 1) mod 2.
    int idleDeck() const { return (ActiveDeck + 1) % 2; }

private:
    void buildDesign();
};

}  // namespace player
