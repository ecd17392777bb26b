#pragma once
// Tone songs whose samples the test knows exactly, and the tools to find in the
// rendered output where each one starts. Two 16-bit songs summed at full level
// come out as the exact sum of their samples, so the output can be rebuilt
// from the songs and their onsets and compared sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "player/playlist/Playlist.h"
#include "player/shell/Painel.h"
#include "tests/support/Fixtures.h"

namespace testing_support {

constexpr int kMixRate = 44100;

struct ToneSong {
    std::string path;
    int ms = 0;
    std::vector<int16_t> mono;  // the same on both channels
};

// A cosine (so that its first sample is loud) of `ms` at `hz`, amplitude 0.3.
inline ToneSong toneSong(const fixtures::TempDir& dir, const std::string& name, int ms, double hz) {
    ToneSong s;
    s.path = dir.file(name);
    s.ms = ms;
    int64_t frames = int64_t{ms} * kMixRate / 1000;
    std::vector<int16_t> stereo;
    for (int64_t n = 0; n < frames; ++n) {
        auto v = static_cast<int16_t>(std::lround(0.3 * 32767 * std::cos(2 * std::numbers::pi * hz * n / kMixRate)));
        s.mono.push_back(v);
        stereo.push_back(v);
        stereo.push_back(v);
    }
    fixtures::writeWav16(s.path, stereo, 2, kMixRate);
    return s;
}

// Probes the file as song loading does and appends it to the playlist.
inline bool addSong(player::Painel& p, const std::string& path) {
    p.TempFile.setFileName(path);
    if (p.TempFile.fileName().empty()) return false;
    player::appendSong(p, p.TempFile.fileName(), p.TempFile.fileName(), p.TempFile.duration());
    return true;
}

// The left channel of interleaved stereo; fails the test when right differs.
inline std::vector<int16_t> leftChannel(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> left(stereo.size() / 2);
    size_t differ = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = stereo[2 * i];
        differ += stereo[2 * i] != stereo[2 * i + 1];
    }
    EXPECT_EQ(differ, 0u) << "left and right differ";
    return left;
}

struct Placed {
    const ToneSong* song;
    int64_t onset;  // frame of the output where its first sample is heard
};

// What the output must hold: every placed song summed, silence elsewhere.
inline int32_t modelAt(const std::vector<Placed>& placed, int64_t n) {
    int32_t v = 0;
    for (const auto& p : placed) {
        int64_t k = n - p.onset;
        if (k >= 0 && k < static_cast<int64_t>(p.song->mono.size())) v += p.song->mono[static_cast<size_t>(k)];
    }
    return v;
}

// First frame at or after `from` where the output is not the model; -1 when none.
inline int64_t firstDeparture(const std::vector<int16_t>& out, const std::vector<Placed>& placed, int64_t from) {
    for (int64_t n = from; n < static_cast<int64_t>(out.size()); ++n)
        if (out[static_cast<size_t>(n)] != modelAt(placed, n)) return n;
    return -1;
}

// Finds each song's onset in turn: the first frame the songs before it do not explain.
inline std::vector<int64_t> findOnsets(const std::vector<int16_t>& out, const std::vector<ToneSong>& songs) {
    std::vector<Placed> placed{{&songs[0], 0}};
    std::vector<int64_t> onsets{0};
    for (size_t k = 1; k < songs.size(); ++k) {
        int64_t n = firstDeparture(out, placed, onsets.back());
        if (n < 0) break;
        onsets.push_back(n);
        placed.push_back({&songs[k], n});
    }
    return onsets;
}

inline double framesToMs(int64_t frames) { return static_cast<double>(frames) * 1000.0 / kMixRate; }

// The longest run of frames with |sample| below `floor` between two frames.
inline int64_t longestQuietRun(const std::vector<int16_t>& out, int64_t from, int64_t to, int floor = 64) {
    int64_t run = 0, longest = 0;
    for (int64_t n = from; n < to && n < static_cast<int64_t>(out.size()); ++n) {
        run = std::abs(out[static_cast<size_t>(n)]) < floor ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Power of one frequency over a stretch of a signal (Hann window), as an amplitude.
inline double toneAmplitude(const std::vector<double>& x, int64_t from, int64_t count, double hz, int rate = kMixRate) {
    double w = 2 * std::numbers::pi * hz / rate, re = 0, im = 0, wsum = 0;
    for (int64_t i = 0; i < count; ++i) {
        double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (count - 1));
        double v = x[static_cast<size_t>(from + i)] * hann;
        re += v * std::cos(w * i);
        im -= v * std::sin(w * i);
        wsum += hann;
    }
    return 2 * std::hypot(re, im) / wsum;
}

}  // namespace testing_support
