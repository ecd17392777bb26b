// The PulseAudio output: one playback stream from the first open to the
// backend's end, on libpulse's threaded main loop. At rest the stream is
// corked, so neither the server nor this process wakes for it; a server that
// goes away is looked for again every half second and the stream made anew,
// so the sound goes on from where it stopped. Nothing here waits for the
// server: a frozen one only delays the sound, and is told as Frozen once
// what was asked of it has gone unanswered for a second.
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include "engine/ThreadPriority.h"
#include "engine/output/Output.h"

namespace engine {

namespace {

constexpr int kRate = 44100;
constexpr pa_usec_t kRetryUsec = 500'000;
// How long open() waits for a server to say yes or no; one that says
// nothing in this time (frozen) is not waited for.
constexpr auto kAnswerWait = std::chrono::milliseconds(50);
// A server that answers nothing asked of it for this long is not answering
// (stopped, or hung). A live one answers in milliseconds, a freshly started
// one too, even while its sink is seconds ahead and asks for no sound.
constexpr auto kNotAnswering = std::chrono::milliseconds(1000);
// While the stream plays, the server is asked this often for its timing
// (which also says whether it answers); from 10 ms on after a start, doubling,
// so the heard frame is soon known well. Corked, it is asked nothing.
constexpr pa_usec_t kAskUsec = 250'000;
constexpr pa_usec_t kFirstAskUsec = 10'000;

class PulseOutput final : public Output {
public:
    explicit PulseOutput(OutputSink& sink) : sink_(sink) {
        poke_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        loop_ = pa_threaded_mainloop_new();
        if (!loop_ || poke_ < 0) {
            error_ = "PulseAudio: no main loop";
            state_.store(State::Failed);
            return;
        }
        pa_threaded_mainloop_set_name(loop_, "pulse-out");
        api_ = pa_threaded_mainloop_get_api(loop_);
        pa_threaded_mainloop_lock(loop_);
        io_ = api_->io_new(api_, poke_, PA_IO_EVENT_INPUT, &PulseOutput::onPoke, this);
        connect();
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_start(loop_);
    }

    ~PulseOutput() override {
        if (loop_) {
            drain();
            pa_threaded_mainloop_lock(loop_);
            dropStream();
            dropContext();
            if (retry_) api_->time_free(retry_);
            if (watch_) api_->time_free(watch_);
            if (io_) api_->io_free(io_);
            pa_threaded_mainloop_unlock(loop_);
            pa_threaded_mainloop_stop(loop_);
            pa_threaded_mainloop_free(loop_);
        }
        if (poke_ >= 0) ::close(poke_);
    }

    const char* name() const override { return "PulseAudio"; }

    bool open(int frames) override {
        if (!loop_) return false;
        pa_threaded_mainloop_lock(loop_);
        attr_.maxlength = static_cast<uint32_t>(-1);
        attr_.tlength = static_cast<uint32_t>(frames * 4);
        attr_.prebuf = static_cast<uint32_t>(-1);
        // A request for each of the output's buffers.
        attr_.minreq = static_cast<uint32_t>(frames * 2);
        attr_.fragsize = static_cast<uint32_t>(-1);
        latency_.store(frames);
        wanted_ = true;
        if (!ctx_ || state_.load() == State::Failed) {
            connect();  // again, after a failure
        } else if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            ask(pa_stream_set_buffer_attr(stream_, &attr_, nullptr, nullptr));
            askSoon();
        } else if (!stream_ && pa_context_get_state(ctx_) == PA_CONTEXT_READY) {
            makeStream();
        }
        pa_threaded_mainloop_unlock(loop_);
        // A server that is there answers within milliseconds, and one that is
        // not is known as soon: wait for either, not for a frozen one.
        const auto until = std::chrono::steady_clock::now() + kAnswerWait;
        while (state_.load() == State::Opening && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return state_.load() != State::Failed;
    }

    void close() override {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        running_.store(false);
        wanted_ = false;
        pa_threaded_mainloop_unlock(loop_);
    }

    // Under the loop's lock: no write callback is under way meanwhile.
    void run(bool on) override {
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        running_.store(on);
        if (on) awaitingRun_ = false;
        pa_threaded_mainloop_unlock(loop_);
        if (on) poke();
    }

    int period() const override { return static_cast<int>(attr_.minreq / 4); }
    int64_t latencyFrames() const override { return latency_.load(std::memory_order_relaxed); }
    bool holdsAtRest() const override { return true; }
    void rest(bool on) override {
        resting_.store(on);
        poke();
    }
    bool tellsChanges() const override { return true; }
    State state() const override { return state_.load(); }
    std::string error() const override {
        pa_threaded_mainloop_lock(loop_);
        std::string e = error_;
        pa_threaded_mainloop_unlock(loop_);
        return e;
    }

private:
    // ---- on the main loop's thread, or under its lock ----

    void setState(State s) {
        if (state_.exchange(s) != s) sink_.outputChanged();
    }

    static pa_proplist* properties() {
        pa_proplist* p = pa_proplist_new();
        pa_proplist_sets(p, PA_PROP_APPLICATION_NAME, "Corvane");
        pa_proplist_sets(p, PA_PROP_APPLICATION_ID, "org.corvane.Corvane");
        pa_proplist_sets(p, PA_PROP_APPLICATION_ICON_NAME, "org.corvane.Corvane");
        pa_proplist_sets(p, PA_PROP_MEDIA_ROLE, "music");
        return p;
    }

    void connect() {
        dropContext();
        if (state_.load() != State::Lost) setState(State::Opening);
        pa_proplist* props = properties();
        ctx_ = pa_context_new_with_proplist(api_, "Corvane", props);
        pa_proplist_free(props);
        if (!ctx_) {
            fail("PulseAudio: cannot make a context");
            return;
        }
        pa_context_set_state_callback(ctx_, &PulseOutput::onContext, this);
        // No server is started for us: without one the fallback output plays.
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            lose(pa_strerror(pa_context_errno(ctx_)));
    }

    void makeStream() {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 2};
        pa_proplist* props = properties();
        stream_ = pa_stream_new_with_proplist(ctx_, "Corvane", &spec, nullptr, props);
        pa_proplist_free(props);
        if (!stream_) {
            lose(pa_strerror(pa_context_errno(ctx_)));
            return;
        }
        pa_stream_set_state_callback(stream_, &PulseOutput::onStream, this);
        pa_stream_set_write_callback(stream_, &PulseOutput::onWrite, this);
        // Made running, also at rest: one made corked is first asked for sound
        // when the server's sink next wakes (an idle null sink runs up to 2 s
        // ahead), so the first Play would be that late. At rest it corks once
        // its first silence has been heard.
        corked_ = awaitingRun_ = false;
        quiet_ = 0;
        // The server's timing is interpolated between its updates, so the
        // write callback reads the heard frame without a round trip. The
        // updates are ours (checkAnswers): libpulse's own go on every 1.5 s
        // while the stream is corked.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(stream_, nullptr, &attr_, flags, nullptr, nullptr) < 0)
            lose(pa_strerror(pa_context_errno(ctx_)));
    }

    void dropStream() {
        forgetAsked();
        if (!stream_) return;
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        if (pa_stream_get_state(stream_) == PA_STREAM_READY || pa_stream_get_state(stream_) == PA_STREAM_CREATING)
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    void dropContext() {
        dropStream();
        if (!ctx_) return;
        pa_context_set_state_callback(ctx_, nullptr, nullptr);
        pa_context_disconnect(ctx_);
        pa_context_unref(ctx_);
        ctx_ = nullptr;
    }

    // Never served sound: there is no server to play on (the engine falls
    // back). Served before: lost, and looked for again.
    void lose(const char* why) {
        if (served_) {
            error_ = std::string("the PulseAudio server went away (") + why + "); looking for it again";
            setState(State::Lost);
        } else {
            fail(std::string("no PulseAudio server (") + why + ")");
        }
        // The context is freed outside its own callback.
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, served_ ? kRetryUsec : 0);
        if (retry_)
            api_->time_restart(retry_, &tv);
        else
            retry_ = api_->time_new(api_, &tv, &PulseOutput::onRetry, this);
    }

    void fail(std::string why) {
        error_ = std::move(why);
        setState(State::Failed);
    }

    static void onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        me->api_->time_restart(me->retry_, nullptr);
        if (me->state_.load() == State::Lost) {
            me->connect();
        } else {
            me->dropContext();  // open() connects again
        }
    }

    static void onContext(pa_context* c, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        switch (pa_context_get_state(c)) {
            case PA_CONTEXT_READY:
                if (me->wanted_ && !me->stream_) me->makeStream();
                break;
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                me->lose(pa_strerror(pa_context_errno(c)));
                break;
            default:
                break;
        }
    }

    static void onStream(pa_stream* s, void* self) {
        auto* me = static_cast<PulseOutput*>(self);
        switch (pa_stream_get_state(s)) {
            case PA_STREAM_READY:
                me->served_ = true;
                me->setState(State::Ready);
                me->applyRest();
                me->askSoon();
                me->checkAnswers();
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                me->lose(pa_strerror(pa_context_errno(pa_stream_get_context(s))));
                break;
            default:
                break;
        }
    }

    static void onWrite(pa_stream*, size_t bytes, void* self) { static_cast<PulseOutput*>(self)->write(bytes); }

    // The device callback: what the server asks for, from the sink, or
    // silence while the engine has the output stopped. Corked, nothing: what
    // the server asked for is written as the stream is uncorked.
    void write(size_t bytes) {
        if (corked_ || awaitingRun_) return;
        // The chain after the mixer runs here: at the priority SDL gives its own audio thread.
        if (!raised_) {
            raiseAudioThreadPriority();
            raised_ = true;
        }
        bool fed = false;
        const bool resting = resting_.load();
        while (stream_ && bytes >= 4) {
            void* data = nullptr;
            size_t n = bytes;
            if (pa_stream_begin_write(stream_, &data, &n) < 0 || !data) return;
            n -= n % 4;
            if (n == 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            const bool feeding = running_.load(std::memory_order_relaxed);
            if (feeding)
                sink_.feed(static_cast<int16_t*>(data), static_cast<int>(n / 4));
            else
                std::memset(data, 0, n);
            if (resting) quiet_ = silent(data, n) ? quiet_ + static_cast<int64_t>(n / 4) : 0;
            pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE);
            fed = fed || feeding;
            bytes -= n;
        }
        if (fed) tellHeard();
        if (resting)
            applyRest();
        else
            quiet_ = 0;
    }

    static bool silent(const void* data, size_t bytes) {
        const auto* s = static_cast<const int16_t*>(data);
        return std::all_of(s, s + bytes / 2, [](int16_t v) { return v == 0; });
    }

    // Written silence that has to have been heard before the stream may cork:
    // corked, the server takes back what it has not played yet and the uncork
    // drops it, so sound still on its way (a fade-out, a song's end) would be
    // cut off. The server's figure for what it holds, and a period for its
    // guess between timing updates; never less than its last good figure (or
    // the buffers' model): libpulse reads 0 where its guess has run ahead.
    int64_t stillQueued() const {
        pa_usec_t usec = 0;
        int negative = 0;
        const int64_t known = latency_.load(std::memory_order_relaxed);
        const int64_t now = pa_stream_get_latency(stream_, &usec, &negative) == 0 && !negative
                                ? static_cast<int64_t>(usec * kRate / 1'000'000)
                                : 0;
        return std::max(now, known) + period();
    }

    // After a write: how far behind its end the server plays now, from its
    // last timing update moved on by the time since (no round trip). Until
    // the first update, or while the server's figure is off (none, negative,
    // or past what a stream can hold), the last one, or the buffers' model, stands.
    void tellHeard() {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &usec, &negative) != 0 || negative) return;
        const int64_t frames = static_cast<int64_t>(usec * kRate / 1'000'000);
        // Nothing at all held (the figure libpulse gives before the server's
        // first update after a flush) is no figure either.
        if (frames <= 0 || frames > kRate) return;
        latency_.store(frames, std::memory_order_relaxed);
        sink_.heardBehind(frames);
    }

    // The producer's rest() came: cork once the sound given before it has
    // been heard, or uncork after dropping what the server still holds from
    // before the rest (silence), so the first frame queued is the first heard.
    // The loop's thread looks at the rest, and at what the server has asked
    // for: an uncorked stream given run(true) is written to at once.
    void poke() {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(poke_, &one, sizeof one);
    }

    static void onPoke(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void* self) {
        uint64_t n = 0;
        [[maybe_unused]] auto got = ::read(fd, &n, sizeof n);
        auto* me = static_cast<PulseOutput*>(self);
        me->applyRest();
        me->writeAsked();
    }

    // The sound starts now, not when the server next asks (an idle sink may
    // be a long way ahead). Not before the engine runs the output: silence
    // written first would be heard before the sound.
    void writeAsked() {
        if (corked_ || !running_.load() || !stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
        if (const size_t asked = pa_stream_writable_size(stream_); asked != static_cast<size_t>(-1)) write(asked);
    }

    void applyRest() {
        const bool cork = resting_.load();
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || cork == corked_) return;
        if (cork && quiet_ < stillQueued()) return;  // the next write looks again
        corked_ = cork;
        quiet_ = 0;
        // Uncorked for sound to come: nothing is written until it does.
        awaitingRun_ = !cork && !running_.load();
        if (!cork) ask(pa_stream_flush(stream_, nullptr, nullptr));
        ask(pa_stream_cork(stream_, cork ? 1 : 0, nullptr, nullptr));
        if (!cork) {
            askSoon();
            ask(pa_stream_update_timing_info(stream_, nullptr, nullptr));
        }
    }

    // What was asked of the server and not answered yet, oldest first (a
    // server answers a connection's requests in order).
    struct Asked {
        pa_operation* op;
        std::chrono::steady_clock::time_point at;
    };

    // Keeps the request to see whether it is answered.
    void ask(pa_operation* op) {
        if (!op) return;
        asked_.push_back({op, std::chrono::steady_clock::now()});
        watch();
    }

    void forgetAsked() {
        for (const Asked& a : asked_) {
            pa_operation_cancel(a.op);
            pa_operation_unref(a.op);
        }
        asked_.clear();
        if (watch_) api_->time_restart(watch_, nullptr);
    }

    // Looks again in a moment, unless nothing is to be looked at: a corked
    // stream with nothing asked wakes nobody.
    void watch() {
        timeval tv;
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, askUsec_);
        if (watch_)
            api_->time_restart(watch_, &tv);
        else
            watch_ = api_->time_new(api_, &tv, &PulseOutput::onWatch, this);
    }

    static void onWatch(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        static_cast<PulseOutput*>(self)->checkAnswers();
    }

    // A ready stream whose server has left a request unanswered for a while
    // is Frozen; once the server has answered everything old, Ready again. A
    // playing stream's server is asked (a timing update) whenever nothing is
    // outstanding, so that a freeze is seen while nothing else is asked.
    void checkAnswers() {
        if (watch_) api_->time_restart(watch_, nullptr);
        while (!asked_.empty() && pa_operation_get_state(asked_.front().op) != PA_OPERATION_RUNNING) {
            pa_operation_unref(asked_.front().op);
            asked_.pop_front();
        }
        const bool ready = stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY;
        if (!ready) return;
        const bool late = !asked_.empty() && std::chrono::steady_clock::now() - asked_.front().at >= kNotAnswering;
        if (late && state_.load() == State::Ready) {
            error_ = "the PulseAudio server is not answering";
            setState(State::Frozen);
        } else if (!late && state_.load() == State::Frozen) {
            setState(State::Ready);
        }
        if (asked_.empty() && !corked_) {
            askUsec_ = std::min(kAskUsec, 2 * askUsec_);
            ask(pa_stream_update_timing_info(stream_, nullptr, nullptr));
        }
        if (!asked_.empty()) watch();
    }

    void askSoon() { askUsec_ = kFirstAskUsec; }

    // At the end, what the server holds is played out (the stop's ramp), for
    // at most a moment.
    void drain() {
        pa_threaded_mainloop_lock(loop_);
        pa_operation* op = stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY && !corked_
                               ? pa_stream_drain(stream_, nullptr, nullptr)
                               : nullptr;
        pa_threaded_mainloop_unlock(loop_);
        if (!op) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        for (;;) {
            pa_threaded_mainloop_lock(loop_);
            const bool done = pa_operation_get_state(op) != PA_OPERATION_RUNNING;
            pa_threaded_mainloop_unlock(loop_);
            if (done || std::chrono::steady_clock::now() > until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pa_threaded_mainloop_lock(loop_);
        pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
    }

    OutputSink& sink_;
    int poke_ = -1;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_io_event* io_ = nullptr;
    pa_time_event* retry_ = nullptr;
    pa_time_event* watch_ = nullptr;  // looks at what the server has answered
    // Under the loop's lock.
    pa_context* ctx_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_buffer_attr attr_{static_cast<uint32_t>(-1), 10240, static_cast<uint32_t>(-1), 5120, static_cast<uint32_t>(-1)};
    bool wanted_ = false;  // open: the stream is made once the server answers
    bool served_ = false;  // a stream has been ready: a failure now is a loss
    bool corked_ = false;
    bool awaitingRun_ = false;  // uncorked, the engine not running the output yet
    int64_t quiet_ = 0;         // frames of silence written in a row since the rest began
    bool raised_ = false;       // the loop's thread runs at the audio threads' priority
    std::string error_;
    std::deque<Asked> asked_;
    pa_usec_t askUsec_ = kFirstAskUsec;  // until the next look
    std::atomic<bool> running_{false};
    std::atomic<int64_t> latency_{2560};  // latencyFrames()
    std::atomic<bool> resting_{false};
    std::atomic<State> state_{State::Opening};
};

}  // namespace

std::unique_ptr<Output> makePulseOutput(OutputSink& sink) { return std::make_unique<PulseOutput>(sink); }

}  // namespace engine
