#include "app/mix/MixRenderer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

#include "engine/dsp/PitchStage.h"
#include "player/mixing/Mixing.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"
#include "player/transport/Refusal.h"
#include "player/transport/Transport.h"

namespace mix {

namespace {

std::string baseName(const std::string& path) { return player::fileNameOf(path); }

// The song table's slots 1..200.
constexpr int16_t kTableSlots = static_cast<int16_t>(std::tuple_size_v<decltype(player::Painel::Songs)> - 1);
// 200 songs of the longest length a slot can hold, at the slowest pitch.
constexpr double kLongestRenderMs = 200.0 * 2147483647.0 * 1.25;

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
            if (!parseInt(v, ms) || !player::isMixTime(ms)) {
                error = "--mix-time must be 280, 1000, 2500 or 3500";
                return false;
            }
            o.mixTime = static_cast<int>(ms);
        } else if (a == "--pitch") {
            long p = 0;
            if (!value(i, a, v)) return false;
            // The range is the pitch slider's; run() holds the value to it.
            if (!parseInt(v, p) || p < -1000 || p > 1000) {
                error = "--pitch must be a whole number";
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
            if (s > kLongestRenderMs / 1000.0) {
                error = "--next-at " + v + " is beyond the end of any mix";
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
    if (o.outPath == "-") {
        // A WAV header counts its data before the data, so a pipe cannot take one.
        error = "-o - is not supported: the WAV must go to a file";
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
            // A song chained behind the one that ran out started on its own, on that frame.
            if (!inner_.inputStopped(input) && !decks_[input]->fileName().empty())
                starts_.push_back(TrackStart{loop_.nowMs(), decks_[input]->fileName()});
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
    player::Painel& p = *painel_;
    // As the player's own ways in add a path: a song probed, a playlist read
    // and each of its lines probed, in order, up to a full table.
    player::Appended r = player::AppendPaths(p, {path});
    p.NextLoaded = false;
    if (r.full) r.refused.push_back(path);
    return r.refused;
}

void MixSession::chooseMixTime(int ms) {
    player::Painel& p = *painel_;
    kit::LEDX* led = player::mixTimeLed(p, ms);
    if (!led) return;
    // A click on the lit LED turns it off; only click when that changes the time to ms.
    if (led->ledColor() == player::kMixLedDim || p.MixTime != ms) led->userClick();
}

void MixSession::setPitch(int v) {
    player::Painel& p = *painel_;
    // The slider sets the active deck only (the window's way); the render's
    // promise is one speed throughout, so the other deck gets it too.
    p.SliderP.setValue(v);
    for (int d = 0; d < 2; ++d) chain_->pitch(d).setAmount(static_cast<float>(v));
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

namespace {

bool sameFile(const struct stat& a, const std::string& path) {
    struct stat b {};
    return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary file the render goes to, removed unless it was renamed into
// place; also on SIGINT and SIGTERM, from the handler itself.
char gTempPath[8192];
volatile sig_atomic_t gTempLive = 0;

extern "C" void onSignal(int sig) {
    if (gTempLive) ::unlink(gTempPath);
    ::_exit(128 + sig);
}

// The mix goes to a ReplacingFile, whose temporary file is removed unless it
// was renamed into place; also on SIGINT and SIGTERM, from the handler itself.
class TempOutput {
public:
    ~TempOutput() { discard(); }
    // A new file beside the one `given` names (or will name); false with the
    // reason when none can be made, or `given` is no regular file or new name.
    bool create(const std::string& given, std::string& why) {
        player::SaveResult r = file_.open(given);
        if (r && file_.temporaryPath().size() >= sizeof gTempPath) r = {false, std::strerror(ENAMETOOLONG)};
        if (!r) {
            file_.discard();
            why = r.why;
            return false;
        }
        std::memcpy(gTempPath, file_.temporaryPath().c_str(), file_.temporaryPath().size() + 1);
        gTempLive = 1;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGINT, &sa, &oldInt_);
        ::sigaction(SIGTERM, &sa, &oldTerm_);
        handlers_ = true;
        return true;
    }
    const std::string& path() const { return file_.temporaryPath(); }
    // The file the mix replaces or creates (through a link, its target).
    const std::string& target() const { return file_.target(); }
    // Flushes the finished file to disk and renames it over the target.
    bool commit(std::string& why) {
        player::SaveResult r = file_.commit();
        gTempLive = 0;
        restore();
        if (!r) why = r.why;
        return r.ok;
    }
    void discard() {
        gTempLive = 0;
        file_.discard();
        restore();
    }

private:
    void restore() {
        if (!handlers_) return;
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        handlers_ = false;
    }
    player::ReplacingFile file_;
    struct sigaction oldInt_ {
    }, oldTerm_{};
    bool handlers_ = false;
};

}  // namespace

int64_t MixSession::longestMs() const {
    const player::Painel& p = *painel_;
    // Every song played whole, one after the other, at the slower of the two
    // decks' speeds (either may play any song), and a block of slack per change-over.
    double slowest = 2.0;
    for (int d = 0; d < 2; ++d)  // A 44.1 kHz song's step is the deck's speed alone.
        slowest = std::min(slowest, engine::PitchStage::sourceStep(44100, chain_->pitch(d).amount()));
    double total = 0;
    for (int n = 1; n <= p.SongCount; ++n) total += std::max<int32_t>(p.Songs[n].Length, 0);
    total /= slowest;
    return static_cast<int64_t>(std::ceil(total)) + int64_t{p.SongCount} * 20 + 1000;
}

int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Options o;
    std::string error;
    if (!parseArgs(args, o, error)) {
        std::fprintf(err, "corvane-mix: %s\n", error.c_str());
        return 2;
    }
    if (!o.settingsPath.empty()) {
        int fd = player::openRegularFile(o.settingsPath, &error);
        if (fd < 0) {
            std::fprintf(err, "corvane-mix: cannot read settings file %s: %s\n", o.settingsPath.c_str(), error.c_str());
            return 2;
        }
        ::close(fd);
    }
    TempOutput temp;
    if (!temp.create(o.outPath, error)) {
        std::fprintf(err, "corvane-mix: cannot write %s: %s\n", o.outPath.c_str(), error.c_str());
        return 1;
    }
    struct stat outStat {};
    const bool outExists = ::stat(temp.target().c_str(), &outStat) == 0;
    auto isOutput = [&](const std::string& path) { return outExists && sameFile(outStat, path); };
    std::vector<std::string> named = o.inputs;
    if (!o.settingsPath.empty()) named.push_back(o.settingsPath);
    for (const auto& input : named)
        if (isOutput(input)) {
            std::fprintf(err, "corvane-mix: the output %s is also an input (%s)\n", o.outPath.c_str(), input.c_str());
            return 2;
        }
    auto session = std::make_unique<MixSession>(o.settingsPath, engine::OfflineOptions{temp.path(), false});
    if (const kit::SliderX& slider = session->painel().SliderP;
        o.pitch && (*o.pitch < slider.minValue() || *o.pitch > slider.maxValue())) {
        std::fprintf(err, "corvane-mix: --pitch must be a whole number from %d to %d\n", slider.minValue(),
                     slider.maxValue());
        return 2;
    }
    for (const auto& input : o.inputs) {
        auto refused = session->addInput(input);
        const bool full = session->painel().SongCount >= kTableSlots && !refused.empty() && refused.back() == input;
        for (size_t k = 0; k < refused.size(); ++k) {
            const std::string& r = refused[k];
            const bool whole = r == input && k + 1 == refused.size();
            std::string why = full && whole                            ? "the playlist holds 200 songs"
                              : whole && player::isPlaylistFile(input) ? player::whyPlaylistRefused(r)
                                                                       : player::whySongRefused(r);
            std::fprintf(err, "corvane-mix: refused %s: %s\n", r.c_str(), why.c_str());
        }
    }
    player::Painel& p = session->painel();
    for (int n = 1; n <= p.SongCount; ++n)
        if (isOutput(p.Songs[n].Path)) {
            std::fprintf(err, "corvane-mix: the output %s is also an input (%s)\n", o.outPath.c_str(),
                         p.Songs[n].Path.c_str());
            return 2;
        }
    if (p.SongCount == 0) {
        std::fprintf(err, "corvane-mix: no input accepted\n");
        return 1;
    }
    if (o.pitch) session->setPitch(*o.pitch);
    // No render of these songs lasts longer; a valid playlist never reaches it.
    const int64_t longest = session->longestMs();
    if (!o.nextAt.empty() && o.nextAt.back() * 1000.0 > static_cast<double>(longest)) {
        std::fprintf(err, "corvane-mix: --next-at %g is beyond the end of the mix (at most %lld s)\n", o.nextAt.back(),
                     static_cast<long long>(longest / 1000));
        return 2;
    }

    kit::VirtualClock& clock = session->clock();
    if (o.mixTime) session->chooseMixTime(o.mixTime);
    session->play();

    const bool showProgress = ::isatty(::fileno(err)) != 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const int64_t expected = session->expectedMs();
    // With neither deck playing for this long, the player is not going to stop.
    constexpr int64_t kIdleMs = 3000;
    int64_t idleSince = -1;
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
        bool idle = p.WaveMixer.inputStopped(0) && p.WaveMixer.inputStopped(1);
        if (!idle) idleSince = -1;
        if (idle && idleSince < 0) idleSince = now;
        if (now >= longest || (idleSince >= 0 && now - idleSince >= kIdleMs)) {
            hung = true;
            break;
        }
        int64_t target = std::min(now + 250, longest);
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
    if (!session->output().finishOutput()) {
        std::fprintf(err, "corvane-mix: cannot write %s: %s\n", o.outPath.c_str(),
                     session->output().outputError().c_str());
        return 1;
    }
    const int64_t bytes = session->output().framesOut() * 4;
    session.reset();
    if (hung) {
        std::fprintf(err, "corvane-mix: the player did not stop after the last song\n");
        return 1;
    }
    if (!temp.commit(error)) {
        std::fprintf(err, "corvane-mix: cannot write %s: %s\n", o.outPath.c_str(), error.c_str());
        return 1;
    }
    // A WAV header counts at most 4 GiB; libsndfile then writes RF64.
    if (bytes > 0xFFFFFFFFLL - 44)
        std::fprintf(err, "corvane-mix: %s holds more than a WAV can (4 GiB), written as RF64\n", o.outPath.c_str());
    return 0;
}

}  // namespace mix
