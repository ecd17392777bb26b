/*
 * Builds the names under which a song is shown, from its path and whatever tags are known for it.
 * The functions given a tag source look the tags up by path, and a missing entry or empty field
 * falls back or is left out. songTitle supplies the title for both the window caption and the
 * MPRIS map, so the two agree. Nothing is kept here between calls.
 */
#include "app/desktop/SongNames.h"

#include <QFileInfo>
#include <QStringList>

#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/WaysIn.h"

namespace desktop {

namespace {
const kit::SongTags* tagsOf(const kit::TagSource* tags, const std::string& path) {
    return tags ? tags->find(path) : nullptr;
}

QString text(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QString songTitle(const std::string& path, const kit::SongTags* tags) {
    if (tags && !tags->title.empty()) return text(tags->title);
    // Only the last extension goes: "01.Intro.flac" becomes "01.Intro".
    return QFileInfo(text(path)).completeBaseName();
}

QString nowPlayingTitle(const player::Painel& p, const kit::TagSource* tags) {
    if (player::playbackStatus(p) == player::PlaybackStatus::Stopped) return {};
    const int song = player::reportedSong(p);
    // Songs are numbered from 1; 0 means none is reported.
    if (song < 1 || song > p.SongCount) return {};
    const std::string& path = p.Songs[static_cast<size_t>(song)].Path;
    const kit::SongTags* t = tagsOf(tags, path);
    QString title = songTitle(path, t);
    if (t && !t->artist.empty()) title += QStringLiteral(" \u2014 ") + text(t->artist);
    return title;
}

QString rowToolTip(const player::Painel& p, const kit::TagSource* tags, int row) {
    if (row < 0 || row >= p.PlayList.listCount()) return {};
    // The row's own path: after a move the table follows only at the re-sync.
    const std::string path = player::EntryPath(p.PlayList.list(row));
    const kit::SongTags* t = tagsOf(tags, path);
    // Unlike songTitle, this keeps the extension.
    if (!t || !t->named()) return QFileInfo(text(path)).fileName();
    QStringList lines;
    for (const std::string* s : {&t->title, &t->artist, &t->album})
        if (!s->empty()) lines << text(*s);
    return lines.join(QLatin1Char('\n'));
}

void addSongNames(QVariantMap& m, const std::string& path, const kit::TagSource* tags) {
    const kit::SongTags* t = tagsOf(tags, path);
    m[QStringLiteral("xesam:title")] = songTitle(path, t);
    if (!t) return;
    // A list even for one artist, as MPRIS types xesam:artist as an array of strings.
    if (!t->artist.empty()) m[QStringLiteral("xesam:artist")] = QStringList{text(t->artist)};
    if (!t->album.empty()) m[QStringLiteral("xesam:album")] = text(t->album);
    if (!t->artPath.empty()) m[QStringLiteral("mpris:artUrl")] = text(player::fileUrlOf(t->artPath));
}

}  // namespace desktop
