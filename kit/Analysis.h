#pragma once
// What a pass over a song's sound finds: where the sound starts and ends
// inside the file (its silent head and tail left out) and how loud it is.
// Found in the background and cached; the window's side only looks it up,
// and a song not yet analysed plays as if it had no analysis.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kit {

struct SongAnalysis {
    // Milliseconds from the file's first frame, at normal speed: the first
    // sound above silence, the end of the last, and the decoded length.
    double soundStartMs = 0.0, soundEndMs = 0.0, lengthMs = 0.0;
    // EBU R128: integrated loudness (LUFS) and true peak (dBTP); NaN when the
    // song is silence throughout or could not be measured.
    double loudnessLufs = NAN, truePeakDbtp = NAN;
    // The file's own ReplayGain tags, when it has them (dB, and peak as a
    // linear sample value); NaN where absent.
    double tagTrackGainDb = NAN, tagTrackPeak = NAN, tagAlbumGainDb = NAN, tagAlbumPeak = NAN;
    // The album tag, for levelling by album.
    std::string album;
    bool hasSoundBounds() const { return soundEndMs > soundStartMs; }
    bool hasLoudness() const { return std::isfinite(loudnessLufs); }
};

class AnalysisSource {
public:
    virtual ~AnalysisSource() = default;
    // Loop thread. Has these paths analysed in the background, in order, each
    // once (from the cache when the file is unchanged); it never waits.
    virtual void want(const std::vector<std::string>& paths) = 0;
    // Loop thread: the path's analysis, nullptr until there is one.
    virtual const SongAnalysis* find(const std::string& path) const = 0;
    // Loop thread: runs once new analyses can be found.
    std::function<void()> onAnalysed;
};

}  // namespace kit
