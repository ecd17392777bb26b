// The real device path: SDL2 -> a private PulseAudio daemon with a null sink,
// recorded from the sink's monitor with parec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "kit/VirtualClock.h"
#include "tests/support/Fixtures.h"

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

private:
    std::string dir_, socket_;
    std::vector<std::string> env_;
    std::unique_ptr<Child> daemon_;
};

void setDeviceEnv(const std::string& socket) {
    ::setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
}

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
        Child parec({"parec", "-d", "ctest.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw",
                     "--latency-msec=20"},
                    pulse.env(), recording);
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
        parec.end();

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

    // The server goes away while the output is open: the output says so.
    pulse.kill();
    for (int i = 0; i < 100 && !failed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.runPosted();
    }
    EXPECT_TRUE(failed) << "a lost device is reported";
    eng->waveOut().close();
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
