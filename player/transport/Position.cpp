#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
void positionTick(Painel& p) {
    KeepOutputMessage(p);
    p.ClockLabel.setCaption(clockText(p.host.clockText ? p.host.clockText() : std::string()));
    if (p.Seeking) return;
    // Where the song is heard, not where the mixer has reached.
    const int32_t heard = p.AudioFile[p.ActiveDeck]->heardPosition();
    if (heard <= 0) return;
    p.LblPosition.setCaption(durationText(heard));
    // The slider reports the value as a change, which shows the drag text.
    p.Slider1.setValue(heard);
}
}  // namespace

// The 200 ms position tick, the clock and seeking with Slider1.
void wirePosition(Painel& p) {
    p.Timer.onTick = [&p] { positionTick(p); };
    p.Slider1.onChange = [&p] { p.LblPosition.setCaption(dragText(p.Slider1.value())); };
    p.Slider1.onPress = [&p] { p.Seeking = true; };
    p.Slider1.onRelease = [&p] {
        p.AudioFile[p.ActiveDeck]->setPosition(p.Slider1.value());
        p.Seeking = false;
    };
}

}  // namespace player
