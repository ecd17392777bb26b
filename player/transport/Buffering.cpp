#include "player/shell/Painel.h"
#include "player/transport/Transport.h"

namespace player {

namespace {
// Over the song name while it holds; the name comes back after.
void showOutputMessage(Painel& p, const std::string& text) {
    if (p.OutputMessage.empty() || p.SongLabel.caption() != p.OutputMessage) {
        p.CaptionUnderMessage = p.SongLabel.caption();
        p.ScrollingUnderMessage = p.SongLabel.scrolling();
    }
    p.OutputMessage = std::string(14, ' ') + text;
    p.SongLabel.setCaption(p.OutputMessage);
    p.SongLabel.setScrolling(true);
}

void clearOutputMessage(Painel& p) {
    if (p.OutputMessage.empty()) return;
    // Unless something else has been shown since.
    if (p.SongLabel.caption() == p.OutputMessage) {
        p.SongLabel.setCaption(p.CaptionUnderMessage);
        p.SongLabel.setScrolling(p.ScrollingUnderMessage);
    }
    p.OutputMessage.clear();
}
}  // namespace

bool OutputAvailable(Painel& p) {
    if (p.WaveOut.available()) return true;
    showOutputMessage(p, "NO SOUND OUTPUT");
    return false;
}

void KeepOutputMessage(Painel& p) {
    if (p.OutputLost && p.SongLabel.caption() != p.OutputMessage) showOutputMessage(p, "SOUND SERVER LOST");
}

void wireBuffering(Painel& p) {
    p.BufferSwitch.onChange = [&p] {
        int position = p.BufferSwitch.position();
        p.WaveOut.stop();
        p.WaveOut.close();
        if (position == 0) {
            p.WaveOut.setBufferSize(5120);
            p.BufferMode = 0;
        } else {
            p.WaveOut.setBufferSize(10240);
            p.BufferMode = 1;
        }
        p.WaveOut.open();
        p.WaveOut.start();
        Stop(p);
    };
    // The device failed or was lost for good: close it and say so; the next
    // Play (or the buffer switch) opens it again.
    p.WaveOut.onDeviceFailed = [&p] {
        p.WaveOut.close();
        showOutputMessage(p, "NO SOUND OUTPUT");
    };
    // The sound server went away: said while it is looked for; the sound goes
    // on by itself once it is back.
    p.WaveOut.onTrouble = [&p](kit::OutputTrouble t) {
        p.OutputLost = t == kit::OutputTrouble::Lost;
        if (p.OutputLost)
            showOutputMessage(p, "SOUND SERVER LOST");
        else
            clearOutputMessage(p);
    };
}

}  // namespace player
