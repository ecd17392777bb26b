#include "player/transport/Transport.h"

#include "player/shell/Painel.h"
#include "player/shell/Text.h"

#include <cctype>
#include <cstdio>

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
    p.SongLabel.setCaption(upperCase(fileNameOf(path)));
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
    if (ms < 0) ms = 0;
    int32_t minutes = ms / 60000, seconds = ms / 1000 % 60;
    char buf[16];
    if (minutes < 10) return ("0" + kit::Helper::timeText(ms)).substr(0, 5);
    if (minutes < 100) {
        std::snprintf(buf, sizeof buf, "%02d:%02d", minutes, seconds);
        return buf;
    }
    // From 100 minutes on "mm:ss" no longer fits: hours and minutes, "1h40m",
    // and from ten hours "10h05", up to "99h59".
    int32_t hours = ms / 3600000, rest = minutes % 60;
    if (hours >= 100) return "99h59";
    if (hours < 10)
        std::snprintf(buf, sizeof buf, "%dh%02dm", hours, rest);
    else
        std::snprintf(buf, sizeof buf, "%dh%02d", hours, rest);
    return buf;
}

// The position labels have five cells; what lies beyond them is never seen,
// so the text shown while dragging is the five cells of the duration text.
std::string dragText(int32_t ms) { return durationText(ms); }

std::string clockText(const std::string& timeOfDay) {
    // "9:05", "09:05:30", "9:05 PM": hours and minutes in five cells.
    int hours = 0, minutes = 0;
    size_t i = 0, digits = 0;
    while (i < timeOfDay.size() && std::isdigit(static_cast<unsigned char>(timeOfDay[i])) && digits < 2) {
        hours = hours * 10 + (timeOfDay[i++] - '0');
        ++digits;
    }
    bool parsed = digits > 0 && i + 2 < timeOfDay.size() && (timeOfDay[i] == ':' || timeOfDay[i] == '.') &&
                  std::isdigit(static_cast<unsigned char>(timeOfDay[i + 1])) &&
                  std::isdigit(static_cast<unsigned char>(timeOfDay[i + 2]));
    if (!parsed) return timeOfDay.substr(0, 5);
    minutes = (timeOfDay[i + 1] - '0') * 10 + (timeOfDay[i + 2] - '0');
    std::string rest = upperCase(timeOfDay.substr(i + 3));
    if (rest.find("PM") != std::string::npos && hours < 12) hours += 12;
    if (rest.find("AM") != std::string::npos && hours == 12) hours = 0;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", hours % 24, minutes % 60);
    return buf;
}

}  // namespace player
