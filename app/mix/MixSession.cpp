#include "app/mix/MixSession.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/dsp/PitchStage.h"
#include "player/mixing/Mixing.h"

namespace mix {

std::string mixTimeText(int64_t ms) {
    if (ms < 0) ms = 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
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
    void setInputGain(int input, float gain) override { inner_.setInputGain(input, gain); }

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
    painel_ = std::make_unique<player::Painel>(player::PainelHost{
        clock_, *chain_, nullptr, settingsPath, [] { return std::string("00:00"); }, nullptr, &analyses_});
    painel_->load();
}

MixSession::~MixSession() = default;

player::Appended MixSession::addInput(const std::string& path) {
    // As the player's own ways in add a path: a song probed, a playlist read
    // and each of its lines probed, in order, up to a full table.
    player::Appended r = player::AppendPaths(*painel_, {path});
    painel_->NextLoaded = false;
    return r;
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

void AnalyseOnAsk::want(const std::vector<std::string>& paths) {
    if (!analyse_) return;
    for (const std::string& path : paths)
        if (!known_.count(path)) known_.emplace(path, analyse_(path));
}

const kit::SongAnalysis* AnalyseOnAsk::find(const std::string& path) const {
    auto it = known_.find(path);
    return it == known_.end() ? nullptr : &it->second;
}

void MixSession::setSongOptions(const player::SongOptions& options, AnalyseOnAsk::Analyser analyse) {
    analyses_.setAnalyser(std::move(analyse));
    painel_->Options = options;
}

void MixSession::play() {
    played_ = true;
    painel_->PLAY.userClick();
}

bool MixSession::stopped() const { return played_ && painel_->MixTimer.interval() == 0; }

void MixSession::advance(int64_t ms) {
    clock_.advanceUntil([this] { return stopped(); }, ms);
}

bool MixSession::playThrough(const std::vector<double>& nextAt, int64_t limitMs,
                             const std::function<void()>& afterStep) {
    player::Painel& p = *painel_;
    // With neither deck playing for this long, the player is not going to stop.
    constexpr int64_t kIdleMs = 3000;
    int64_t idleSince = -1;
    size_t nextClick = 0;
    while (!stopped()) {
        const int64_t now = clock_.nowMs();
        const bool idle = p.WaveMixer.inputStopped(0) && p.WaveMixer.inputStopped(1);
        if (!idle) idleSince = -1;
        if (idle && idleSince < 0) idleSince = now;
        if (now >= limitMs || (idleSince >= 0 && now - idleSince >= kIdleMs)) return false;
        int64_t target = std::min(now + 250, limitMs);
        if (nextClick < nextAt.size()) {
            const int64_t at = std::llround(nextAt[nextClick] * 1000.0);
            if (at <= now) {
                // The click lands once the auto-mix has preloaded the song it starts.
                while (!p.NextLoaded && !stopped() && clock_.nowMs() < now + 50) advance(1);
                if (!stopped()) p.NextBtn.userClick();
                ++nextClick;
                continue;
            }
            target = std::min(target, at);
        }
        advance(target - now);
        afterStep();
    }
    return true;
}

const std::vector<TrackStart>& MixSession::tracklist() const { return mixer_->starts_; }

int64_t MixSession::expectedMs() const {
    const player::Painel& p = *painel_;
    int64_t total = 0;
    for (int n = 1; n <= p.PlayList.listCount(); ++n) total += std::max<int32_t>(p.Songs[n].Length, 0);
    total -= int64_t{std::max<int16_t>(p.MixTime, 0)} * std::max(p.PlayList.listCount() - 1, 0);
    return std::max<int64_t>(total, 1);
}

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

}  // namespace mix
