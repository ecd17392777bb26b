#pragma once
// Generated songs for the player tests, and what the rig's output holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/player/PlayerRig.h"
#include "tests/support/Fixtures.h"

namespace testing_support {

constexpr int kRate = 44100;

// A folder of generated files.
struct Library {
    fixtures::TempDir dir;
    // A stereo 44.1 kHz sine of `ms` milliseconds at `amplitude`.
    std::string song(const std::string& name, int ms, float amplitude = 0.5f, double hz = 440.0) {
        std::string path = dir.file(name);
        fixtures::writeWav(path, fixtures::tone(int64_t{ms} * kRate / 1000, 2, kRate, hz, amplitude), 2, kRate);
        return path;
    }
    // `parts` of (ms, amplitude) one after another: lets a test hear where a song plays from.
    std::string steps(const std::string& name, const std::vector<std::pair<int, float>>& parts) {
        std::vector<float> all;
        for (auto [ms, amplitude] : parts) {
            auto t = fixtures::tone(int64_t{ms} * kRate / 1000, 2, kRate, 440.0, amplitude);
            all.insert(all.end(), t.begin(), t.end());
        }
        std::string path = dir.file(name);
        fixtures::writeWav(path, all, 2, kRate);
        return path;
    }
    std::string file(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        fixtures::writeBytes(path, bytes);
        return path;
    }
    std::string path(const std::string& name) const { return dir.file(name); }
};

// Adds each path with its own click on LoadSong, as a user picking one file at a time.
inline void addSongs(PlayerRig& rig, const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        rig.chooser.answers.push_back({p});
        rig.painel.LoadSong.userClick();
    }
}

// Largest sample magnitude of the output heard between two moments, 0..1.
inline double peak(const PlayerRig& rig, int64_t fromMs, int64_t toMs) {
    const auto& out = rig.out();
    size_t from = std::min(out.size(), static_cast<size_t>(fromMs * kRate / 1000 * 2));
    size_t to = std::min(out.size(), static_cast<size_t>(toMs * kRate / 1000 * 2));
    int m = 0;
    for (size_t i = from; i < to; ++i) m = std::max(m, std::abs(static_cast<int>(out[i])));
    return m / 32768.0;
}

inline double peakOfLast(const PlayerRig& rig, int64_t ms) {
    int64_t now = rig.clock.nowMs();
    return peak(rig, now - ms, now);
}

}  // namespace testing_support
