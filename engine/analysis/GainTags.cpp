// The ReplayGain values a file's tags carry, through TagLib: the same keys in
// ID3v2 TXXX frames, APE tags and Vorbis comments, RVA2 frames where an MP3
// has only those, and Opus' R128 gains.
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/relativevolumeframe.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "engine/analysis/Analyse.h"

namespace engine {

namespace {

// ReplayGain's own range is far smaller; beyond these a tag is broken.
constexpr double kMaxGainDb = 60.0;
constexpr double kMaxPeak = 100.0;
constexpr size_t kMaxAlbum = 1024;

// "-6.54 dB", "+2.10 dB", "0.988525": read without the locale, which might
// want a decimal comma.
double number(const TagLib::String& text) {
    const std::string s = text.stripWhiteSpace().to8Bit(true);
    const char* p = s.data();
    const char* end = s.data() + s.size();
    if (p < end && *p == '+') ++p;
    double v = NAN;
    auto [rest, ec] = std::from_chars(p, end, v);
    if (ec != std::errc() || !std::isfinite(v)) return NAN;
    while (rest < end && std::isspace(static_cast<unsigned char>(*rest))) ++rest;
    if (rest != end && !((end - rest == 2) && std::tolower(static_cast<unsigned char>(rest[0])) == 'd' &&
                         std::tolower(static_cast<unsigned char>(rest[1])) == 'b'))
        return NAN;
    return v;
}

double gainOf(const TagLib::PropertyMap& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->second.isEmpty()) return NAN;
    const double v = number(it->second.front());
    return std::fabs(v) <= kMaxGainDb ? v : NAN;
}

double peakOf(const TagLib::PropertyMap& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || it->second.isEmpty()) return NAN;
    const double v = number(it->second.front());
    return v >= 0.0 && v < kMaxPeak ? v : NAN;
}

// Fills what is still missing from one tag's properties.
void fromProperties(const TagLib::PropertyMap& map, kit::SongAnalysis& a) {
    if (std::isnan(a.tagTrackGainDb)) a.tagTrackGainDb = gainOf(map, "REPLAYGAIN_TRACK_GAIN");
    if (std::isnan(a.tagTrackPeak)) a.tagTrackPeak = peakOf(map, "REPLAYGAIN_TRACK_PEAK");
    if (std::isnan(a.tagAlbumGainDb)) a.tagAlbumGainDb = gainOf(map, "REPLAYGAIN_ALBUM_GAIN");
    if (std::isnan(a.tagAlbumPeak)) a.tagAlbumPeak = peakOf(map, "REPLAYGAIN_ALBUM_PEAK");
}

// Opus' gains are Q7.8 dB towards -23 LUFS, 5 dB under ReplayGain's -18.
void fromOpus(const TagLib::PropertyMap& map, kit::SongAnalysis& a) {
    auto q78 = [&map](const char* key) -> double {
        auto it = map.find(key);
        if (it == map.end() || it->second.isEmpty()) return NAN;
        const double v = number(it->second.front());
        return std::isfinite(v) && std::fabs(v) <= 32767.0 ? v / 256.0 + 5.0 : NAN;
    };
    if (std::isnan(a.tagTrackGainDb)) a.tagTrackGainDb = q78("R128_TRACK_GAIN");
    if (std::isnan(a.tagAlbumGainDb)) a.tagAlbumGainDb = q78("R128_ALBUM_GAIN");
}

// RVA2's master volume, "track" or "album" by its identification. Its peak
// field has no agreed form, so only the gain is taken.
void fromRva2(TagLib::ID3v2::Tag* tag, kit::SongAnalysis& a) {
    if (!tag) return;
    for (TagLib::ID3v2::Frame* f : tag->frameList("RVA2")) {
        auto* rva = dynamic_cast<TagLib::ID3v2::RelativeVolumeFrame*>(f);
        if (!rva) continue;
        const double db = rva->volumeAdjustment(TagLib::ID3v2::RelativeVolumeFrame::MasterVolume);
        if (!std::isfinite(db) || std::fabs(db) > kMaxGainDb) continue;
        const std::string id = rva->identification().upper().to8Bit(true);
        double& into = id == "ALBUM" ? a.tagAlbumGainDb : a.tagTrackGainDb;
        if (std::isnan(into)) into = db;
    }
}

std::string albumOf(const TagLib::String& s) {
    std::string out = s.stripWhiteSpace().to8Bit(true);
    if (out.size() > kMaxAlbum) {
        size_t cut = kMaxAlbum;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return out;
}

}  // namespace

void readGainTags(const std::string& path, kit::SongAnalysis& into) {
    kit::SongAnalysis found;
    try {
        TagLib::FileRef ref(path.c_str(), false);
        if (ref.isNull()) return;
        if (TagLib::Tag* tag = ref.tag()) found.album = albumOf(tag->album());
        TagLib::File* file = ref.file();
        if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file)) {
            // The file's properties would show only its ID3v2 tag; mp3gain writes APE.
            if (mp3->hasID3v2Tag()) fromProperties(mp3->ID3v2Tag()->properties(), found);
            if (mp3->hasAPETag()) fromProperties(mp3->APETag()->properties(), found);
            if (mp3->hasID3v2Tag()) fromRva2(mp3->ID3v2Tag(), found);
        } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
            if (wav->hasID3v2Tag()) {
                fromProperties(wav->ID3v2Tag()->properties(), found);
                fromRva2(wav->ID3v2Tag(), found);
            }
        } else if (file) {
            const TagLib::PropertyMap map = file->properties();
            fromProperties(map, found);
            if (dynamic_cast<TagLib::Ogg::Opus::File*>(file)) fromOpus(map, found);
        }
    } catch (...) {
        return;  // broken tags give nothing; the sound is still measured
    }
    into.tagTrackGainDb = found.tagTrackGainDb;
    into.tagTrackPeak = found.tagTrackPeak;
    into.tagAlbumGainDb = found.tagAlbumGainDb;
    into.tagAlbumPeak = found.tagAlbumPeak;
    into.album = std::move(found.album);
}

}  // namespace engine
