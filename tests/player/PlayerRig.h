#pragma once
// The whole player on the virtual clock: the real engine rendering offline
// into memory, a scripted file dialog, and Painel loaded as at start-up.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "kit/Controls.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"

namespace testing_support {

// Answers the file dialog from a script, and records what it was asked.
struct ScriptedChooser : kit::FileChooser {
    std::deque<std::vector<std::string>> answers;  // an empty answer is a cancel
    std::vector<Request> requests;
    std::vector<std::string> choose(const Request& r) override {
        requests.push_back(r);
        if (answers.empty()) return {};
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Keeps what the window would have told the user.
struct ScriptedTeller : kit::MessageTeller {
    std::vector<std::string> told;
    void tell(const std::string& text) override { told.push_back(text); }
};

struct PlayerRig {
    explicit PlayerRig(std::string settingsPath = "", std::string clockText = "12:34",
                       kit::AnalysisSource* analysis = nullptr)
        : engine(engine::Engine::createOffline(clock, engine::OfflineOptions{"", true})),
          painel(player::PainelHost{clock, *engine, &chooser, std::move(settingsPath), [this] { return clock_; },
                                    &teller, analysis}),
          clock_(std::move(clockText)) {
        painel.load();
    }
    // Output so far as interleaved 16-bit stereo.
    const std::vector<int16_t>& out() const { return engine->captured(); }
    void setClockText(std::string t) { clock_ = std::move(t); }

    kit::VirtualClock clock;
    ScriptedChooser chooser;
    ScriptedTeller teller;
    std::unique_ptr<engine::Engine> engine;
    player::Painel painel;

private:
    std::string clock_;
};

}  // namespace testing_support
