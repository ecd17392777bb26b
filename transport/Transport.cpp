/*
 * Wires the transport's parts to the panel and prepares the texts it shows for songs and times.
 * wireTransport runs the separate wiring functions in a fixed order. ShowSongName sets the caption
 * first and then decides from its length whether the label scrolls.
 */
#include "transport/Transport.h"

#include "shell/Painel.h"
#include "shell/Text.h"

namespace player {

void wirePlayPauseStop(Painel& p);
void wireSongLoading(Painel& p);
void wirePosition(Painel& p);
void wireBuffering(Painel& p);

void wireTransport(Painel& p) {
    wirePlayPauseStop(p);
    wireSongLoading(p);
    wirePosition(p);
    wireBuffering(p);
}

void ShowSongName(Painel& p, const std::string& path) {
    auto k = path.find_last_of('/');
    p.SongLabel.setCaption(upperCase(k == std::string::npos ? path : path.substr(k + 1)));
    // Measured after upper-casing and in characters: /music/a.mp3 becomes A.MP3, 5 characters, and
    // stands still.
    const std::string& caption = p.SongLabel.caption();
    if (charCount(caption) >= 14) {
        if (caption.compare(0, 4, "    ") != 0) {
            p.SongLabel.setCaption(std::string(14, ' ') + caption);
            p.SongLabel.setScrolling(true);
        }
    } else {
        p.SongLabel.setScrolling(false);
    }
}

std::string durationText(int32_t ms) {
    std::string t = kit::Helper::timeText(ms);
    return ("0" + t).substr(0, 5);
}

std::string dragText(int32_t ms) { return "0" + kit::Helper::timeText(ms); }

}  // namespace player
