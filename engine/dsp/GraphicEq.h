#pragma once
// The graphic equalizer: bands given by their edges, gains in dB. At every
// band's centre the response is within 1 dB of its gain whatever the others
// are (the bands' interaction is compensated); all gains 0 is bit-transparent;
// gain changes never click.
#include <cstdint>
#include <memory>

namespace engine {

class GraphicEq {
public:
    explicit GraphicEq(int sampleRate = 44100);
    ~GraphicEq();

    // Player thread.
    int addBand(double lowHz, double highHz, double gainDb);
    void setGain(int band, double gainDb);
    double gain(int band) const;
    int bandCount() const;
    // Centre of a band (geometric mean of its edges; the band from 0 Hz uses
    // half its high edge as its low edge).
    double centreHz(int band) const;
    // The designed response (all bands together) at a frequency, in dB.
    double responseDb(double hz) const;

    // Audio thread: in place, interleaved stereo. No locks, no allocation.
    void process(float* stereo, int64_t frames);
    // Fixed delay the equalizer adds, in frames (the same whatever the gains).
    int latencyFrames() const;
    // Audio thread (or while it is out): the filters forget the signal they
    // have seen, as if only silence had passed; the gains stay.
    void reset();

    // For checking the hand-off: the filter gains (dB) the player thread last
    // designed, and those the audio thread last took (its glide's targets).
    // Player thread and audio thread respectively.
    double designedFilterDb(int band) const;
    double takenFilterDb(int band) const;
    int takenCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
