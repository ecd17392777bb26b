#include <array>

#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/Text.h"

namespace player {

namespace {
const char* const kRemovalMark = "*";

void selectionChanged(Painel& p) {
    p.SelectedIndex = static_cast<int16_t>(p.PlayList.listIndex());
    // A long name scrolls; a short one stands still. The text is not changed otherwise.
    const std::string caption = p.SongLabel.caption();
    if (charCount(caption) >= 14) {
        if (caption.compare(0, 4, "    ") == 0) return;
        p.SongLabel.setCaption(std::string(14, ' ') + caption);
        p.SongLabel.setScrolling(true);
    } else {
        p.SongLabel.setScrolling(false);
    }
}

// Closes the gap the removal mark left: every slot above it moves down one.
void compactSongs(Painel& p) {
    std::array<SongInfo, 201> copy;
    int skip = 0;
    for (int i = 1; i <= 199; ++i) {
        if (p.Songs[i].Path == kRemovalMark) ++skip;
        copy[i] = {trimSpaces(p.Songs[i + skip].Path), p.Songs[i + skip].Length};
    }
    for (int j = 1; j <= 199; ++j) p.Songs[j] = {trimSpaces(copy[j].Path), copy[j].Length};
}

void removeSelected(Painel& p) {
    int index = p.SelectedIndex;
    if (index < 0 || index >= p.PlayList.listCount()) return;
    // Between Play and Stop the playing song stays in the list.
    if (p.MixTimer.interval() != 0 && index + 1 == p.CurrentSong) return;
    p.ListTimer.setEnabled(false);
    p.PlayList.removeItem(index);
    p.ListAux2.removeItem(index);
    p.Songs[index + 1] = {kRemovalMark, 0};
    if (index + 1 < p.CurrentSong) p.CurrentSong = static_cast<int16_t>(p.CurrentSong - 1);
    renumber(p);
    compactSongs(p);
    p.SongCount = static_cast<int16_t>(p.SongCount - 1);
    // Its tick brings the playing position back in line with the list.
    p.ListTimer.setEnabled(true);
    if (p.PlayList.listCount() == 0) {
        p.SongLabel.setCaption("");
        p.SongLabel.setScrolling(false);
        p.LblTempTot.setCaption("");
    }
}
}  // namespace

// PlayList selection handling and removal by double-click.
void wireSelection(Painel& p) {
    p.PlayList.onClick = [&p] { selectionChanged(p); };
    p.PlayList.onDblClick = [&p] { removeSelected(p); };
}

}  // namespace player
