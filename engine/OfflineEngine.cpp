// The offline sink: renders as the virtual clock moves, into a WAV file and/or
// memory. The loop's thread runs the core (decks, pitch, mixer) exactly as the
// clock moves, so positions, the auto-mix's timing and the finish
// notifications are those of a straight render. The sink's state machine
// decides each block there too (a pause's ramps, the silence while paused);
// the chain after the mix runs on a worker fed, in order, by a queue of mixed
// blocks and their plans; equalizer changes travel in the same queue, so each
// takes effect at the block it would have without the worker, and the output
// never depends on thread timing.
#include <sndfile.h>

#include <array>
#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "engine/EngineBase.h"
#include "engine/Futex.h"
#include "engine/OfflinePipeline.h"
#include "engine/SinkState.h"

namespace engine {

namespace {

constexpr int64_t kFileFrames = 16384;  // the WAV file is written 64 KB at a time
constexpr uint32_t kWakeBatch = 8;      // blocks queued, or taken, before the other side is woken

// One step for the worker, in the order the loop's thread made it.
struct Item {
    enum class Kind : uint8_t { Block, EqAdd, EqGain, Finish, Quit };
    Kind kind = Kind::Block;
    ChunkPlan plan;
    int band = 0;
    double low = 0, high = 0, gain = 0;
    std::array<float, kBlockFrames * 2> samples{};
};

// Single producer (the loop's thread), single consumer (the worker), lock free;
// the side with nothing to do sleeps on a futex. Wake-ups come in
// batches so that neither side pays a system call per block.
class ItemQueue {
public:
    explicit ItemQueue(uint32_t capacity) {
        uint32_t size = 1;
        while (size < capacity) size *= 2;
        items_.resize(size);
        mask_ = size - 1;
        wakeDepth_ = std::min(kWakeBatch, size);
    }

    // Loop thread only: the next slot to fill, once the worker has left room.
    Item& slot() {
        const uint32_t w = pushed_.load(std::memory_order_relaxed);
        for (;;) {
            const uint32_t r = popped_.load(std::memory_order_acquire);
            if (w - r <= mask_) return items_[w & mask_];
            popped_.wait(r);
        }
    }
    // Loop thread only: hands the filled slot to the worker.
    void commit(bool wakeNow) {
        const uint32_t w = pushed_.load(std::memory_order_relaxed) + 1;
        pushed_.store(w, std::memory_order_release);
        if (wakeNow || w - popped_.load(std::memory_order_relaxed) >= wakeDepth_) pushed_.notify();
    }
    // Loop thread only: returns once the worker has finished every committed item.
    void drain() {
        const uint32_t w = pushed_.load(std::memory_order_relaxed);
        pushed_.notify();
        for (uint32_t r; (r = popped_.load(std::memory_order_acquire)) != w;) popped_.wait(r);
    }

    // Worker only: the oldest item, waiting while there is none.
    Item& front() {
        const uint32_t r = popped_.load(std::memory_order_relaxed);
        for (uint32_t w; (w = pushed_.load(std::memory_order_acquire)) == r;) pushed_.wait(w);
        return items_[r & mask_];
    }
    // Worker only: done with the oldest item; its slot may be reused.
    void pop() {
        const uint32_t r = popped_.load(std::memory_order_relaxed) + 1;
        popped_.store(r, std::memory_order_release);
        if (r % kWakeBatch == 0 || r == pushed_.load(std::memory_order_relaxed)) popped_.notify();
    }

private:
    std::vector<Item> items_;
    uint32_t mask_ = 0;
    uint32_t wakeDepth_ = 1;
    alignas(64) Futex pushed_;
    alignas(64) Futex popped_;
};

class OfflineOut final : public kit::WaveOut {
public:
    void open() override {
        opened = true;
        openRequested = true;
    }
    void start() override {
        if (opened) started = true;
    }
    void pause() override {
        if (started) paused = true;
    }
    void resume() override { paused = false; }
    void stop() override {
        started = false;
        paused = false;
    }
    void close() override {
        stop();
        opened = false;
    }
    int bufferSize() const override { return bufferBytes; }
    void setBufferSize(int bytes) override { bufferBytes = bytes == 10240 ? 10240 : 5120; }
    int numBuffers() const override { return 20; }

    bool running() const { return opened && started; }

    bool opened = false;
    bool started = false;
    bool paused = false;
    bool openRequested = false;
    int bufferBytes = 5120;
};

// Where the player's equalizer changes go.
class EqChanges {
public:
    virtual void bandAdded(double lowHz, double highHz, double gainDb) = 0;
    virtual void gainSet(int band, double gainDb) = 0;

protected:
    ~EqChanges() = default;
};

// The equalizer as the player sees it. Bands and gains answer at once from a
// copy kept on the loop's thread; every change is also passed on for the
// worker's equalizer, between the same two blocks as it was made.
class PipedEq final : public kit::Equalizer, private kit::EqualizerFilters {
public:
    explicit PipedEq(EqChanges& changes) : changes_(changes) {}
    kit::EqualizerFilters& filters() override { return *this; }
    int sampleRate() const override { return 44100; }

private:
    class Band final : public kit::EqualizerBand {
    public:
        Band(PipedEq& eq, int index) : eq_(eq), index_(index) {}
        double gain() const override { return eq_.copy_.filters().item(index_).gain(); }
        void setGain(double db) override {
            eq_.copy_.filters().item(index_).setGain(db);
            eq_.changes_.gainSet(index_, db);
        }

    private:
        PipedEq& eq_;
        int index_;
    };
    class NoBand final : public kit::EqualizerBand {
    public:
        double gain() const override { return 0.0; }
        void setGain(double) override {}
    };

    void add(double lowHz, double highHz, double gainDb) override {
        copy_.filters().add(lowHz, highHz, gainDb);
        bands_.emplace_back(*this, static_cast<int>(bands_.size()));
        changes_.bandAdded(lowHz, highHz, gainDb);
    }
    kit::EqualizerBand& item(int i) override {
        if (i < 0 || i >= count()) return none_;
        return bands_[static_cast<size_t>(i)];
    }
    int count() const override { return static_cast<int>(bands_.size()); }

    EqChanges& changes_;
    GraphicEq copyEq_{44100};
    EqControl copy_{copyEq_};
    std::deque<Band> bands_;
    NoBand none_;
};

// The display tap as the player sees it: reading it, or attaching a display,
// first lets the worker catch up, so it holds what it would without the worker.
class DrainedTap final : public kit::Connector {
public:
    DrainedTap(Tap& tap, std::function<void()> drain) : tap_(tap), drain_(std::move(drain)) {}
    void setControl(Slot slot, const std::string& name) override {
        drain_();
        tap_.setControl(slot, name);
    }
    std::string control(Slot slot) const override { return tap_.control(slot); }
    // Loop thread only, unlike the device's tap.
    Heard heard(float* out, int frames) const override {
        drain_();
        return tap_.heard(out, frames);
    }

private:
    Tap& tap_;
    std::function<void()> drain_;
};

class OfflineEngine final : public EngineBase, private EqChanges {
public:
    OfflineEngine(kit::VirtualClock& clock, OfflineOptions options, OfflinePipeline pipeline)
        : EngineBase(clock),
          clock_(clock),
          options_(std::move(options)),
          threaded_(pipeline.queueBlocks > 0),
          beforeBlock_(std::move(pipeline.beforeBlock)),
          queue_(threaded_ ? static_cast<uint32_t>(pipeline.queueBlocks) : 1),
          pipedEq_(*this),
          pipedTap_(tap_, [this] { drain(); }) {
        core_.setSynchronous(true);
        if (!options_.wavPath.empty()) {
            SF_INFO info{};
            info.samplerate = kRate;
            info.channels = 2;
            // RF64 that libsndfile writes as a plain WAV unless the data
            // outgrows the 4 GiB a WAV header can count.
            info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
            file_ = sf_open(options_.wavPath.c_str(), SFM_WRITE, &info);
            fileOk_ = file_ != nullptr;
            if (file_) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
            if (!file_) error_ = sf_strerror(nullptr);
            if (file_) fileBuffer_.resize(static_cast<size_t>(kFileFrames) * 2);
        }
        if (threaded_) worker_ = std::thread([this] { work(); });
        driver_ = clock_.addDriver([this](int64_t nowMs) { drive(nowMs); });
    }

    ~OfflineEngine() override {
        clock_.removeDriver(driver_);
        finishOutput();
        if (worker_.joinable()) {
            slot().kind = Item::Kind::Quit;
            commit(true);
            worker_.join();
        }
    }

    kit::WaveOut& waveOut() override { return out_; }
    kit::Equalizer& eq() override { return pipedEq_; }
    kit::Connector& connector() override { return pipedTap_; }
    // Loop thread only: the reference holds what was rendered up to now until
    // the clock moves again.
    const std::vector<int16_t>& captured() const override {
        drain();
        return captured_;
    }
    int64_t framesOut() const override {
        drain();
        return framesOut_;
    }
    int64_t underruns() const override { return 0; }
    std::string outputError() const override {
        drain();
        return error_;
    }

    bool finishOutput() override {
        if (finished_) return fileOk_;
        finished_ = true;
        slot().kind = Item::Kind::Finish;
        commit(true);
        drain();
        return fileOk_;
    }

private:
    // ---- loop thread ----

    Item& slot() { return threaded_ ? queue_.slot() : inline_; }
    void commit(bool wakeNow = false) {
        if (threaded_)
            queue_.commit(wakeNow);
        else
            handle(inline_);
    }
    // After this the worker is idle and everything it wrote is visible here.
    void drain() const {
        if (threaded_) queue_.drain();
    }

    void bandAdded(double lowHz, double highHz, double gainDb) override {
        Item& it = slot();
        it.kind = Item::Kind::EqAdd;
        it.low = lowHz;
        it.high = highHz;
        it.gain = gainDb;
        commit();
    }
    void gainSet(int band, double gainDb) override {
        Item& it = slot();
        it.kind = Item::Kind::EqGain;
        it.band = band;
        it.gain = gainDb;
        commit();
    }

    // Called every simulated millisecond before the timers.
    void drive(int64_t nowMs) {
        if (out_.openRequested) {
            out_.openRequested = false;
            if (!options_.wavPath.empty()) {
                drain();
                if (!fileOk_) postDeviceFailed(out_);
            }
        }
        int64_t target = nowMs * kRate / 1000;
        if (!out_.running() || finished_) {
            // Nothing renders; keep the block grid on the clock's timeline.
            gridFrame_ = target - target % kBlockFrames;
            return;
        }
        while (gridFrame_ + kBlockFrames <= target) {
            renderBlock();
            gridFrame_ += kBlockFrames;
        }
    }

    void renderBlock() {
        Item& it = slot();
        it.kind = Item::Kind::Block;
        it.plan = sink_.take(render_, it.samples.data(), kBlockFrames,
                             {true, out_.paused, 0, static_cast<float>(core_.volume()) / 32768.0f});
        commit();
    }

    // The offline sink's frames: the core renders them as they are taken.
    class CoreSource final : public ChunkSource {
    public:
        explicit CoreSource(Core& core) : core_(core) {}
        int64_t take(float* stereo, int64_t frames) override {
            core_.render(stereo, static_cast<int>(frames));
            return frames;
        }

    private:
        Core& core_;
    };

    // ---- worker (or the loop thread, unthreaded) ----

    void work() {
        for (;;) {
            Item& it = queue_.front();
            if (beforeBlock_ && it.kind == Item::Kind::Block) beforeBlock_();
            const bool more = handle(it);
            queue_.pop();
            if (!more) return;
        }
    }

    bool handle(Item& it) {
        float* s = it.samples.data();
        switch (it.kind) {
            case Item::Kind::EqAdd:
                eqControl_.filters().add(it.low, it.high, it.gain);
                break;
            case Item::Kind::EqGain:
                eqControl_.filters().item(it.band).setGain(it.gain);
                break;
            case Item::Kind::Block:
                latency();
                chain_.run(it.plan, s);
                if (it.plan.heard() == 0) {
                    // Paused: the file's timeline goes on in silence; the chain holds still.
                    it.samples.fill(0.0f);
                    emit(s, kBlockFrames);
                } else {
                    emitTrimmed(s, kBlockFrames);
                }
                break;
            case Item::Kind::Finish:
                finishTail(s);
                break;
            case Item::Kind::Quit:
                return false;
        }
        return true;
    }

    int64_t latency() {
        if (latency_ < 0) {
            latency_ = eq_.latencyFrames() + limiter_.latencyFrames();
            trimLeft_ = latency_;
        }
        return latency_;
    }

    // What the equalizer and limiter still hold comes out behind silence.
    void finishTail(float* block) {
        int64_t tail = latency();
        while (tail > 0) {
            int n = static_cast<int>(std::min<int64_t>(tail, kBlockFrames));
            chain_.runSilence(block, n);
            emitTrimmed(block, n);
            tail -= n;
        }
        writeFile();
        if (file_) {
            if (fileOk_) sf_write_sync(file_);
            if (sf_close(file_) != 0) {
                if (fileOk_) error_ = "the file could not be closed";
                fileOk_ = false;
            }
            file_ = nullptr;
        }
    }

    // Drops the chain's first latency frames so output frame n is mixer frame n.
    void emitTrimmed(const float* stereo, int frames) {
        int drop = static_cast<int>(std::min<int64_t>(trimLeft_, frames));
        trimLeft_ -= drop;
        emit(stereo + 2 * drop, frames - drop);
    }

    void emit(const float* stereo, int frames) {
        if (frames <= 0) return;
        int16_t* pcm = file_ ? fileBuffer_.data() + 2 * fileFill_ : pcm_.data();
        chain_.emit(stereo, pcm, frames);
        if (options_.capture) captured_.insert(captured_.end(), pcm, pcm + 2 * frames);
        if (file_) {
            fileFill_ += frames;
            if (fileFill_ + kBlockFrames > kFileFrames) writeFile();
        }
        framesOut_ += frames;
    }

    void writeFile() {
        if (file_ && fileFill_ > 0 && sf_writef_short(file_, fileBuffer_.data(), fileFill_) != fileFill_) {
            if (fileOk_) error_ = sf_strerror(file_);
            fileOk_ = false;
        }
        fileFill_ = 0;
    }

    kit::VirtualClock& clock_;
    OfflineOptions options_;
    OfflineOut out_;
    int driver_ = 0;
    // Loop thread.
    const bool threaded_;
    std::function<void()> beforeBlock_;
    mutable ItemQueue queue_;
    Item inline_;
    PipedEq pipedEq_;
    DrainedTap pipedTap_;
    bool finished_ = false;
    int64_t gridFrame_ = 0;
    SinkMachine sink_;
    CoreSource render_{core_};
    std::thread worker_;
    // Worker; the loop thread reads them only after drain().
    SNDFILE* file_ = nullptr;
    bool fileOk_ = true;
    std::string error_;
    int64_t latency_ = -1;
    int64_t trimLeft_ = 0;
    std::vector<int16_t> fileBuffer_;
    int64_t fileFill_ = 0;
    std::array<int16_t, kBlockFrames * 2> pcm_{};
    std::vector<int16_t> captured_;
    int64_t framesOut_ = 0;
};

}  // namespace

std::unique_ptr<Engine> createOfflineEngine(kit::VirtualClock& clock, OfflineOptions options,
                                            OfflinePipeline pipeline) {
    return std::make_unique<OfflineEngine>(clock, std::move(options), std::move(pipeline));
}

std::unique_ptr<Engine> Engine::createOffline(kit::VirtualClock& clock, OfflineOptions options) {
    return createOfflineEngine(clock, std::move(options), {});
}

}  // namespace engine
