#pragma once
// An audio chain whose probe ignores the read-ahead: every file is opened as it
// is set, one at a time, as the player did before probes ran in parallel.
#include <string>

#include "kit/Audio.h"

namespace testing_support {

// The engine's probe with the read-ahead ignored: every file opened as it is set.
struct OneAtATime : kit::AudioFile {
    explicit OneAtATime(kit::AudioFile& inner) : inner(inner) {}
    void setFileName(const std::string& path) override { inner.setFileName(path); }
    std::string fileName() const override { return inner.fileName(); }
    int32_t duration() const override { return inner.duration(); }
    int32_t position() const override { return inner.position(); }
    void setPosition(int32_t ms) override { inner.setPosition(ms); }
    void endAfter(int32_t ms) override { inner.endAfter(ms); }
    kit::AudioFile& inner;
};

struct SequentialChain : kit::AudioChain {
    explicit SequentialChain(kit::AudioChain& e) : e(e), probe(e.tempFile()) {}
    kit::AudioFile& audioFile(int deck) override { return e.audioFile(deck); }
    kit::AudioFile& tempFile() override { return probe; }
    kit::Pitch& pitch(int deck) override { return e.pitch(deck); }
    kit::WaveMixer& waveMixer() override { return e.waveMixer(); }
    kit::RingBuffer& ringBuffer() override { return e.ringBuffer(); }
    kit::Equalizer& eq() override { return e.eq(); }
    kit::WaveOut& waveOut() override { return e.waveOut(); }
    kit::Connector& connector() override { return e.connector(); }
    kit::AudioChain& e;
    OneAtATime probe;
};

}  // namespace testing_support
