/*
 * Builds an audio chain whose setters append a line to one shared log and, where there is a
 * getter, store the value for it. The components that log hold a reference to the public calls
 * vector, so the order of entries across components is the order of the calls. Parts owns the
 * components and gives decks, probe and pitch stages the names their entries start with. The
 * accessors return references into Parts, which live as long as the NullAudio.
 */
#include "kit/NullAudio.h"

#include <deque>
#include <sstream>

namespace kit {

namespace {
// Stream formatting keeps log entries short: 32.0 becomes "32" and 0.5 stays "0.5", where
// std::to_string would write "32.000000". It rounds to six significant digits.
std::string num(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

struct File : AudioFile {
    File(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void setFileName(const std::string& path) override {
        log.push_back(name + ".FileName " + path);
        file = path;
        // Back to the start without a Position entry, so the log shows only positions set through
        // setPosition.
        pos = 0;
    }
    std::string fileName() const override { return file; }
    int32_t duration() const override { return 0; }
    int32_t position() const override { return pos; }
    void setPosition(int32_t ms) override {
        log.push_back(name + ".Position " + std::to_string(ms));
        // Kept as given: with a duration of 0 there is no range to clamp to.
        pos = ms;
    }
    // Logged only; neither the position nor the mixer's inputs change.
    void endAfter(int32_t ms) override { log.push_back(name + ".EndAfter " + std::to_string(ms)); }
    std::vector<std::string>& log;
    std::string name, file;
    int32_t pos = 0;
};

struct PitchStage : Pitch {
    PitchStage(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void setAmount(float a) override {
        log.push_back(name + ".Amount " + num(a));
        value = a;
    }
    float amount() const override { return value; }
    std::vector<std::string>& log;
    std::string name;
    float value = 0;
};

struct Band : EqualizerBand {
    Band(std::vector<std::string>& log, int index, double g) : log(log), index(index), g(g) {}
    double gain() const override { return g; }
    void setGain(double db) override {
        log.push_back("EQ.Item(" + std::to_string(index) + ").Gain " + num(db));
        g = db;
    }
    std::vector<std::string>& log;
    int index;
    double g;
};

// One object is both the equalizer and its list of filters, so filters() returns the object
// itself.
struct Filters : EqualizerFilters, Equalizer {
    explicit Filters(std::vector<std::string>& log) : log(log) {}
    void add(double low, double high, double gain) override {
        log.push_back("EQ.Add " + num(low) + " " + num(high) + " " + num(gain));
        // The index is the count before the band is appended, so the first band logs as
        // EQ.Item(0). The low and high limits go to the log and are not kept.
        bands.emplace_back(log, static_cast<int>(bands.size()), gain);
    }
    // An index outside the list throws std::out_of_range; a negative one turns into a huge size_t
    // and throws too.
    EqualizerBand& item(int i) override { return bands.at(static_cast<size_t>(i)); }
    int count() const override { return static_cast<int>(bands.size()); }
    EqualizerFilters& filters() override { return *this; }
    int sampleRate() const override { return 44100; }
    std::vector<std::string>& log;
    // A deque, because appending to it leaves references handed out by item() valid; a vector
    // could move its bands.
    std::deque<Band> bands;
};

struct Mixer : WaveMixer {
    explicit Mixer(std::vector<std::string>& log) : log(log) {}
    // The mask folds any index onto the two inputs, so 2 reads input 0; the log entry in the
    // setter shows the index as passed.
    bool inputStopped(int i) const override { return stopped[i & 1]; }
    void setInputStopped(int i, bool s) override {
        log.push_back("WaveMixer.InputStopped(" + std::to_string(i) + ") " + (s ? "true" : "false"));
        stopped[i & 1] = s;
    }
    int32_t volume() const override { return vol; }
    void setVolume(int32_t v) override {
        log.push_back("WaveMixer.Volume " + std::to_string(v));
        vol = v;
    }
    std::vector<std::string>& log;
    bool stopped[2] = {true, true};
    int32_t vol = 32768;
};

struct Ring : RingBuffer {
    int bufferSize() const override { return 5120; }
};

struct Out : WaveOut {
    explicit Out(std::vector<std::string>& log) : log(log) {}
    void open() override { log.push_back("WaveOut.Open"); }
    void start() override { log.push_back("WaveOut.Start"); }
    void pause() override { log.push_back("WaveOut.Pause"); }
    void resume() override { log.push_back("WaveOut.Resume"); }
    void stop() override { log.push_back("WaveOut.Stop"); }
    void close() override { log.push_back("WaveOut.Close"); }
    int bufferSize() const override { return size; }
    void setBufferSize(int bytes) override {
        log.push_back("WaveOut.BufferSize " + std::to_string(bytes));
        size = bytes;
    }
    int numBuffers() const override { return 20; }
    std::vector<std::string>& log;
    int size = 5120;
};

struct Tap : Connector {
    explicit Tap(std::vector<std::string>& log) : log(log) {}
    void setControl(Slot s, const std::string& name) override {
        // Indexed by the slot, so the order has to follow Connector::Slot, and a slot added there
        // needs a text here.
        static const char* names[] = {"SpectrumControl", "Meter1Control", "Meter2Control", "LevelControl",
                                      "OscopeControl"};
        log.push_back(std::string("MMConnectorX1.") + names[s] + " " + name);
        slots[s] = name;
    }
    std::string control(Slot s) const override { return slots[s]; }
    // Leaves the caller's buffer untouched and returns a default Heard.
    Heard heard(float*, int) const override { return {}; }
    std::vector<std::string>& log;
    std::string slots[SlotCount];
};
}  // namespace

struct NullAudio::Parts {
    explicit Parts(std::vector<std::string>& log)
        : deck0(log, "AudioFile(0)"),
          deck1(log, "AudioFile(1)"),
          probe(log, "TempFile"),
          pitch0(log, "Pitch(0)"),
          pitch1(log, "Pitch(1)"),
          eq(log),
          mixer(log),
          out(log),
          tap(log) {}
    File deck0, deck1, probe;
    PitchStage pitch0, pitch1;
    Filters eq;
    Mixer mixer;
    Ring ring;
    Out out;
    Tap tap;
};

// Parts binds to calls, which the class declares before parts_: the log exists before the
// components are built and outlives them on destruction.
NullAudio::NullAudio() : parts_(std::make_unique<Parts>(calls)) {}
// Defined here because unique_ptr needs the complete Parts to delete it.
NullAudio::~NullAudio() = default;
// Any deck number other than 0 means the second deck; pitch() follows the same rule.
AudioFile& NullAudio::audioFile(int deck) { return deck == 0 ? static_cast<AudioFile&>(parts_->deck0) : parts_->deck1; }
AudioFile& NullAudio::tempFile() { return parts_->probe; }
Pitch& NullAudio::pitch(int deck) { return deck == 0 ? static_cast<Pitch&>(parts_->pitch0) : parts_->pitch1; }
WaveMixer& NullAudio::waveMixer() { return parts_->mixer; }
RingBuffer& NullAudio::ringBuffer() { return parts_->ring; }
Equalizer& NullAudio::eq() { return parts_->eq; }
WaveOut& NullAudio::waveOut() { return parts_->out; }
Connector& NullAudio::connector() { return parts_->tap; }

}  // namespace kit
