// MprisPlayer's player side: the transport, the properties and what changed of them.
#include "app/desktop/Mpris.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/desktop/Uris.h"
#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "player/shell/WaysIn.h"
#include "player/transport/Transport.h"

namespace desktop {

MprisPlayer::MprisPlayer(player::Painel& p, QObject* parent) : QObject(parent), p_(p) {
    // The buttons' pictures and colours carry the transport state; the
    // labels and the list the song; the wheel the volume.
    for (kit::Control* c : std::initializer_list<kit::Control*>{&p.PLAY, &p.PAUSE, &p.STOPBtn, &p.NextBtn, &p.SongLabel,
                                                                &p.LblTempTot, &p.Volume, &p.PlayList, &p.SliderP})
        watches_.emplace_back(c, c->watch([this] { scheduleSync(); }));
    // The mirror is emptied only when a playlist file replaces the list (a
    // move rebuilds PlayList, not it; a removal empties it only of its last row).
    watches_.emplace_back(&p.ListAux2, p.ListAux2.watch([this] {
        if (p_.ListAux2.listCount() == 0) reloaded_ = true;
        scheduleSync();
    }));
    // A release of the position slider is a seek, whoever made it: the window,
    // a key or the bus.
    // Its ticks also carry the playing song past the 3 s where Previous
    // stops going back a row.
    watches_.emplace_back(&p.Slider1, p.Slider1.watch([this] {
        bool pressed = p_.Slider1.pressed();
        if (sliderHeld_ && !pressed) emit seeked(position());
        sliderHeld_ = pressed;
        scheduleSync();
    }));
    syncTracks();
    announced_ = snapshot();
}

MprisPlayer::~MprisPlayer() {
    for (auto& [c, id] : watches_) c->unwatch(id);
}

void MprisPlayer::scheduleSync() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { sync(); });
}

void MprisPlayer::play() { player::remotePlay(p_); }
void MprisPlayer::pause() { player::remotePause(p_); }
void MprisPlayer::playPause() { player::remotePlayPause(p_); }
void MprisPlayer::stop() { player::remoteStop(p_); }
void MprisPlayer::next() { player::remoteNext(p_); }
void MprisPlayer::previous() { player::remotePrevious(p_); }

void MprisPlayer::seek(qlonglong offsetUs) {
    if (!canSeek()) return;
    player::seekBy(p_, static_cast<int32_t>(std::clamp<qlonglong>(offsetUs / 1000, -INT32_MAX, INT32_MAX)));
}

void MprisPlayer::setPosition(const QDBusObjectPath& track, qlonglong us) {
    syncTracks();
    int song = player::reportedSong(p_);
    // A position for another track, or outside this one, is ignored.
    if (!canSeek() || song == 0 || track != trackId(song - 1) || us < 0 ||
        us > qlonglong{p_.Songs[static_cast<size_t>(song)].Length} * 1000)
        return;
    player::seekTo(p_, static_cast<int32_t>(us / 1000));
}

QString MprisPlayer::playbackStatus() const {
    switch (player::playbackStatus(p_)) {
        case player::PlaybackStatus::Playing:
            return QStringLiteral("Playing");
        case player::PlaybackStatus::Paused:
            return QStringLiteral("Paused");
        case player::PlaybackStatus::Stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

QVariantMap MprisPlayer::metadata() {
    syncTracks();
    int song = player::reportedSong(p_);
    return trackMetadata(song - 1);
}

double MprisPlayer::volume() const { return static_cast<double>(p_.Volume.value()) / p_.Volume.maxValue; }

void MprisPlayer::setVolume(double v) {
    if (!std::isfinite(v)) return;
    player::turnVolume(p_, static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 1.0) * p_.Volume.maxValue)));
}

qlonglong MprisPlayer::position() const { return qlonglong{player::playingPosition(p_)} * 1000; }

double MprisPlayer::rate() const { return player::playingRate(p_); }
double MprisPlayer::minimumRate() const { return 1.0 + p_.SliderP.minValue() / 100.0; }
double MprisPlayer::maximumRate() const { return 1.0 + p_.SliderP.maxValue() / 100.0; }

void MprisPlayer::setRate(double r) {
    // A rate of 0 asks for a pause; a backward or unknown one is nothing this player does.
    if (!std::isfinite(r) || r < 0) return;
    if (r == 0) {
        pause();
        return;
    }
    r = std::clamp(r, minimumRate(), maximumRate());
    player::setPitch(p_, static_cast<int32_t>(std::lround((r - 1.0) * 100.0)));
}

bool MprisPlayer::canPlay() const { return p_.SongCount > 0; }
bool MprisPlayer::canPause() const { return p_.SongCount > 0; }
bool MprisPlayer::canSeek() const { return player::playbackStatus(p_) != player::PlaybackStatus::Stopped; }
bool MprisPlayer::canGoNext() const { return player::canGoNext(p_); }
bool MprisPlayer::canGoPrevious() const { return player::canGoPrevious(p_); }

bool MprisPlayer::open(const QStringList& items, QStringList* refused) {
    std::vector<std::string> paths;
    QStringList relative;
    for (const QString& item : items) {
        const std::string s = item.toStdString();
        if (s.empty()) continue;
        if (s[0] == '/') {
            paths.push_back(s);
        } else if (isFileUri(s)) {
            if (std::string path = player::fileUrlPath(s); !path.empty()) paths.push_back(path);
        } else if (!hasScheme(s)) {
            relative << item;
        }
    }
    if (!relative.isEmpty()) {
        if (refused) *refused = relative;
        return false;
    }
    player::OpenPaths(p_, paths);
    if (onRaise) onRaise();
    return true;
}

QVariantMap MprisPlayer::snapshot() {
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("Volume"), volume()},
            {QStringLiteral("Rate"), rate()},
            {QStringLiteral("CanPlay"), canPlay()},
            {QStringLiteral("CanPause"), canPause()},
            {QStringLiteral("CanSeek"), canSeek()},
            {QStringLiteral("CanGoNext"), canGoNext()},
            {QStringLiteral("CanGoPrevious"), canGoPrevious()}};
}

void MprisPlayer::sync() {
    pending_ = false;
    syncTracks();
    QVariantMap now = snapshot(), changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (announced_.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    announced_ = now;
    if (!changed.isEmpty()) emit propertiesChanged(kPlayerInterface, changed);
}

}  // namespace desktop
