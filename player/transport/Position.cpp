#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
void positionTick(Painel& p) {
    KeepOutputMessage(p);
    p.ClockLabel.setCaption(clockText(p.host.clockText ? p.host.clockText() : std::string()));
    if (p.Seeking) return;
    kit::AudioFile& deck = *p.AudioFile[p.ActiveDeck];
    if (deck.position() <= 0) return;
    p.LblPosition.setCaption(durationText(deck.position()));
    // The slider reports the value as a change, which shows the drag text.
    p.Slider1.setValue(deck.position());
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
