// The real device path: SDL2 -> a private PulseAudio daemon with a null sink,
// recorded from the sink's monitor with parec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Timing.h"

extern char** environ;

// libpulse keeps one allocation when a context fails to connect (the no-device
// case below); it is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

namespace {

constexpr int kRate = 44100;

bool onPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A child process started with extra environment, ended by its own pid.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outFile = "") {
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) envStrings.push_back(*e);
        envStrings.insert(envStrings.end(), env.begin(), env.end());
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { end(); }
    bool running() const { return pid_ > 0; }
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Killed outright, as a crash or the OOM killer would.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int st = 0;
        for (int i = 0; i < 300 && ::waitpid(pid_, &st, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(pid_, &st, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &st, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A PulseAudio daemon of our own: null sink "ctest", socket in a temp dir.
class PrivatePulse {
public:
    explicit PrivatePulse(const std::string& dir)
        : dir_(dir),
          socket_(dir + "/native"),
          env_{"PULSE_RUNTIME_PATH=" + dir, "XDG_RUNTIME_DIR=" + dir, "HOME=" + dir + "/home",
               "PULSE_SERVER=unix:" + socket_} {
        ::mkdir((dir + "/home").c_str(), 0700);
        // As root the daemon needs --system=false to run per user; it must not
        // leave when idle or when asked by a client.
        daemon_ = std::make_unique<Child>(
            std::vector<std::string>{"pulseaudio", "--daemonize=no", "-n", "--system=false", "--disallow-exit",
                                     "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--load=module-null-sink sink_name=ctest",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
            env_);
        for (int i = 0; i < 100 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool ready() const {
        std::string cmd = "PULSE_SERVER=unix:" + socket_ + " HOME=" + dir_ +
                          "/home pactl list short sinks 2>/dev/null | grep -q ctest";
        return daemon_->running() && std::system(cmd.c_str()) == 0;
    }
    const std::vector<std::string>& env() const { return env_; }
    const std::string& server() const { return socket_; }
    void kill() { daemon_->end(); }
    void killHard() { daemon_->kill(); }
    void freeze(bool on) { daemon_->signal(on ? SIGSTOP : SIGCONT); }

private:
    std::string dir_, socket_;
    std::vector<std::string> env_;
    std::unique_ptr<Child> daemon_;
};

void setDeviceEnv(const std::string& socket) {
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
}

// parec on the private sink's monitor, into `file`.
std::unique_ptr<Child> recordSink(const PrivatePulse& pulse, const std::string& file) {
    return std::make_unique<Child>(
        std::vector<std::string>{"parec", "-d", "ctest.monitor", "--format=s16le", "--rate=44100", "--channels=2",
                                 "--raw", "--latency-msec=20"},
        pulse.env(), file);
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The engine on the PulseAudio output of a private server that a test kills,
// freezes and starts again: what the output tells, and the loop pumped in
// real time, with the longest any pumped or timed call held the player's thread.
class ServerRig {
public:
    fixtures::TempDir dir;
    std::unique_ptr<PrivatePulse> pulse;
    kit::VirtualClock loop;  // used only as the event loop the engine posts to
    std::unique_ptr<engine::Engine> eng;
    std::vector<kit::OutputTrouble> troubles;
    bool failed = false;
    double worst = 0;  // ms

    // Empty when the rig is up; else why it cannot be here (the test skips).
    std::string start(bool recorded) {
        if (!onPath("pulseaudio") || !onPath("pactl") || (recorded && !onPath("parec")))
            return "pulseaudio, pactl or parec not installed";
        pulse = std::make_unique<PrivatePulse>(dir.path());
        if (!pulse->ready()) return "the private PulseAudio daemon did not come up";
        setDeviceEnv(pulse->server());
        eng = engine::Engine::createDevice(loop, engine::OutputChoice::Pulse);
        eng->waveOut().onDeviceFailed = [this] { failed = true; };
        eng->waveOut().onTrouble = [this](kit::OutputTrouble t) { troubles.push_back(t); };
        return {};
    }
    // A new server on the same socket, after a kill; true once it answers.
    bool restart() {
        pulse = std::make_unique<PrivatePulse>(dir.path());
        return pulse->ready();
    }
    // The ms the call held the thread.
    double timed(const std::function<void()>& call) {
        const auto t0 = std::chrono::steady_clock::now();
        call();
        const double ms = msSince(t0);
        worst = std::max(worst, ms);
        return ms;
    }
    // Pumps until done() or the limit; the ms it took.
    double pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            timed([this] { loop.runPosted(); });
        }
        return msSince(start);
    }
    void wait(int ms) {
        pumpUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
};

TEST(Device, ToneReachesTheSinkThenLosingTheServerIsReported) {
    if (!onPath("pulseaudio") || !onPath("parec") || !onPath("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl not installed";
    fixtures::TempDir dir;
    PrivatePulse pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "the private PulseAudio daemon did not come up";
    setDeviceEnv(pulse.server());

    const double amp = 0.5, hz = 1000;
    auto tone = fixtures::tone(2 * kRate, 2, kRate, hz, static_cast<float>(amp));
    std::string song = dir.file("tone.wav");
    ASSERT_TRUE(fixtures::writeWav(song, tone, 2, kRate));

    kit::VirtualClock loop;  // used only as the event loop the engine posts to
    std::unique_ptr<engine::Engine> eng;
    bool failed = false;
    // On a busy machine parec (or, rarely, the engine) can drop a stretch; such a take is taken again, up to
    // three times. Whether playback holds under load is measured by bench/device_underruns.sh, not here.
    for (int take = 0; take < 3; ++take) {
        SCOPED_TRACE("take " + std::to_string(take));
        std::string recording = dir.file("rec" + std::to_string(take) + ".raw");
        auto parec = recordSink(pulse, recording);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        if (eng) eng->waveOut().close();
        eng = engine::Engine::createDevice(loop);
        std::vector<int> finished;
        failed = false;
        eng->waveMixer().onInputFinished = [&](int i) { finished.push_back(i); };
        eng->waveOut().onDeviceFailed = [&] { failed = true; };
        eng->waveOut().open();
        eng->waveOut().start();
        eng->audioFile(0).setFileName(song);
        ASSERT_EQ(eng->audioFile(0).fileName(), song);
        eng->waveMixer().setInputStopped(0, false);
        // The null sink renders up to 2 s ahead while idle, so the stream may
        // start late: wait for the run-out, not for a time.
        for (int i = 0; i < 200 && finished.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            loop.runPosted();
        }
        EXPECT_EQ(finished, std::vector<int>{0}) << "the input finished and said so once";
        EXPECT_GE(eng->audioFile(0).position(), 1990);
        EXPECT_FALSE(failed);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the tail reach the sink
        EXPECT_GT(eng->framesOut(), 2 * kRate);
        parec->end();

        auto rec = fixtures::readPcm16(recording);
        std::vector<int> left;
        for (size_t i = 0; i + 1 < rec.size(); i += 2) left.push_back(rec[i]);
        ASSERT_GT(left.size(), static_cast<size_t>(kRate)) << "parec recorded nothing";
        // The loud stretch of the recording.
        size_t from = 0, to = 0;
        for (size_t i = 0; i < left.size(); ++i)
            if (std::abs(left[i]) > 2000) {
                if (!from) from = i;
                to = i;
            }
        ASSERT_GT(to - from, static_cast<size_t>(1.9 * kRate)) << "the tone lasted " << (to - from) << " frames";
        const size_t a = from + kRate / 4, n = kRate;
        double sum = 0;
        for (size_t i = a; i < a + n; ++i) sum += static_cast<double>(left[i]) * left[i];
        const double rms = std::sqrt(sum / static_cast<double>(n));
        int crossings = 0;
        for (size_t i = a + 1; i < a + n; ++i)
            if (left[i - 1] < 0 && left[i] >= 0) ++crossings;
        std::printf(
            "take %d: recorded %zu frames; tone %zu frames, rms %.1f (%.2f dBFS), %d crossings/s, %lld underruns\n",
            take, left.size(), to - from, rms, 20 * std::log10(rms / 32768), crossings,
            static_cast<long long>(eng->underruns()));
        if (std::abs(crossings - hz) > 2 && take < 2) continue;
        EXPECT_NEAR(20 * std::log10(rms / (amp * 32768 / std::sqrt(2.0))), 0.0, 0.5) << "rms " << rms;
        EXPECT_NEAR(crossings, hz, 2) << "rising zero crossings in one second; engine underruns " << eng->underruns();
        RecordProperty("takes", take + 1);
        RecordProperty("recorded_frames", static_cast<int>(left.size()));
        RecordProperty("tone_frames", static_cast<int>(to - from));
        RecordProperty("tone_rms", static_cast<int>(rms));
        RecordProperty("tone_crossings_per_s", crossings);
        break;
    }

    // The server goes away while the output is open: the output says so, and
    // looks for it again rather than failing.
    std::vector<kit::OutputTrouble> troubles;
    eng->waveOut().onTrouble = [&](kit::OutputTrouble t) { troubles.push_back(t); };
    pulse.kill();
    for (int i = 0; i < 100 && troubles.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.runPosted();
    }
    EXPECT_EQ(troubles, std::vector<kit::OutputTrouble>{kit::OutputTrouble::Lost}) << "a lost server is reported";
    EXPECT_FALSE(failed) << "a lost server is not a failed output";
    eng->waveOut().close();
}

// The server killed mid-song and started again, three times: each loss is
// told within a second, the sound comes back by itself within 2 s of the
// server's return, and it goes on from where it was. The song's right channel
// counts its frames (one step every 64), so what the sink gets says which
// part of the song it is.
TEST(Device, ServerKilledAndRestartedMidSongTheSongGoesOnWhereItWas) {
    ServerRig rig;
    if (auto why = rig.start(true); !why.empty()) GTEST_SKIP() << why;
    fixtures::TempDir& dir = rig.dir;
    constexpr int kCycles = 3, kBase = 2000;
    const int64_t songFrames = 20 * kRate;
    std::vector<int16_t> s(static_cast<size_t>(songFrames) * 2);
    for (int64_t n = 0; n < songFrames; ++n) {
        s[2 * n] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * n / kRate)));
        s[2 * n + 1] = static_cast<int16_t>(kBase + n / 64);
    }
    const std::string song = dir.file("counted.wav");
    ASSERT_TRUE(fixtures::writeWav16(song, s, 2, kRate));

    auto& eng = rig.eng;
    auto& troubles = rig.troubles;
    // The song's step in the recording: the last one heard, or the first.
    auto step = [&](const std::string& raw, bool last) {
        auto rec = fixtures::readPcm16(raw);
        int found = -1;
        for (size_t i = 0; i + 1 < rec.size(); i += 2)
            if (rec[i + 1] >= kBase) {
                found = rec[i + 1] - kBase;
                if (!last) break;
            }
        return found;
    };

    auto parec = recordSink(*rig.pulse, dir.file("rec0.raw"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    eng->waveOut().open();
    eng->waveOut().start();
    eng->audioFile(0).setFileName(song);
    eng->waveMixer().setInputStopped(0, false);
    // The null sink may run up to 2 s ahead before a stream's latency reaches it.
    rig.wait(2500);

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        const size_t told = troubles.size();
        rig.pulse->killHard();
        parec.reset();
        const int before = step(dir.file("rec" + std::to_string(cycle) + ".raw"), true);
        ASSERT_GE(before, 0) << "nothing of the song was recorded";
        const double noticed = rig.pumpUntil([&] { return troubles.size() > told; }, std::chrono::milliseconds(3000));
        ASSERT_EQ(troubles.size(), told + 1);
        EXPECT_EQ(troubles.back(), kit::OutputTrouble::Lost);
        EXPECT_LE(noticed, 1000) << "the loss was noticed after " << noticed << " ms";
        rig.wait(700);  // gone a while

        ASSERT_TRUE(rig.restart()) << "the private PulseAudio daemon did not come back";
        const std::string raw = dir.file("rec" + std::to_string(cycle + 1) + ".raw");
        parec = recordSink(*rig.pulse, raw);
        const double back = rig.pumpUntil([&] { return troubles.size() > told + 1; }, std::chrono::milliseconds(4000));
        ASSERT_EQ(troubles.size(), told + 2) << "the sound did not come back";
        EXPECT_EQ(troubles.back(), kit::OutputTrouble::None);
        EXPECT_LE(back, 2000) << "back " << back << " ms after the server";
        RecordProperty("back_ms_" + std::to_string(cycle), static_cast<int>(back));
        rig.wait(2500);  // the new sink's first 2 s, as above
        const int after = step(raw, false);
        ASSERT_GE(after, 0) << "nothing of the song was recorded after the server came back";
        // What the killed server held is lost (its buffer, about 58 ms, and
        // parec's); nothing is played twice, and nothing much skipped.
        EXPECT_GE(after, before - 2) << "the song went back";
        EXPECT_LE(after - before, static_cast<int>(0.3 * kRate / 64)) << "the song skipped ahead";
        std::printf("cycle %d: noticed in %.0f ms, back %.0f ms after the server, song step %d -> %d\n", cycle, noticed,
                    back, before, after);
    }
    // A restarted server's new stream is slow to ask for sound at first, and is not taken for a frozen one.
    EXPECT_EQ(std::count(troubles.begin(), troubles.end(), kit::OutputTrouble::Frozen), 0);
    EXPECT_FALSE(rig.failed);
    eng->waveOut().stop();
    eng->waveOut().close();
}

// A server that stops answering (SIGSTOP) never holds up the player's
// thread: what the window does to the output meanwhile (the buffer switch's
// stop, close, open and start; Play's commands; a pause) returns at once,
// playing and at rest alike, and once the server goes on the song plays.
// The freeze is told within 2 s (never while the song starts), holds over
// the buffer switch's reopen, and its end is told once the server goes on.
TEST(Device, AFrozenServerNeverHoldsUpThePlayersThreadAndIsTold) {
    ServerRig rig;
    if (auto why = rig.start(false); !why.empty()) GTEST_SKIP() << why;
    const std::string song = rig.dir.file("tone.wav");
    ASSERT_TRUE(fixtures::writeWav(song, fixtures::tone(20 * kRate, 2, kRate, 440, 0.5f), 2, kRate));
    auto& eng = rig.eng;
    auto& troubles = rig.troubles;
    auto pump = [&](std::chrono::milliseconds t) { rig.pumpUntil([] { return false; }, t); };
    // Since `from`, in ms, once `told` troubles have been told (or the limit passed).
    auto toldAfter = [&](size_t told, std::chrono::steady_clock::time_point from) {
        rig.pumpUntil([&] { return troubles.size() >= told; }, std::chrono::seconds(4));
        return msSince(from);
    };
    // The longest of the calls, in ms.
    using Calls = std::vector<std::function<void()>>;
    auto longest = [&](const Calls& calls) {
        double worst = 0;
        for (const auto& call : calls) worst = std::max(worst, rig.timed(call));
        return worst;
    };
    auto& out = eng->waveOut();
    auto& deck = eng->audioFile(0);
    auto& mixer = eng->waveMixer();
    auto bufferSwitch = [&](int bytes) {
        return Calls{[&] { out.stop(); }, [&] { out.close(); }, [&, bytes] { out.setBufferSize(bytes); },
                     [&] { out.open(); }, [&] { out.start(); }, [&] { mixer.setInputStopped(0, true); }};
    };
    const Calls play{[&] { deck.setFileName(song); }, [&] { mixer.setInputStopped(0, false); }};
    out.open();
    out.start();
    for (const auto& call : play) call();
    // A fresh null sink runs up to 2 s ahead before it asks the new stream for more.
    for (int i = 0; i < 40 && eng->framesOut() < kRate; ++i) pump(std::chrono::milliseconds(100));
    const int64_t before = eng->framesOut();
    EXPECT_GT(before, 0) << "the song did not play";
    pump(std::chrono::milliseconds(500));
    EXPECT_TRUE(troubles.empty()) << "a trouble was told while the song started";

    struct Step {
        const char* name;
        double ms;
    };
    std::vector<Step> steps;
    rig.pulse->freeze(true);
    const auto frozeAt = std::chrono::steady_clock::now();
    pump(std::chrono::milliseconds(300));
    steps.push_back({"pause and resume, playing", longest(Calls{[&] { out.pause(); }, [&] { out.resume(); }})});
    steps.push_back({"Next's load and start, playing", longest(play)});
    const double noticed = toldAfter(1, frozeAt);
    ASSERT_EQ(troubles, std::vector<kit::OutputTrouble>{kit::OutputTrouble::Frozen}) << "the freeze was not told";
    EXPECT_LT(noticed, 2000) << "the freeze was told " << noticed << " ms after it";
    steps.push_back({"the buffer switch, playing", longest(bufferSwitch(10240))});
    pump(std::chrono::milliseconds(1500));  // at rest: the stream would be corked now
    steps.push_back({"Play, at rest", longest(play)});
    steps.push_back({"the buffer switch, at rest", longest(bufferSwitch(5120))});
    steps.push_back({"Play again", longest(play)});
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(troubles, std::vector<kit::OutputTrouble>{kit::OutputTrouble::Frozen}) << "told over the reopens";
    rig.pulse->freeze(false);
    const double answered = toldAfter(2, std::chrono::steady_clock::now());
    EXPECT_EQ(troubles, (std::vector<kit::OutputTrouble>{kit::OutputTrouble::Frozen, kit::OutputTrouble::None}))
        << "the server's answer was not told";
    EXPECT_LT(answered, 1500) << "the answer was told " << answered << " ms after the server went on";
    std::printf("freeze told after %.0f ms, its end %.0f ms after the server went on\n", noticed, answered);
    RecordProperty("frozen_told_ms", static_cast<int>(noticed));
    RecordProperty("answer_told_ms", static_cast<int>(answered));
    for (const Step& s : steps) {
        std::printf("%-32s %6.2f ms\n", s.name, s.ms);
        EXPECT_LT(s.ms, 100) << s.name;
    }
    pump(std::chrono::milliseconds(1500));
    const int64_t resumed = eng->framesOut();
    pump(std::chrono::milliseconds(1000));
    EXPECT_GT(eng->framesOut() - resumed, kRate / 2) << "the sound did not go on after the server did";
    EXPECT_FALSE(deck.fileName().empty());
    EXPECT_FALSE(mixer.inputStopped(0));
    EXPECT_FALSE(rig.failed);
    out.stop();
    out.close();
}

// At rest, paused or stopped, the server killed and started again, then
// frozen and let go: the player stays at rest meanwhile (the song does not
// move on, nothing of it is played), nothing it is asked holds up its
// thread, and resume or Play has the song heard within 2 s after.
TEST(Device, AtRestAServerKilledOrFrozenLeavesThePlayerAtRestAndPlayBringsTheSound) {
    ServerRig rig;
    if (auto why = rig.start(false); !why.empty()) GTEST_SKIP() << why;
    const std::string song = rig.dir.file("tone.wav");
    ASSERT_TRUE(fixtures::writeWav(song, fixtures::tone(60 * kRate, 2, kRate, 440, 0.5f), 2, kRate));
    auto& troubles = rig.troubles;
    auto& out = rig.eng->waveOut();
    auto& deck = rig.eng->audioFile(0);
    auto& mixer = rig.eng->waveMixer();
    // The mixer is never more than its cushion (under 0.2 s) ahead of the
    // device: a song that moves on half a second has been heard.
    auto heard = [&](int32_t from) { return [&deck, from] { return deck.position() >= from + 500; }; };
    const auto play = [&] {
        deck.setFileName(song);
        mixer.setInputStopped(0, false);
    };

    out.open();
    out.start();
    rig.timed(play);
    ASSERT_LT(rig.pumpUntil(heard(0), std::chrono::seconds(5)), 5000) << "the song did not play";

    struct Case {
        const char* name;
        bool paused;  // else stopped
        bool killed;  // else frozen
    };
    for (const Case& c : {Case{"PausedKilled", true, true}, Case{"PausedFrozen", true, false},
                          Case{"StoppedKilled", false, true}, Case{"StoppedFrozen", false, false}}) {
        SCOPED_TRACE(c.name);
        const auto rest = [&] {
            if (c.paused)
                out.pause();
            else
                mixer.setInputStopped(0, true);
        };
        rig.timed(rest);
        rig.wait(1200);  // a second of rest: a stopped player's stream is corked
        const int32_t at = deck.position();
        const size_t told = troubles.size();
        if (c.killed) {
            rig.pulse->killHard();
            rig.wait(500);
            rig.timed(rest);
            ASSERT_TRUE(rig.restart()) << "the private PulseAudio daemon did not come back";
            const auto started = std::chrono::steady_clock::now();
            rig.pumpUntil([&] { return troubles.size() >= told + 2; }, std::chrono::seconds(4));
            EXPECT_EQ(troubles.size(), told + 2) << "the loss and the return were told";
            if (!troubles.empty()) EXPECT_EQ(troubles.back(), kit::OutputTrouble::None);
            // A fresh null sink renders its first 2 s at once and asks for nothing
            // until the clock has caught up (a real device does not).
            rig.pumpUntil([&] { return std::chrono::steady_clock::now() - started > std::chrono::milliseconds(2100); },
                          std::chrono::seconds(3));
        } else {
            rig.pulse->freeze(true);
            rig.wait(1300);
            rig.timed(rest);
            rig.pulse->freeze(false);
        }
        rig.wait(300);
        EXPECT_EQ(deck.position(), at) << "the song moved on at rest";
        EXPECT_EQ(mixer.inputStopped(0), !c.paused);
        const double back = c.paused
                                ? (rig.timed([&] { out.resume(); }), rig.pumpUntil(heard(at), std::chrono::seconds(3)))
                                : (rig.timed(play), rig.pumpUntil(heard(0), std::chrono::seconds(3)));
        EXPECT_LT(back, 2000) << "the song was heard " << back << " ms after Play";
        std::printf("%-14s heard %4.0f ms after Play\n", c.name, back);
    }
    std::printf("the player's thread was held at most %.2f ms\n", rig.worst);
    EXPECT_LT(rig.worst, 100);
    EXPECT_FALSE(rig.failed);
    out.stop();
    out.close();
}

// Context switches of this process's threads with the name, so far.
int64_t switchesOf(const std::string& name) {
    int64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) continue;
        std::ifstream status(task.path() / "status");
        while (std::getline(status, line))
            if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stoll(line.substr(line.find(':') + 1));
    }
    return total;
}

// Paused, then stopped: the stream is corked once the fade-out has been
// heard, and neither the output's thread nor the producer wakes meanwhile.
// The resume goes on from the frame after the last one paused, and neither
// rest cuts a fade short. The song's left channel is a constant, so a frame
// at full gain reads exactly; its right channel counts the frames.
TEST(Device, PausedOrStoppedTheStreamIsCorkedAndTheResumeLosesNoFrame) {
    if (!onPath("pulseaudio") || !onPath("parec") || !onPath("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl not installed";
    fixtures::TempDir dir;
    constexpr int kLevel = 20000, kBase = 4000, kCount = 16384;
    const int64_t songFrames = 30 * kRate;
    std::vector<int16_t> s(static_cast<size_t>(songFrames) * 2);
    for (int64_t n = 0; n < songFrames; ++n) {
        s[2 * n] = kLevel;
        s[2 * n + 1] = static_cast<int16_t>(kBase + n % kCount);
    }
    const std::string song = dir.file("counted.wav");
    ASSERT_TRUE(fixtures::writeWav16(song, s, 2, kRate));
    PrivatePulse pulse(dir.path());
    if (!pulse.ready()) GTEST_SKIP() << "the private PulseAudio daemon did not come up";
    setDeviceEnv(pulse.server());
    std::string pactl;
    for (const std::string& e : pulse.env()) pactl += e + " ";
    pactl += "pactl list sink-inputs 2>/dev/null | grep -q 'Corked: yes'";
    const auto corked = [&] { return std::system(pactl.c_str()) == 0; };

    // Under load parec, or the engine, can drop a stretch: such a take is taken again.
    int takes = 0;
    fixtures::onAQuietMachine([&](fixtures::Take& t) {
        const std::string raw = dir.file("rec" + std::to_string(++takes) + ".raw");
        Child parec({"parec", "-d", "ctest.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw",
                     "--latency-msec=20"},
                    pulse.env(), raw);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kit::VirtualClock loop;
        auto eng = engine::Engine::createDevice(loop, engine::OutputChoice::Pulse);
        auto& out = eng->waveOut();
        auto& deck = eng->audioFile(0);
        auto pump = [&](int ms) {
            for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
                 std::chrono::steady_clock::now() < until;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                loop.runPosted();
            }
        };
        // At rest for a second: nothing fed, nothing woken.
        auto atRest = [&](const char* what) {
            SCOPED_TRACE(what);
            EXPECT_TRUE(corked()) << "the stream is not corked";
            const int64_t fed = eng->framesOut(), woken = switchesOf("pulse-out") + switchesOf("producer");
            pump(1000);
            EXPECT_EQ(eng->framesOut(), fed) << "the output was fed";
            EXPECT_LE(switchesOf("pulse-out") + switchesOf("producer") - woken, 2) << "the audio threads woke";
        };
        out.open();
        out.start();
        deck.setFileName(song);
        eng->waveMixer().setInputStopped(0, false);
        // The null sink may run up to 2 s ahead before the stream's latency reaches it.
        for (int i = 0; i < 50 && deck.position() < 2500; ++i) pump(100);
        ASSERT_GE(deck.position(), 2500) << "the song did not play";
        out.pause();
        pump(400);
        atRest("paused");
        const int32_t at = deck.position();
        out.resume();
        pump(1500);
        EXPECT_GE(deck.position(), at + 1000) << "the song did not go on";
        eng->waveMixer().setInputStopped(0, true);
        pump(400);
        atRest("stopped");
        parec.end();
        t.heldUp = fixtures::busyMachine(eng->underruns() > 0 ? std::to_string(eng->underruns()) + " underruns" : "");
        out.stop();
        out.close();

        const auto rec = fixtures::readPcm16(raw);
        const size_t frames = rec.size() / 2;
        const auto full = [&](size_t i) { return rec[2 * i] == kLevel; };
        const auto count = [&](size_t i) { return rec[2 * i + 1] - kBase; };
        size_t first = 0;
        while (first < frames && !full(first)) ++first;
        ASSERT_LT(first, frames) << "nothing of the song was recorded";
        // The runs of frames at full gain: each goes on frame by frame.
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = first; i < frames; ++i) {
            if (!full(i)) continue;
            if (runs.empty() || runs.back().second != i - 1) {
                runs.push_back({i, i});
            } else {
                runs.back().second = i;
                ASSERT_EQ(count(i), (count(i - 1) + 1) % kCount) << "frame " << i << " of the recording";
            }
        }
        // A stretch of plain silence between two runs that go on from one
        // frame to the next is the server having had nothing of ours in time
        // (its thread or ours kept from the CPU), not a rest.
        int starved = 0;
        for (size_t r = 1; r < runs.size(); ++r) {
            bool silent = true;
            for (size_t i = runs[r - 1].second + 1; i < runs[r].first && silent; ++i)
                silent = rec[2 * i] == 0 && rec[2 * i + 1] == 0;
            if (silent && count(runs[r].first) == (count(runs[r - 1].second) + 1) % kCount) ++starved;
        }
        if (starved > 0)
            t.heldUp = fixtures::busyMachine(std::to_string(starved) + " stretches of the song were late at the sink");
        ASSERT_EQ(runs.size(), 2u) << "played, paused, played on, stopped";
        // The fade-out and the fade-in take 256 song frames each, the fade-in's
        // last at full gain: that is the first full one after the pause.
        EXPECT_EQ((count(runs[1].first) - count(runs[0].second) + kCount) % kCount, 512)
            << "frames lost or played twice over the pause";
        // No fall in the left channel sharper than a fade-out's (a stream corked
        // before its fade is heard stops on a step of thousands), from the song's
        // first frame on. The uncork's rewind of the sink can leave the monitor's
        // recording short of the fade-in's first few frames (a rise of some
        // hundreds; seen with the stream as it was before the rest was changed):
        // a fade-in is only held to no full-scale step.
        int fall = 0, rise = 0;
        for (size_t i = first + 1; i < frames; ++i) {
            fall = std::max(fall, rec[2 * i - 2] - rec[2 * i]);
            rise = std::max(rise, rec[2 * i] - rec[2 * i - 2]);
        }
        EXPECT_LE(fall, 200) << "a fade-out was cut short";
        EXPECT_LE(rise, 1000) << "the sound came back on a step";
        std::printf("paused %.3f s; steepest fall %d, rise %d\n",
                    static_cast<double>(runs[1].first - runs[0].second) / kRate, fall, rise);
    });
}

TEST(Device, NoDeviceIsReportedAndThePlayerCarriesOn) {
    fixtures::TempDir dir;
    setDeviceEnv(dir.file("no-such-socket"));
    ::setenv("PULSE_AUTOSPAWN", "0", 1);  // not honoured by every client; the config below is
    ::setenv("PULSE_CLIENTCONFIG", dir.file("client.conf").c_str(), 1);
    fixtures::writeBytes(dir.file("client.conf"), "autospawn = no\n");
    kit::VirtualClock loop;
    auto eng = engine::Engine::createDevice(loop);
    int failed = 0;
    eng->waveOut().onDeviceFailed = [&] { ++failed; };
    eng->waveOut().open();
    eng->waveOut().start();
    eng->waveOut().pause();
    eng->waveOut().resume();
    std::string song = dir.file("t.wav");
    ASSERT_TRUE(fixtures::writeWav(song, fixtures::tone(kRate, 2, kRate, 440), 2, kRate));
    eng->audioFile(0).setFileName(song);
    EXPECT_EQ(eng->audioFile(0).duration(), 1000);
    eng->waveMixer().setInputStopped(0, false);
    EXPECT_FALSE(eng->waveMixer().inputStopped(0));
    loop.runPosted();
    EXPECT_EQ(failed, 1);
    eng->waveOut().stop();
    eng->waveOut().close();
    ::unsetenv("PULSE_CLIENTCONFIG");
}

}  // namespace
