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

namespace {
const char* troubleText(kit::OutputTrouble t) {
    return t == kit::OutputTrouble::Lost ? "SOUND SERVER LOST" : "SOUND SERVER NOT ANSWERING";
}
}  // namespace

void KeepOutputMessage(Painel& p) {
    if (p.OutputTrouble != kit::OutputTrouble::None && p.SongLabel.caption() != p.OutputMessage)
        showOutputMessage(p, troubleText(p.OutputTrouble));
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
    // The sound server went away or stopped answering: said while it lasts;
    // the sound goes on by itself once the server is back or answers again.
    p.WaveOut.onTrouble = [&p](kit::OutputTrouble t) {
        p.OutputTrouble = t;
        if (t != kit::OutputTrouble::None)
            showOutputMessage(p, troubleText(t));
        else
            clearOutputMessage(p);
    };
}

}  // namespace player
