#pragma once
// The playlist model's invariants: the visible list, its hidden mirror and the
// song table agree. Check them after every operation that touches the playlist:
//   EXPECT_TRUE(playlistInvariants(painel));
#include <gtest/gtest.h>

#include <string>

#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"

namespace testing_support {

inline std::string trimBlanks(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline ::testing::AssertionResult playlistInvariants(const player::Painel& p) {
    const int rows = p.PlayList.listCount();
    // 1. Both lists hold SongCount rows, at most 200.
    if (p.ListAux2.listCount() != rows)
        return ::testing::AssertionFailure() << "PlayList has " << rows << " rows, ListAux2 " << p.ListAux2.listCount();
    if (p.SongCount != rows)
        return ::testing::AssertionFailure() << "SongCount " << p.SongCount << " but " << rows << " rows";
    if (rows > 200) return ::testing::AssertionFailure() << rows << " rows";
    if (p.PlayList.listIndex() < -1 || p.PlayList.listIndex() >= rows)
        return ::testing::AssertionFailure() << "selection " << p.PlayList.listIndex() << " of " << rows << " rows";
    for (int i = 0; i < rows; ++i) {
        const std::string row = p.PlayList.list(i);
        const std::string path = player::EntryPath(row);
        // 2. Row i shows number i + 1, in the row form.
        const std::string prefix = player::EntryText(static_cast<int16_t>(i + 1), "");
        if (row.compare(0, prefix.size(), prefix) != 0)
            return ::testing::AssertionFailure() << "row " << i << " reads \"" << row << "\"";
        // 3. The mirror holds the same path.
        if (player::EntryPath(p.ListAux2.list(i)) != path)
            return ::testing::AssertionFailure()
                   << "row " << i << ": \"" << row << "\" but the mirror holds \"" << p.ListAux2.list(i) << "\"";
        // 4. Slot i + 1 describes the song of row i; no removal mark is left.
        const player::SongInfo& slot = p.Songs[static_cast<size_t>(i + 1)];
        if (slot.Path == "*") return ::testing::AssertionFailure() << "slot " << i + 1 << " holds the removal mark";
        if (trimBlanks(slot.Path) != path)
            return ::testing::AssertionFailure()
                   << "slot " << i + 1 << " holds \"" << slot.Path << "\" but row " << i << " is \"" << row << "\"";
    }
    return ::testing::AssertionSuccess();
}

// 5. While playing, CurrentSong names the row whose song the active deck plays
// (outside the overlap of a transition and the moments after a move).
inline ::testing::AssertionResult currentSongPlays(const player::Painel& p) {
    if (p.CurrentSong < 1 || p.CurrentSong > p.SongCount)
        return ::testing::AssertionFailure() << "CurrentSong " << p.CurrentSong << " of " << p.SongCount;
    const std::string& deck = p.AudioFile[static_cast<size_t>(p.ActiveDeck)]->fileName();
    if (trimBlanks(p.Songs[static_cast<size_t>(p.CurrentSong)].Path) != trimBlanks(deck))
        return ::testing::AssertionFailure()
               << "CurrentSong " << p.CurrentSong << " is \"" << p.Songs[static_cast<size_t>(p.CurrentSong)].Path
               << "\" but the active deck plays \"" << deck << "\"";
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
