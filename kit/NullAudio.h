#pragma once
// An audio chain that holds its components' values and makes no sound: for
// views and tests that need a window without an engine. Decks accept any name
// and have no length; inputs never finish by themselves.
#include <memory>
#include <string>
#include <vector>

#include "kit/Audio.h"

namespace kit {

class NullAudio : public AudioChain {
public:
    NullAudio();
    ~NullAudio() override;
    AudioFile& audioFile(int deck) override;
    AudioFile& tempFile() override;
    Pitch& pitch(int deck) override;
    WaveMixer& waveMixer() override;
    RingBuffer& ringBuffer() override;
    Equalizer& eq() override;
    WaveOut& waveOut() override;
    Connector& connector() override;

    // Every component call in order ("WaveOut.Start", "EQ.Add 0 32 0", ...).
    std::vector<std::string> calls;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace kit
