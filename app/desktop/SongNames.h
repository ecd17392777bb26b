#pragma once
// What the desktop is told a song is called: its tags' title, artist and
// album where the file has them, its file name where it has none. The LED
// read-out keeps the file name; these are the window title, the playlist
// rows' tooltips and MPRIS's Metadata.
//
// GUI (player loop) thread only.
#include <QString>
#include <QVariantMap>
#include <string>

#include "kit/Tags.h"

namespace player {
class Painel;
}

namespace desktop {

// The tag's title, else the file name without its extension.
QString songTitle(const std::string& path, const kit::SongTags* tags);

// While a song plays or is paused: "Title — Artist" (the title alone without
// an artist). Empty when stopped, where the window keeps its own caption.
QString nowPlayingTitle(const player::Painel& p, const kit::TagSource* tags);

// Playlist row `row` (0-based): title, artist and album, one a line, those
// the tags have; the file name without tags. Empty for no such row.
QString rowToolTip(const player::Painel& p, const kit::TagSource* tags, int row);

// The names of a track's MPRIS Metadata: xesam:title always, xesam:artist,
// xesam:album and mpris:artUrl (the cached cover) where the tags have them.
void addSongNames(QVariantMap& metadata, const std::string& path, const kit::TagSource* tags);

}  // namespace desktop
