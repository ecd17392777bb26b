#pragma once
// The audio components the player is written against. The engine implements
// them; the chain (deck i -> pitch i -> mixer input i -> ring buffer -> EQ ->
// output -> connector) is linked when the chain is built and never relinked.
//
// Thread contract: every member here is called on the player's (event loop)
// thread only. Notifications are posted to the event loop and run there.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kit {

// MMAudioFileX: a deck's reader, or the probe.
class AudioFile {
public:
    virtual ~AudioFile() = default;
    // Opens the file (and rewinds to its start); an empty name closes the deck.
    // Reads back empty when the file was refused. Never throws.
    virtual void setFileName(const std::string& path) = 0;
    virtual std::string fileName() const = 0;
    // Length in whole milliseconds, 0 when nothing is open.
    virtual int32_t duration() const = 0;
    // For a deck: how long the song really plays, in ms. duration() until the
    // deck has decoded up to the song's end (over a second before it is heard),
    // then exact: shorter when the file ends early (cut or rewritten after it
    // was opened, or a tail that does not decode).
    virtual int32_t length() const { return duration(); }
    // For a deck: the song position the mixer has reached, in song milliseconds.
    virtual int32_t position() const = 0;
    // For a deck: the song position being heard now (what the output still
    // holds is behind position()), for the read-outs.
    virtual int32_t heardPosition() const { return position(); }
    // Seeks, accurate to the sample.
    virtual void setPosition(int32_t ms) = 0;
    // Fades the song to silence over ms (equal power), then the song ends.
    virtual void endAfter(int32_t ms) = 0;
    // For a deck that plays: path plays on it from fromMs (0: its first frame) the moment
    // its song runs out, read ahead meanwhile; its mixer input goes on, and the
    // input-finished notification still comes for the song that ran out. From
    // then on the deck reads as that song. An empty path drops it; a load or
    // seek of the deck, or halting its input, does too. False when the deck
    // cannot take it ahead (or the file is refused): load it when the deck frees.
    virtual bool setNextFileName(const std::string& path, int32_t fromMs) {
        (void)path;
        (void)fromMs;
        return false;
    }

    // The probe: paths about to be set here one after another, so that the
    // component may open them ahead, several at once. setFileName still reports
    // for each exactly what it would have; a path not in the list is opened
    // when it is set. endReadAhead drops the most recent list (lists nest).
    virtual void beginReadAhead(const std::vector<std::string>& paths) { (void)paths; }
    virtual void endReadAhead() {}
};

// Reads paths ahead on the probe for as long as the scope lasts.
class ReadAheadScope {
public:
    ReadAheadScope(AudioFile& probe, const std::vector<std::string>& paths) : probe_(probe) {
        probe_.beginReadAhead(paths);
    }
    ~ReadAheadScope() { probe_.endReadAhead(); }
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

private:
    AudioFile& probe_;
};

// MMPitchX: varispeed, amount a plays at speed 1 + a/100.
class Pitch {
public:
    virtual ~Pitch() = default;
    virtual void setAmount(float amount) = 0;
    virtual float amount() const = 0;
};

// One band of MMEqualizerX.
class EqualizerBand {
public:
    virtual ~EqualizerBand() = default;
    virtual double gain() const = 0;
    virtual void setGain(double db) = 0;
};

class EqualizerFilters {
public:
    virtual ~EqualizerFilters() = default;
    virtual void add(double lowHz, double highHz, double gainDb) = 0;
    // Band i in the order added, 0-based.
    virtual EqualizerBand& item(int i) = 0;
    virtual int count() const = 0;
};

// MMEqualizerX.
class Equalizer {
public:
    virtual ~Equalizer() = default;
    virtual EqualizerFilters& filters() = 0;
    virtual int sampleRate() const = 0;
};

// MMWaveMixerX: two inputs and a master volume.
class WaveMixer {
public:
    virtual ~WaveMixer() = default;
    // false plays the input from its source's current position; true halts it.
    // Reads true once the input's source has run out.
    virtual bool inputStopped(int input) const = 0;
    virtual void setInputStopped(int input, bool stopped) = 0;
    // 0..32768, linear gain v / 32768.
    virtual int32_t volume() const = 0;
    virtual void setVolume(int32_t v) = 0;
    // The input's own linear gain before the mix (levelling), 1 by default;
    // changed smoothly while the input sounds.
    virtual void setInputGain(int input, float gain) {
        (void)input;
        (void)gain;
    }
    // Raised (posted to the loop) when an input's source has run out.
    std::function<void(int input)> onInputFinished;
};

// MMRingBufferX: no run-time member the player uses.
class RingBuffer {
public:
    virtual ~RingBuffer() = default;
    virtual int bufferSize() const = 0;
};

// What is wrong with the output, for the user to see: nothing, the sound
// server gone (looked for again), or there but not answering (frozen).
enum class OutputTrouble { None, Lost, Frozen };

// MMWaveOutX: the output device.
class WaveOut {
public:
    virtual ~WaveOut() = default;
    virtual void open() = 0;
    virtual void start() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    // Bytes per device buffer: 5120 or 10240. Takes effect at the next open.
    virtual int bufferSize() const = 0;
    virtual void setBufferSize(int bytes) = 0;
    virtual int numBuffers() const = 0;
    // Whether sound can go out. False once no output could be opened or it
    // failed (onDeviceFailed told); asking opens and starts it again if it can.
    virtual bool available() { return true; }
    // Raised (posted to the loop) when the device fails or is lost for good.
    std::function<void()> onDeviceFailed;
    // Raised (posted) when the output is lost and looked for again, when its
    // server stops answering, and (None) once it plays again.
    std::function<void(OutputTrouble)> onTrouble;
};

// MMConnectorX: the display tap at the end of the chain.
class Connector {
public:
    enum Slot { SpectrumSlot, Meter1Slot, Meter2Slot, LevelSlot, OscopeSlot, SlotCount };
    virtual ~Connector() = default;
    // The name of a display attaches it; the empty text detaches it.
    virtual void setControl(Slot slot, const std::string& name) = 0;
    virtual std::string control(Slot slot) const = 0;
    // What a read gave: the frames copied, and the stream position (frames since
    // the tap began, never decreasing) at which the copy ends.
    struct Heard {
        int frames = 0;
        int64_t end = 0;
    };
    // Thread safe, lock free: copies the `frames` stereo frames that end at the
    // position being heard now into out (2 * frames floats). Copies nothing
    // (frames 0, and end then means nothing) when no display is attached, or
    // when the writer overtook the copy.
    virtual Heard heard(float* out, int frames) const = 0;
    int latest(float* out, int frames) const { return heard(out, frames).frames; }
};

// Everything the window holds of the audio kit, linked as designed.
class AudioChain {
public:
    virtual ~AudioChain() = default;
    virtual AudioFile& audioFile(int deck) = 0;
    virtual AudioFile& tempFile() = 0;
    virtual Pitch& pitch(int deck) = 0;
    virtual WaveMixer& waveMixer() = 0;
    virtual RingBuffer& ringBuffer() = 0;
    virtual Equalizer& eq() = 0;
    virtual WaveOut& waveOut() = 0;
    virtual Connector& connector() = 0;
};

}  // namespace kit
