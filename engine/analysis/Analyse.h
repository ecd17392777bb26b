#pragma once
// One decoding pass over a song: where its sound starts and ends, and how
// loud it is (EBU R128 integrated loudness and true peak, through
// libebur128), with the ReplayGain values and album name its tags carry.
//
// Thread contract: any thread but the audio ones (it decodes the whole
// file: tens of milliseconds per minute of music); each call on its own.
#include <atomic>
#include <string>

#include "kit/Analysis.h"

namespace engine {

// Silence is every 10 ms window whose louder channel stays at or under
// -60 dBFS RMS. 10 ms is short enough to place a start or end within a tick
// of the mix and long enough that a lone click does not count as music;
// -60 dBFS lies well above dither and encoder noise (-90 dBFS and below) and
// under the quietest end of a fade a listener still follows over the next
// song. The bounds are then put on the first and last sample above the same
// level inside those windows.
constexpr double kSilenceDbfs = -60.0;
constexpr double kSilenceWindowMs = 10.0;

// Never throws. A file that cannot be opened gives a length of 0 and no
// loudness; a damaged one is measured as far as it decodes. Its tags are read
// either way.
kit::SongAnalysis analyseFile(const std::string& path);
// The same, given up (what was found so far returned) once `stop` is set.
kit::SongAnalysis analyseFile(const std::string& path, const std::atomic<bool>* stop);

// Only the tags' part: the ReplayGain values (ID3v2 TXXX and RVA2, APE,
// Vorbis comments, Opus' R128 gains) and the album name.
void readGainTags(const std::string& path, kit::SongAnalysis& into);

}  // namespace engine
