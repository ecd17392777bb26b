// The window's design: every control's place, caption, colours and font,
// as the design has them.
#include <string>
#include <string_view>

#include "kit/Translate.h"
#include "player/displays/Displays.h"
#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shaping/Shaping.h"
#include "player/shell/Painel.h"
#include "player/shell/Shell.h"
#include "player/shell/StateColors.h"
#include "player/transport/Transport.h"

namespace player {

using kit::Font;
using kit::Rect;

namespace {
// The last number is the pixel height, which also sets a caption's height when it is laid out; 0
// gives no height, and the layout then takes 16.
const Font kArial9{"Arial", 9.0, true, 0};
const Font kArial975{"Arial", 9.75, true, 16};
const Font kArial825{"Arial", 8.25, true, 14};
const Font kArial12{"Arial", 12.0, true, 0};
const Font kSmall{"Small Fonts", 6.75, true, 11};

// The song options' row, above the analyser's captions; its colours.
constexpr int kOptionRowTop = 222;
constexpr kit::Color kOptionTitle = 0x0080C0FF, kOptionCaption = 0x00E0E0E0;

// About how wide a text is in the small bold face: its narrow letters take
// 3 pixels, its wide ones 7, the rest 5 (a character of UTF-8 counted once).
int smallTextWidth(const std::string& text) {
    // Only an estimate, made without a font engine. "Level" comes to 5 + 5 + 5 + 5 + 3 = 23, and
    // an empty text to 0.
    int w = 0;
    for (unsigned char c : text) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character whose first byte has been counted
        // already. A two-byte letter such as "ç" therefore adds 5 once, not twice.
        if ((c & 0xC0) == 0x80) continue;
        w += std::string_view("iljtfrI .,:;'!|-").find(static_cast<char>(c)) != std::string_view::npos ? 3
             : std::string_view("mwMW").find(static_cast<char>(c)) != std::string_view::npos           ? 7
                                                                                                       : 5;
    }
    return w;
}

// Links label and panel both ways: the label knows its container, and the panel's children list is
// what Painel::controls() walks, so a label missing from it would not be handed out there.
void ledLabel(kit::LEDLabelX& l, kit::PanelX& panel, const char* caption, int numChars, kit::Color inactive) {
    l.setCaption(caption);
    l.numChars = numChars;
    l.inactiveColor = inactive;
    l.setContainer(&panel);
    panel.children.push_back(&l);
}

void ledColors(kit::LEDX& led, kit::Color body, kit::Color lit) {
    led.color = body;
    led.setLedColor(lit);
}
}  // namespace

// Runs once, from the constructor, because it appends to the deques: a second run would double the
// panels, sliders and captions. Later steps lean on earlier ones, since the panels must exist
// before children join them and the label slots before captions are put into them.
void Painel::buildDesign() {
    window.caption = " Halvorin   Corvane Pro";
    window.backColor = 0x00000000;

    // The equalizer panel (0) and the LED display panel (1).
    MMPanelX1.emplace_back("MMPanelX1(0)", Rect{256, 104, 337, 118});
    // The order of these two calls fixes the indices used everywhere else: 0 for the equalizer, 1
    // for the LED display.
    MMPanelX1.emplace_back("MMPanelX1(1)", Rect{8, 8, 241, 73});
    MMPanelX1[0].color = 0x00400000;
    MMPanelX1[1].color = 0x00000000;

    // Children are placed relative to their panel's corner, not the window's: the first equalizer
    // slider has left 8 although its panel starts at 256.
    auto& led = MMPanelX1[1];
    ledLabel(MMLEDLABELX1, led, "SONG:", 5, 0x00004000);
    MMLEDLABELX1.setLedColor(0x00FFFFFF);
    ledLabel(SongLabel, led, "", 15, 0x00004000);
    SongLabel.setLedColor(0x00FFFFFF);
    SongLabel.scrollSpeed = 200;
    ledLabel(MMLEDLABELX2, led, "COUNTER:", 8, 0x00004000);
    ledLabel(LblPosition, led, "", 5, 0x00004000);
    ledLabel(LblTempTot, led, "", 5, 0x00004000);
    LblTempTot.setLedColor(0x00FFFFFF);
    // Nine characters hold the longest pitch read-out, such as "PITCH +04". Caption and colour are
    // those the pitch slider's release puts back, so the two places have to agree.
    ledLabel(INDIC, led, "VOLUME", 9, 0x00004000);
    INDIC.setLedColor(0x0000FFFF);
    ledLabel(MMLEDLABELX3, led, "TIME:", 5, 0x00000040);
    MMLEDLABELX3.setLedColor(0x000080FF);
    ledLabel(ClockLabel, led, "", 5, 0x00000040);
    ClockLabel.setLedColor(0x000080FF);
    MeterVol.setContainer(&led);
    led.children.push_back(&MeterVol);
    // The three LEDs lie on the same strip as MeterVol (top 58, from 11 to 108 across), so they
    // start hidden. Pressing the pitch slider swaps them with the meter.
    for (auto* l : {&LED1, &LED2, &LED3}) {
        l->setContainer(&led);
        l->setVisible(false);
        led.children.push_back(l);
    }
    // The second colour of each LED equals the dim colour in the pitch read-out, so an LED looks
    // the same before its first use as after it.
    ledColors(LED1, 0x000000FF, 0x00000080);
    ledColors(LED2, 0x00FFFF80, 0x00808000);
    ledColors(LED3, 0x000000FF, 0x00000080);

    // Pictures of the transport buttons.
    Icone = {"Icone0", "Icone1", "Icone2", "Icone3", "Icone4", "Icone5"};
    PLAY.setBackColor(0x00000080);
    PLAY.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Play "));
    PLAY.setPicture(Icone[0]);
    PAUSE.setBackColor(kPauseOff);
    PAUSE.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Pause "));
    PAUSE.setPicture(Icone[2]);
    STOPBtn.setBackColor(0x00FFFF00);
    STOPBtn.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Stop "));
    STOPBtn.setPicture(Icone[5]);
    for (auto* b : {&PLAY, &PAUSE, &STOPBtn}) b->font = kArial12;

    Slider1.color = 0x00C0C0C0;
    Slider1.thumbColor = Slider1.grooveColor = 0x00808080;
    Slider1.thumbHeight = 18;
    Slider1.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Posição da Música "));
    // A wheel notch jumps as far as an arrow key; the pitch moves a percent.
    Slider1.wheelStep = 5000;
    Image1.picture = "backdrop";
    Image1.stretch = true;
    Volume.color = 0x00C0C0C0;
    Volume.handleColor = 0x000000C0;
    Volume.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Volume "));
    SliderP.color = 0x00C0C0C0;
    SliderP.thumbWidth = 14;
    SliderP.thumbHeight = 10;
    SliderP.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Pitch Adjust "));
    SliderP.wheelStep = 1;

    LoadSong.setCaption("SONG");
    LoadSong.setBackColor(0x00808080);
    LoadSong.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Load a Song "));
    LoadSong.font = kArial9;
    NextBtn.setBackColor(0x000040C0);
    NextBtn.setPicture("next");
    NextBtn.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Mix Next Song "));
    NextBtn.font = Font{"Arial", 9.75, true, 0};
    // Same colour as the button's mouse-up handler sets; with another one here, the button would
    // look different after its first click.
    Command2.setBackColor(0x00C0C0C0);
    ShowControls.setCaption("Controls");
    ShowControls.setBackColor(kShowControlsOff);
    ShowControls.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Show Controls "));
    ShowControls.font = kArial9;
    ShowPlayList.setCaption("Playlist");
    ShowPlayList.setBackColor(kShowPlayListOff);
    ShowPlayList.setToolTip(KIT_TRANSLATE_NOOP("Tooltip", " Show Playlist "));
    ShowPlayList.font = kArial9;

    // Display area: all disabled at design, only the analyser visible.
    for (kit::DisplayX* d :
         std::initializer_list<kit::DisplayX*>{&MMSpectrum1, &MMMeterX1, &MMMeterX2, &MMLevelX1, &MMOscopeX1}) {
        d->setEnabled(false);
        // The displays share one area: the analyser and the scope have the same rectangle, and the
        // two meters with the level bar between them span it from 256 to 593. Two kinds visible at
        // once would be drawn over each other.
        d->setVisible(d == &MMSpectrum1);
    }
    for (kit::MeterX* m : {&MMMeterX1, &MMMeterX2}) {
        m->caption = "dB";
        m->captionFont = Font{"Arial", 0, true, 13};
        m->captionColor = 0x00C0C0C0;
        m->scale1Color = 0x0000FF00;
        m->gain = -5;
        m->decayMode = 1;
        m->decay = 9;
    }
    // Sets the right-hand meter apart from the left-hand one, which keeps its default channel; the
    // loop above gives both the same look and response.
    MMMeterX2.channel = 1;
    MMLevelX1.spotWidth = 3;
    MMLevelX1.bar1Color = 0x0000FF00;
    MMLevelX1.bar2Color = 0x0000FFFF;
    MMLevelX1.inactive1Color = 0x00008000;
    MMLevelX1.inactive2Color = 0x00008080;
    MMLevelX1.point1 = 60;
    MMLevelX1.gain = -3;
    MMLevelX1.decayMode = 1;
    MMLevelX1.decay = 9;
    MMOscopeX1.drawMidLine = MMOscopeX1.drawGrid = true;
    MMOscopeX1.foregroundColor = 0x0000FF00;
    MMOscopeX1.inactiveColor = 0x00FFFF00;
    MMOscopeX1.gridColor = 0x00808000;
    MMOscopeX1.barWidth = 6;
    MMOscopeX1.gain = 3;
    MMSpectrum1.bevel = 3;
    MMSpectrum1.spotHeight = 2;
    MMSpectrum1.bar2Color = 0x0000FFFF;
    MMSpectrum1.inactive2Color = 0x00008080;
    MMSpectrum1.gridColor = 0x00C0C0C0;
    MMSpectrum1.scaleBackColor = 0x00808000;
    MMSpectrum1.point1 = 70;
    MMSpectrum1.point2 = 80;
    // All five displays take their data from the same connector, the hidden ones included, so
    // showing another one needs no change of feed.
    for (kit::DisplayX* d :
         std::initializer_list<kit::DisplayX*>{&MMSpectrum1, &MMMeterX1, &MMMeterX2, &MMLevelX1, &MMOscopeX1})
        d->feed = &MMConnectorX1;

    // Equalizer panel children.
    static const int sliderLeft[15] = {8, 30, 51, 73, 95, 116, 138, 160, 181, 203, 225, 246, 268, 290, 312};
    static const int dbLeft[15] = {12, 33, 54, 76, 97, 119, 141, 162, 184, 206, 228, 249, 271, 292, 315};
    // Label2(i) stands over slider j; its caption names slider j's band.
    static const char* bandCaption[15] = {"6K3", "64",  "130", "260", "540", "1K2", "2K5", "4K",
                                          "12K", "18K", "32",  "470", "630", "5K4", "8K3"};
    // These positions follow the caption's index and not the slider's. Label2(0), "6K3", has left
    // 245 and so stands over slider 11 at left 246, whose band ends at 6300. Changing a band's
    // name means finding its caption by position first.
    static const int captionLeft[15] = {245, 32, 51, 73, 116, 158, 181, 204, 289, 311, 12, 94, 137, 223, 267};
    static const int captionWidth[15] = {19, 12, 18, 18, 18, 19, 19, 13, 19, 19, 12, 18, 18, 19, 19};
    auto& eqPanel = MMPanelX1[0];
    for (int i = 0; i < 15; ++i) {
        // Sliders 1, 4, 7, 10 and 13 are one pixel narrower, in step with the uneven gaps of 21
        // and 22 pixels in sliderLeft.
        int w = (i % 3 == 1) ? 16 : 17;
        // The range of -12 to 12 is the gain passed on to the band of the same index, so slider i
        // must be the i-th one created.
        sl0.emplace_back("sl0(" + std::to_string(i) + ")", Rect{sliderLeft[i], 22, w, 75}, -12, 12, 0, true);
        auto& s = sl0.back();
        s.color = 0x00800000;
        s.thumbColor = 0x00E0E0E0;
        s.grooveColor = i >= 9 ? 0x00C0C0C0 : 0x00808080;
        s.thumbWidth = 17;
        s.thumbHeight = 10;
        dbLabel0.emplace_back("dbLabel0(" + std::to_string(i) + ")", Rect{dbLeft[i], 98, 9, 14});
        // The same text the equalizer writes for a gain of 0, with a leading space where a
        // negative value has its minus sign.
        dbLabel0.back().setCaption(" 0");
        Label2.emplace_back("Label2(" + std::to_string(i) + ")", Rect{captionLeft[i], 8, captionWidth[i], 14});
        Label2.back().setCaption(bandCaption[i]);
    }
    for (int i = 0; i < 15; ++i) {
        for (kit::Label* l : {&dbLabel0[i], &Label2[i]}) {
            l->foreColor = 0x00FF8080;
            l->font = Font{"Arial", 8.25, true, 14};
        }
        // Addresses of deque elements stay valid while more are added at the end, so the panel can
        // keep these pointers. In a vector, growth could move the controls and leave the pointers
        // dangling.
        for (kit::Control* c : std::initializer_list<kit::Control*>{&sl0[i], &dbLabel0[i], &Label2[i]}) {
            c->setContainer(&eqPanel);
            eqPanel.children.push_back(c);
        }
    }

    // Playlist controls: hidden at design.
    PlayList.backColor = 0x00800000;
    PlayList.foreColor = 0x00C0C0C0;
    PlayList.font = Font{"Arial", 9.75, true, 0};
    LoadList.setCaption("Open");
    SaveList.setCaption("Save");
    for (auto* b : {&LoadList, &SaveList}) {
        b->setBackColor(0x00FF8080);
        b->font = kArial9;
    }
    UpList.setPicture("up");
    DownList.setPicture("down");
    // Apart from the two auxiliary lists, these controls lie within the equalizer panel's
    // rectangle (256 to 593 across, 104 to 222 down), so they would overlap its sliders if both
    // were shown. ListAux2 is the row-by-row mirror from which the move buttons rebuild PlayList;
    // a row removed from one must be removed from the other.
    for (kit::Control* c :
         std::initializer_list<kit::Control*>{&PlayList, &LoadList, &SaveList, &UpList, &DownList, &ListAux, &ListAux2})
        c->setVisible(false);

    // Settings section.
    Image2.picture = "settings";
    for (auto* s : {&MMLEDSpin5, &MMLEDSpin4, &MMLEDSpin8}) {
        s->ledColor = 0x00FFFFFF;
        s->inactiveColor = 0x00808080;
    }
    MMLEDSpin6.innerBevel = true;
    MMSwitch2.color = MMSwitch4.color = MMSwitchX1.color = 0x00C0C0C0;
    for (auto* l : {&AMLedOff, &AMLed1, &AMLed3}) ledColors(*l, 0x000000C0, kMixLedDim);
    // The only Auto MIX LED that starts lit. It stands beside the caption "2,5", while the other
    // three of the row start dim.
    ledColors(AMLed2, 0x00004080, kMixLedLit);
    ledColors(MMLEDX6, 0x00008080, kDefaultLedChanged);
    for (auto* l : {&MMLEDX1, &MMLEDX2, &MMLEDX3, &MMLEDX4, &MMLEDX5}) l->setLedColor(kPanelLedOff);

    // One row of the table below. The array is named as well as the index because the same index
    // occurs in several arrays: Label3(1) is "Ref. Freq" and Label4(1) is "Window".
    struct Caption {
        std::deque<kit::Label>* array;
        int index;
        const char* text;
        int left, top, width;
        kit::Color color;
        const Font* font;
    };
    // Creates every slot up front, since the code below reaches captions by index and indexing
    // past a deque's end is undefined. Each count is the highest index used plus one, for example
    // 27 for Label5(26). Label4(0) and Label5(18) get no text, and controls() leaves such empty
    // labels out.
    for (int i = 0; i < 22; ++i) Label3.emplace_back("Label3(" + std::to_string(i) + ")");
    for (int i = 0; i < 3; ++i) Label4.emplace_back("Label4(" + std::to_string(i) + ")");
    for (int i = 0; i < 27; ++i) Label5.emplace_back("Label5(" + std::to_string(i) + ")");
    for (int i = 0; i < 2; ++i) Label6.emplace_back("Label6(" + std::to_string(i) + ")");
    Label4[0].setVisible(false);
    // Rows follow the places on the window and not the indices, so the index in a row is what
    // counts; reordering the rows changes nothing.
    const Caption captions[] = {
        {&Label3, 0, "Resolution", 20, 234, 67, 0x00C0FFC0, &kArial975},
        {&Label3, 1, "Ref. Freq", 132, 234, 58, 0x00C0FFC0, &kArial975},
        {&Label3, 2, "Y Scale", 244, 234, 48, 0x00C0FFC0, &kArial975},
        {&Label3, 3, "X Scale", 344, 234, 49, 0x00C0FFC0, &kArial975},
        {&Label3, 7, "Veloc.", 439, 234, 40, 0x00C0FFC0, &kArial975},
        {&Label3, 4, "Picks", 524, 234, 33, 0x00FFFFFF, &kArial975},
        {&Label3, 5, "Delay", 348, 289, 36, 0x00E0E0E0, &kArial975},
        {&Label3, 6, "Veloc.", 436, 289, 40, 0x00E0E0E0, &kArial975},
        {&Label4, 1, "Window", 20, 288, 52, 0x00E0E0E0, &kArial975},
        {&Label6, 0, "Type", 108, 288, 31, 0x00E0E0E0, &kArial975},
        {&Label4, 2, "Gain", 180, 289, 30, 0x00E0E0E0, &kArial975},
        {&Label6, 1, "Decay", 255, 289, 39, 0x00E0E0E0, &kArial975},
        {&Label3, 19, "Meter", 525, 287, 33, 0x0080C0FF, &kArial825},
        {&Label3, 14, "Default", 318, 366, 38, 0x00000000, &kSmall},
        {&Label3, 9, "Grid", 372, 366, 22, 0x00000000, &kSmall},
        {&Label3, 10, "L.e.d.", 417, 366, 28, 0x00000000, &kSmall},
        {&Label3, 11, "Inactive", 456, 366, 41, 0x00000000, &kSmall},
        {&Label3, 12, "Log/Lin", 504, 366, 39, 0x00000000, &kSmall},
        {&Label3, 13, "Pick", 558, 366, 24, 0x00000000, &kSmall},
        {&Label3, 15, "Auto MIX  >", 333, 348, 61, 0x000040C0, &kArial825},
        {&Label3, 8, "0", 408, 349, 7, 0x00000000, &kSmall},
        {&Label3, 16, "1,0", 447, 349, 16, 0x00000000, &kSmall},
        {&Label3, 17, "2,5", 494, 349, 16, 0x00000000, &kSmall},
        {&Label3, 18, "3,5", 541, 349, 16, 0x00000000, &kSmall},
    };
    // The one place where a caption's rectangle, text, colour and font are set, shared by the
    // fixed captions, the switch positions and the option row.
    auto put = [](kit::Label& l, const char* text, int left, int top, int width, kit::Color c, const Font& f) {
        // The height comes from the font: 11 for kSmall, 16 for kArial975, and 16 for a font that
        // gives 0.
        int height = f.pixelHeight ? f.pixelHeight : 16;
        l.setRect({left, top, width, height});
        l.setCaption(text);
        l.foreColor = c;
        l.font = f;
    };
    for (const auto& c : captions) put((*c.array)[c.index], c.text, c.left, c.top, c.width, c.color, *c.font);

    // Switch position captions, from the top position down.
    struct PositionCaptions {
        std::vector<std::pair<int, const char*>> labels;  // Label5 or Label3 index, text
        bool label3;
        int left;
        // Needs one entry for each label, because the loop below reads it with the label's number
        // and without a check.
        std::vector<int> tops;
        // Either one colour for all positions or one for each. It must not be empty, as entry 0 is
        // the fallback.
        std::vector<kit::Color> colors;
    };
    // Each entry has as many labels as the switch beside it has positions: seven at left 44 for
    // MMSwitch2, which is built with 7, and two for Bypass. A position added to a switch needs its
    // label and top here as well.
    const PositionCaptions positions[] = {
        {{{15, "Rectang"},
          {14, "Hamming"},
          {11, "Hanning"},
          {10, "Blackman"},
          {9, "Gaussiano"},
          {8, "Welch"},
          {7, "Parzen"}},
         false,
         44,
         {307, 318, 329, 341, 352, 363, 374},
         {0x00FFFFFF}},
        {{{25, "Points"}, {24, "Lines"}, {23, "V.Lines"}, {17, "Bar"}, {16, "Picks"}, {26, "Roll"}},
         false,
         133,
         {308, 319, 331, 343, 354, 365},
         {0x00FFFFFF}},
        {{{22, "None"}, {21, "3 db"}, {20, "6db"}, {19, "9 db"}}, false, 205, {308, 320, 331, 342}, {0x00FFFFFF}},
        {{{1, "None"}, {2, "Step"}, {3, "Exponenc."}, {4, "Uniform"}}, false, 279, {308, 319, 331, 343}, {0x00FFFFFF}},
        {{{0, "Spec"}, {5, "V.U."}, {6, "Scope"}}, false, 548, {301, 314, 326}, {0x00FFFF00, 0x0000FFFF, 0x0000FF00}},
        {{{20, "Aux"}, {21, "Aux"}}, true, 204, {365, 377}, {0x00C0FFFF}},
        {{{12, "Buf1"}, {13, "Buf2"}}, false, 279, {365, 377}, {0x00800000, 0x00C00000}},
    };
    for (const auto& p : positions)
        for (size_t k = 0; k < p.labels.size(); ++k) {
            // The flag decides more than style: indices 12 and 13 exist in both arrays. In Label5
            // they become "Buf1" and "Buf2", while Label3 already holds "Log/Lin" and "Pick"
            // there, which a wrong flag would overwrite.
            auto& arr = p.label3 ? Label3 : Label5;
            const char* text = p.labels[k].second;
            // Five pixels a character and 4 to spare, so "Rectang" gets 7 * 5 + 4 = 39. It counts
            // bytes, which is enough for these plain ASCII texts.
            int width = static_cast<int>(std::string(text).size()) * 5 + 4;
            // With a single colour, every position after the first falls back to entry 0; the
            // three-way display switch gives three colours and uses each in turn.
            put(arr[p.labels[k].first], text, p.left, p.tops[k], width, p.colors[k < p.colors.size() ? k : 0], kSmall);
        }

    // The song options, a row along the top of the section in the style of
    // the Auto MIX row: caption, LED, caption, LED. Their captions are the
    // program's own words, so the row is laid out by their length.
    {
        // The left edge of the next item. Both helpers below move it on, so the order of their
        // calls is the order on the window, and one longer text shifts all that follows.
        int x = 20;
        auto caption = [&](const std::string& text, kit::Color color) {
            // The number in the name is the deque's size before the new label joins it, so names
            // match indices. The calls below put the titles and levels at 0 to 5 and pre-amp step
            // k at 6 + k.
            OptionLabel.emplace_back("OptionLabel(" + std::to_string(OptionLabel.size()) + ")");
            // Three pixels separate the text from its LED. "Skip silence" measures 52 and takes
            // 55, so the row's first LED starts at 20 + 55 = 75.
            const int width = smallTextWidth(text) + 3;
            put(OptionLabel.back(), text.c_str(), x, kOptionRowTop, width, color, kSmall);
            x += width;
        };
        // Within this block the name means this helper and no longer the LED display panel above.
        auto led = [&](kit::LEDX& l, const char* tip) {
            // The LED covers 223 to 233 downwards and so ends just above the captions that start
            // at 234; a taller row would run into them.
            l.setRect({x, kOptionRowTop + 1, 21, 10});
            // Every option LED starts dim here, whatever Options holds.
            ledColors(l, 0x000000C0, kOptionLedDim);
            l.setToolTip(tip);
            // 21 is the LED's width from the rectangle above and 5 the gap after it; the two
            // widths have to change together.
            x += 21 + 5;
        };
        caption(kit::translate("Options", "Skip silence"), kOptionTitle);
        led(SkipSilenceLed, KIT_TRANSLATE_NOOP("Tooltip", " Mix from the last sound to the first "));
        x += 16;
        caption(kit::translate("Options", "Level"), kOptionTitle);
        x += 5;
        // The order matches the Levelling values Off, BySong and ByAlbum, so LED k stands for
        // level k. Of each pair only the caption goes through kit::translate here, because its
        // translated length decides the layout.
        const char* levels[3][2] = {
            {KIT_TRANSLATE_NOOP("Options", "Off"), KIT_TRANSLATE_NOOP("Tooltip", " Songs as loud as they are ")},
            {KIT_TRANSLATE_NOOP("Options", "Song"), KIT_TRANSLATE_NOOP("Tooltip", " Each song to the same loudness ")},
            {KIT_TRANSLATE_NOOP("Options", "Album"), KIT_TRANSLATE_NOOP("Tooltip", " Each album as a whole ")}};
        for (int k = 0; k < 3; ++k) {
            // The LED has to be in the deque before the helper is called with back(), but its
            // place is not known until the caption before it has moved x on.
            LevelLed.emplace_back("LevelLed(" + std::to_string(k) + ")");
            caption(kit::translate("Options", levels[k][0]), kOptionCaption);
            led(LevelLed.back(), levels[k][1]);
        }
        x += 14;
        caption(kit::translate("Options", "Pre-amp"), kOptionTitle);
        x += 5;
        // The row grows with kPreampSteps: a new step gets its LED and caption here, as long as
        // there is width left for them.
        for (size_t k = 0; k < kPreampSteps.size(); ++k) {
            PreampLed.emplace_back("PreampLed(" + std::to_string(k) + ")");
            const int db = kPreampSteps[k];
            // std::to_string gives no plus sign, so one is added for a positive step: 3 would read
            // "+3", -3 stays "-3" and 0 stays "0".
            caption(db > 0 ? "+" + std::to_string(db) : std::to_string(db), kOptionCaption);
            led(PreampLed.back(), KIT_TRANSLATE_NOOP("Tooltip", " Pre-amp of levelled songs, dB "));
        }
    }

    struct LineDef {
        int x1, y1, x2, y2;
        kit::Color c;
    };
    // Most of these join one caption to the next at about half the caption's height. The first
    // runs from 92 to 126, between "Resolution", which ends at 20 + 67 = 87, and "Ref. Freq",
    // which starts at 132. Moving a caption means moving its lines too.
    const LineDef lines[15] = {
        {92, 243, 126, 243, 0x0000C000},  {193, 243, 238, 243, 0x0000C000}, {300, 242, 336, 242, 0x0000C000},
        {399, 242, 433, 242, 0x0000C000}, {485, 243, 512, 243, 0x0000C000}, {512, 243, 512, 300, 0x0080FF80},
        {512, 308, 528, 308, 0x0080FF80}, {79, 298, 100, 298, 0x00C0C0C0},  {482, 298, 511, 298, 0x00E0E0E0},
        {512, 298, 512, 307, 0x0080FF80}, {146, 298, 175, 298, 0x00E0E0E0}, {217, 298, 248, 298, 0x00E0E0E0},
        {302, 298, 341, 298, 0x00E0E0E0}, {392, 298, 429, 298, 0x00E0E0E0}, {512, 243, 519, 243, 0x00E0E0E0},
    };
    // Names count from 1 and indices from 0, so Line1 is Lines[0] and Line15 is Lines[14].
    for (int i = 0; i < 15; ++i)
        Lines.emplace_back("Line" + std::to_string(i + 1), lines[i].x1, lines[i].y1, lines[i].x2, lines[i].y2,
                           lines[i].c);
}

}  // namespace player
