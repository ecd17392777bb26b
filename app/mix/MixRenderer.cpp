#include "app/mix/MixRenderer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"

namespace mix {

namespace {

std::string baseName(const std::string& path) { return player::fileNameOf(path); }

bool parseInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

bool parseSeconds(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) && v >= 0;
}

}  // namespace

bool parseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
    auto value = [&](size_t& i, const std::string& name, std::string& out) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    bool inputsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (inputsOnly || a.empty() || a[0] != '-' || a == "-") {
            o.inputs.push_back(a);
        } else if (a == "--") {
            inputsOnly = true;
        } else if (a == "--settings") {
            if (!value(i, a, o.settingsPath)) return false;
        } else if (a == "--mix-time") {
            long ms = 0;
            if (!value(i, a, v)) return false;
            if (!parseInt(v, ms) || (ms != 280 && ms != 1000 && ms != 2500 && ms != 3500)) {
                error = "--mix-time must be 280, 1000, 2500 or 3500";
                return false;
            }
            o.mixTime = static_cast<int>(ms);
        } else if (a == "--pitch") {
            long p = 0;
            if (!value(i, a, v)) return false;
            if (!parseInt(v, p) || p < -20 || p > 20) {
                error = "--pitch must be a whole number from -20 to 20";
                return false;
            }
            o.pitch = static_cast<int>(p);
        } else if (a == "--next-at") {
            double s = 0;
            if (!value(i, a, v)) return false;
            if (!parseSeconds(v, s)) {
                error = "--next-at must be a number of seconds, 0 or more";
                return false;
            }
            o.nextAt.push_back(s);
        } else if (a == "-o") {
            if (!value(i, a, o.outPath)) return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.outPath.empty()) {
        error = "no output file (-o OUT.wav)";
        return false;
    }
    if (o.inputs.empty()) {
        error = "no input files";
        return false;
    }
    std::sort(o.nextAt.begin(), o.nextAt.end());
    return true;
}

std::string mixTimeText(int64_t ms) {
    if (ms < 0) ms = 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

std::vector<std::string> readPlaylistFile(const std::string& path, bool& ok) {
    std::vector<std::string> lines;
    ok = player::readPlaylistFile(path, lines);
    return lines;
}

// The engine's mixer, noting each song start as it is heard in the mix.
class RecordingMixer final : public kit::WaveMixer {
public:
    RecordingMixer(kit::WaveMixer& inner, kit::EventLoop& loop, std::array<kit::AudioFile*, 2> decks)
        : inner_(inner), loop_(loop), decks_(decks) {
        // Engine notifications arrive on the loop; pass them on to the player.
        inner_.onInputFinished = [this](int input) {
            if (onInputFinished) onInputFinished(input);
        };
    }
    bool inputStopped(int input) const override { return inner_.inputStopped(input); }
    void setInputStopped(int input, bool stopped) override {
        bool starts = !stopped && inner_.inputStopped(input);
        inner_.setInputStopped(input, stopped);
        if (starts && !decks_[input]->fileName().empty())
            starts_.push_back(TrackStart{loop_.nowMs(), decks_[input]->fileName()});
    }
    int32_t volume() const override { return inner_.volume(); }
    void setVolume(int32_t v) override { inner_.setVolume(v); }

    std::vector<TrackStart> starts_;

private:
    kit::WaveMixer& inner_;
    kit::EventLoop& loop_;
    std::array<kit::AudioFile*, 2> decks_;
};

namespace {

// The engine's chain with the recording mixer in the mixer's place.
class RecordingChain final : public kit::AudioChain {
public:
    RecordingChain(engine::Engine& e, kit::EventLoop& loop)
        : engine_(e), mixer_(e.waveMixer(), loop, {&e.audioFile(0), &e.audioFile(1)}) {}
    kit::AudioFile& audioFile(int deck) override { return engine_.audioFile(deck); }
    kit::AudioFile& tempFile() override { return engine_.tempFile(); }
    kit::Pitch& pitch(int deck) override { return engine_.pitch(deck); }
    kit::WaveMixer& waveMixer() override { return mixer_; }
    kit::RingBuffer& ringBuffer() override { return engine_.ringBuffer(); }
    kit::Equalizer& eq() override { return engine_.eq(); }
    kit::WaveOut& waveOut() override { return engine_.waveOut(); }
    kit::Connector& connector() override { return engine_.connector(); }
    RecordingMixer& mixer() { return mixer_; }

private:
    engine::Engine& engine_;
    RecordingMixer mixer_;
};

}  // namespace

MixSession::MixSession(const std::string& settingsPath, engine::OfflineOptions output)
    : engine_(engine::Engine::createOffline(clock_, std::move(output))) {
    auto chain = std::make_unique<RecordingChain>(*engine_, clock_);
    mixer_ = &chain->mixer();
    chain_ = std::move(chain);
    // The settings file is read at start-up and never written back: unload is not run.
    painel_ = std::make_unique<player::Painel>(
        player::PainelHost{clock_, *chain_, nullptr, settingsPath, [] { return std::string("00:00"); }});
    painel_->load();
}

MixSession::~MixSession() = default;

std::vector<std::string> MixSession::addInput(const std::string& path) {
    std::vector<std::string> refused;
    player::Painel& p = *painel_;
    auto addSong = [&](const std::string& song, bool fromPlaylist) {
        if (p.SongCount >= 200) {
            refused.push_back(song);
            return;
        }
        // Playlist lines are tried as the player's Open tries them.
        std::string shown = fromPlaylist ? player::probeLine(p, song) : song;
        if (!fromPlaylist) p.TempFile.setFileName(song);
        std::string accepted = shown.empty() ? std::string() : p.TempFile.fileName();
        if (accepted.empty()) {
            refused.push_back(song);
            return;
        }
        // A playlist's row shows the path as the file has it, a song's as the probe read it.
        player::appendSong(p, fromPlaylist ? shown : accepted, accepted, p.TempFile.duration());
        p.NextLoaded = false;
    };
    if (player::isPlaylistFileName(path)) {
        bool ok = false;
        auto songs = readPlaylistFile(path, ok);
        if (!ok) refused.push_back(path);
        for (const auto& s : songs) addSong(s, true);
    } else {
        addSong(path, false);
    }
    return refused;
}

void MixSession::chooseMixTime(int ms) {
    player::Painel& p = *painel_;
    kit::LEDX* led = ms == 280 ? &p.AMLedOff : ms == 1000 ? &p.AMLed1 : ms == 3500 ? &p.AMLed3 : &p.AMLed2;
    // A click on the lit LED turns it off; only click when that changes the time to ms.
    if (led->ledColor() == 0x00004080 || p.MixTime != ms) led->userClick();
}

void MixSession::play() {
    played_ = true;
    painel_->PLAY.userClick();
}

bool MixSession::stopped() const { return played_ && painel_->MixTimer.interval() == 0; }

void MixSession::advance(int64_t ms) {
    clock_.advanceUntil([this] { return stopped(); }, ms);
}

const std::vector<TrackStart>& MixSession::tracklist() const { return mixer_->starts_; }

int64_t MixSession::expectedMs() const {
    const player::Painel& p = *painel_;
    int64_t total = 0;
    for (int n = 1; n <= p.PlayList.listCount(); ++n) total += std::max<int32_t>(p.Songs[n].Length, 0);
    total -= int64_t{std::max<int16_t>(p.MixTime, 0)} * std::max(p.PlayList.listCount() - 1, 0);
    return std::max<int64_t>(total, 1);
}

namespace {

void progress(std::FILE* err, double fraction, double secondsLeft) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    constexpr int kWidth = 40;
    int filled = static_cast<int>(fraction * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '-');
    int left = static_cast<int>(std::lround(std::max(secondsLeft, 0.0)));
    std::fprintf(err, "\r[%s] %3d%%  %d:%02d left ", bar.c_str(), static_cast<int>(fraction * 100), left / 60,
                 left % 60);
    std::fflush(err);
}

}  // namespace

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Options o;
    std::string error;
    if (!parseArgs(args, o, error)) {
        std::fprintf(err, "corvane-mix: %s\n", error.c_str());
        return 2;
    }
    if (!o.settingsPath.empty() && !std::ifstream(o.settingsPath)) {
        std::fprintf(err, "corvane-mix: cannot read settings file %s\n", o.settingsPath.c_str());
        return 2;
    }
    if (std::FILE* f = std::fopen(o.outPath.c_str(), "ab")) {
        std::fclose(f);
    } else {
        std::fprintf(err, "corvane-mix: cannot write %s\n", o.outPath.c_str());
        return 1;
    }

    auto session = std::make_unique<MixSession>(o.settingsPath, engine::OfflineOptions{o.outPath, false});
    for (const auto& input : o.inputs)
        for (const auto& r : session->addInput(input)) std::fprintf(err, "corvane-mix: refused %s\n", r.c_str());
    if (session->painel().SongCount == 0) {
        session.reset();
        std::remove(o.outPath.c_str());
        std::fprintf(err, "corvane-mix: no input accepted\n");
        return 1;
    }

    player::Painel& p = session->painel();
    kit::VirtualClock& clock = session->clock();
    if (o.mixTime) session->chooseMixTime(o.mixTime);
    session->play();
    if (o.pitch) p.SliderP.setValue(*o.pitch);

    const bool showProgress = ::isatty(::fileno(err)) != 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const int64_t expected = session->expectedMs();
    // Pitch at -20 plays 25 % longer; anything far beyond that is a player that never stops.
    const int64_t limit =
        expected * 13 / 10 + 60000 + static_cast<int64_t>(o.nextAt.empty() ? 0 : o.nextAt.back() * 1000);
    size_t printed = 0, nextClick = 0;
    auto printTracks = [&] {
        for (; printed < session->tracklist().size(); ++printed) {
            const auto& t = session->tracklist()[printed];
            std::fprintf(out, "%s %s\n", mixTimeText(t.ms).c_str(), baseName(t.path).c_str());
        }
        std::fflush(out);
    };
    bool hung = false;
    while (!session->stopped()) {
        printTracks();
        int64_t now = clock.nowMs();
        if (now > limit) {
            hung = true;
            break;
        }
        int64_t target = now + 250;
        if (nextClick < o.nextAt.size()) {
            int64_t at = std::llround(o.nextAt[nextClick] * 1000.0);
            if (at <= now) {
                // The click lands once the auto-mix has preloaded the song it starts.
                while (!p.NextLoaded && !session->stopped() && clock.nowMs() < now + 50) session->advance(1);
                if (!session->stopped()) p.NextBtn.userClick();
                ++nextClick;
                continue;
            }
            target = std::min(target, at);
        }
        session->advance(target - now);
        if (showProgress) {
            double done = static_cast<double>(clock.nowMs()) / static_cast<double>(expected);
            double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            double left = done > 0 ? wall / std::min(done, 0.99) * (1 - std::min(done, 0.99)) : 0;
            progress(err, std::min(done, 0.99), left);
        }
    }
    printTracks();
    if (showProgress) {
        progress(err, 1.0, 0);
        std::fputc('\n', err);
    }
    if (hung) std::fprintf(err, "corvane-mix: the player did not stop after the last song\n");
    if (!session->output().finishOutput()) {
        std::fprintf(err, "corvane-mix: cannot write %s\n", o.outPath.c_str());
        return 1;
    }
    return hung ? 1 : 0;
}

}  // namespace mix
