#include <algorithm>
#include <cmath>

#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/shell/Text.h"

namespace player {

namespace {
// Loudness the songs are brought to (ReplayGain 2.0's reference), and the
// true peak the gain never pushes a song over, so the limiter stays idle.
constexpr double kTargetLufs = -18.0;
constexpr double kPeakCeilingDbtp = -1.0;
// A gain beyond this comes from a song that is all but silent; it is not music to level.
constexpr double kMostGainDb = 24.0;
// A song's end is its last sound and a little after (what the analysis calls
// silence is not nothing), faded over a few ms so nothing clicks.
constexpr int32_t kTailAfterSoundMs = 20;
constexpr int32_t kTailFadeMs = 10;

const kit::SongAnalysis* analysisOf(const Painel& p, int song) {
    if (!p.host.analysis || song < 1 || song > 200 || p.Songs[song].Path.empty()) return nullptr;
    return p.host.analysis->find(p.Songs[song].Path);
}

double peakDb(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : NAN; }

// A gain and the peak it is to keep under, in dB; gain NaN when unknown.
struct Gain {
    double db = NAN, peakDb = NAN;
};

Gain songGain(const Painel& p, const kit::SongAnalysis& a) {
    if (p.Options.tagsFirst && std::isfinite(a.tagTrackGainDb))
        return {a.tagTrackGainDb, std::isfinite(peakDb(a.tagTrackPeak)) ? peakDb(a.tagTrackPeak) : a.truePeakDbtp};
    if (a.hasLoudness()) return {kTargetLufs - a.loudnessLufs, a.truePeakDbtp};
    return {};
}

bool sameAlbum(const Painel& p, int song, const kit::SongAnalysis& a, int other) {
    if (other < 1 || other > p.SongCount) return false;
    const kit::SongAnalysis* b = analysisOf(p, other);
    return b && b->album == a.album && folderOf(p.Songs[other].Path) == folderOf(p.Songs[song].Path);
}

// The album's loudness from its songs' (their energy averaged over their
// lengths), its peak the highest of theirs.
Gain albumGain(const Painel& p, int song, const kit::SongAnalysis& a) {
    if (a.album.empty()) return songGain(p, a);
    if (p.Options.tagsFirst && std::isfinite(a.tagAlbumGainDb))
        return {a.tagAlbumGainDb, std::isfinite(peakDb(a.tagAlbumPeak)) ? peakDb(a.tagAlbumPeak) : a.truePeakDbtp};
    int first = song, last = song;
    while (sameAlbum(p, song, a, first - 1)) --first;
    while (sameAlbum(p, song, a, last + 1)) ++last;
    double energy = 0.0, length = 0.0, peak = -INFINITY;
    for (int s = first; s <= last; ++s) {
        const kit::SongAnalysis& m = *analysisOf(p, s);
        if (!m.hasLoudness()) continue;
        const double ms = std::max(m.lengthMs, 1.0);
        energy += ms * std::pow(10.0, m.loudnessLufs / 10.0);
        length += ms;
        if (std::isfinite(m.truePeakDbtp)) peak = std::max(peak, m.truePeakDbtp);
    }
    if (length <= 0.0) return songGain(p, a);
    return {kTargetLufs - 10.0 * std::log10(energy / length), std::isfinite(peak) ? peak : NAN};
}
}  // namespace

int32_t mixTriggerMs(const Painel& p, int32_t length) {
    int32_t end = length;
    if (p.Options.skipSilence)
        if (const kit::SongAnalysis* a = analysisOf(p, p.CurrentSong); a && a->hasSoundBounds())
            end = std::min(end, static_cast<int32_t>(std::lround(a->soundEndMs)));
    return end - static_cast<int32_t>(p.MixTime);
}

void endSilentTail(Painel& p) {
    if (!p.Options.skipSilence || !p.host.analysis) return;
    const int active = p.ActiveDeck;
    kit::AudioFile& deck = *p.AudioFile[active];
    if (p.WaveMixer.inputStopped(active) || deck.fileName().empty()) return;
    const kit::SongAnalysis* a = p.host.analysis->find(deck.fileName());
    if (!a || !a->hasSoundBounds() || std::lround(a->soundEndMs) >= deck.length()) return;
    // A seek back before the last sound undoes it.
    if (deck.position() < std::lround(a->soundEndMs) + kTailAfterSoundMs) {
        if (p.TailDeck == active) p.TailDeck = -1;
        return;
    }
    if (p.TailDeck == active && p.TailPath == deck.fileName()) return;
    p.TailDeck = static_cast<int16_t>(active);
    p.TailPath = deck.fileName();
    deck.endAfter(kTailFadeMs);
}

double levelGainDb(const Painel& p, int song) {
    if (p.Options.level == Levelling::Off) return 0.0;
    const kit::SongAnalysis* a = analysisOf(p, song);
    if (!a) return 0.0;
    Gain g = p.Options.level == Levelling::ByAlbum ? albumGain(p, song, *a) : songGain(p, *a);
    if (!std::isfinite(g.db)) return 0.0;
    double db = g.db + p.Options.preampDb;
    if (std::isfinite(g.peakDb)) db = std::min(db, kPeakCeilingDbtp - g.peakDb);
    return std::clamp(db, -kMostGainDb, kMostGainDb);
}

int32_t songStartMs(const Painel& p, int song) {
    if (!p.Options.skipSilence) return 0;
    const kit::SongAnalysis* a = analysisOf(p, song);
    if (!a || !a->hasSoundBounds() || a->soundStartMs < 1.0) return 0;
    return static_cast<int32_t>(std::floor(a->soundStartMs));
}

void songLoaded(Painel& p, int deck, int song) {
    if (song < 1 || song > 200) return;
    if (const int32_t start = songStartMs(p, song); start > 0) p.AudioFile[deck]->setPosition(start);
    levelDeck(p, deck, song);
}

void levelDeck(Painel& p, int deck, int song) {
    if (deck < 0 || deck > 1) return;
    const float gain = static_cast<float>(std::pow(10.0, levelGainDb(p, song) / 20.0));
    if (gain == p.DeckGain[deck]) return;
    p.DeckGain[deck] = gain;
    p.WaveMixer.setInputGain(deck, gain);
}

void analysesArrived(Painel& p) {
    // A song preloaded before its analysis came still waits at its first frame.
    prepareHeldSong(p);
}

void prepareHeldSong(Painel& p) {
    const int idle = p.idleDeck(), next = p.CurrentSong + 1;
    if (p.MixTimer.interval() == 0 || !p.NextLoaded || p.MixStarted || p.ChainedDeck >= 0 || next > p.SongCount) return;
    kit::AudioFile& deck = *p.AudioFile[idle];
    if (!p.WaveMixer.inputStopped(idle) || deck.fileName() != p.Songs[next].Path) return;
    // Where a load leaves it: the first frame, or the first sound as skip silence found it.
    const int32_t at = deck.position(), start = songStartMs(p, next);
    const kit::SongAnalysis* a = analysisOf(p, next);
    const bool asLoaded =
        at == 0 || (a && a->hasSoundBounds() && at == static_cast<int32_t>(std::floor(a->soundStartMs)));
    if (!asLoaded) return;
    if (at != start) deck.setPosition(start);
    levelDeck(p, idle, next);
}

void wantAnalyses(Painel& p, int from) {
    if (!p.host.analysis || (!p.Options.skipSilence && p.Options.level == Levelling::Off)) return;
    std::vector<std::string> paths;
    for (int s = std::max<int>(from > 0 ? from : p.CurrentSong, 1); s <= p.SongCount; ++s)
        paths.push_back(p.Songs[s].Path);
    if (!paths.empty()) p.host.analysis->want(paths);
}

}  // namespace player
