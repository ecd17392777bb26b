// What each display costs a frame: reading the tap, the analysis and the
// painting into an image of its design size, offscreen. At 60 frames a second
// one frame of 167 us is 1 % of one core.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "kit/Controls.h"
#include "ui/DisplayViews.h"

namespace {

// A tap over one second of music-like sound (tones over noise), read in a loop.
class LoopTap : public kit::Connector {
public:
    LoopTap() : data_(2 * 44100) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int i = 0; i < 44100; ++i) {
            double t = i / 44100.0;
            float v = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 110 * t) +
                                         0.2 * std::sin(2 * std::numbers::pi * 1250 * t) +
                                         0.1 * std::sin(2 * std::numbers::pi * 7300 * t)) +
                      noise(rng);
            data_[2 * i] = v;
            data_[2 * i + 1] = 0.9f * v;
        }
        for (auto& s : slots_) s.clear();
    }
    void setControl(Slot s, const std::string& name) override { slots_[s] = name; }
    std::string control(Slot s) const override { return slots_[s]; }
    Heard heard(float* out, int frames) const override {
        int n = static_cast<int>(std::min<int64_t>(frames, end));
        for (int i = 0; i < n; ++i) {
            int64_t f = (end - n + i) % 44100;
            out[2 * i] = data_[2 * f];
            out[2 * i + 1] = data_[2 * f + 1];
        }
        return {n, end};
    }
    int64_t end = 44100;

private:
    std::vector<float> data_;
    std::string slots_[SlotCount];
};

// One frame at 60 a second: the tap moves on 735 frames, the view analyses and paints.
template <class View>
void frames(benchmark::State& state, View& view, LoopTap& tap) {
    QImage img(view.faceSize(), QImage::Format_RGB32);
    for (int i = 0; i < 60; ++i) {  // settle the decay and the peaks
        tap.end += 735;
        view.advance(1.0 / 60);
    }
    for (auto _ : state) {
        tap.end += 735;
        view.advance(1.0 / 60);
        view.render(img);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void Spectrum(benchmark::State& state) {
    LoopTap tap;
    kit::SpectrumX s("MMSpectrum1", {256, 8, 337, 91});
    s.feed = &tap;
    tap.setControl(kit::Connector::SpectrumSlot, s.name());
    s.setFftLength(static_cast<int>(state.range(0)));
    s.kind = static_cast<int>(state.range(1));
    s.window = 1;
    s.drawPeaks = true;
    s.drawGrid = true;
    s.spotHeight = 1;
    ui::SpectrumView v(s, nullptr);
    v.refresh();
    frames(state, v, tap);
}
BENCHMARK(Spectrum)
    ->ArgNames({"points", "kind"})
    ->ArgsProduct({{64, 2048}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMicrosecond);

void Meter(benchmark::State& state) {
    LoopTap tap;
    kit::MeterX m("MMMeterX1", {256, 8, 163, 91});
    m.gain = -5;
    m.caption = "dB";
    m.feed = &tap;
    tap.setControl(kit::Connector::Meter1Slot, m.name());
    ui::MeterView v(m, nullptr);
    v.refresh();
    frames(state, v, tap);
}
BENCHMARK(Meter)->Unit(benchmark::kMicrosecond);

void Level(benchmark::State& state) {
    LoopTap tap;
    kit::LevelX l("MMLevelX1", {418, 8, 13, 91});
    l.gain = -3;
    l.feed = &tap;
    tap.setControl(kit::Connector::LevelSlot, l.name());
    ui::LevelView v(l, nullptr);
    v.refresh();
    frames(state, v, tap);
}
BENCHMARK(Level)->Unit(benchmark::kMicrosecond);

void Oscope(benchmark::State& state) {
    LoopTap tap;
    kit::OscopeX o("MMOscopeX1", {256, 8, 337, 91});
    o.gain = 3;
    o.feed = &tap;
    tap.setControl(kit::Connector::OscopeSlot, o.name());
    ui::OscopeView v(o, nullptr);
    v.refresh();
    frames(state, v, tap);
}
BENCHMARK(Oscope)->Unit(benchmark::kMicrosecond);

// The same frames through the way they reach the screen: the view shown at
// its design size, each frame drawn where it changed and painted (offscreen),
// as the running window does them. Frames come from advance() alone.
template <class View, class Model>
void onScreen(benchmark::State& state, Model& model) {
    LoopTap tap;
    model.feed = &tap;
    View view(model, nullptr);
    view.refresh();
    view.resize(model.rect().width, model.rect().height);
    view.show();
    QApplication::processEvents();
    for (int i = 0; i < 60; ++i) {
        tap.end += 735;
        view.advance(1.0 / 60);
        QApplication::processEvents();
    }
    for (auto _ : state) {
        tap.end += 735;
        view.advance(1.0 / 60);
        QApplication::processEvents();
    }
}

void SpectrumOnScreen(benchmark::State& state) {
    kit::SpectrumX s("MMSpectrum1", {256, 8, 337, 91});
    s.setFftLength(2048);
    s.kind = 3;
    s.window = 1;
    s.drawPeaks = true;
    s.drawGrid = true;
    s.spotHeight = 1;
    onScreen<ui::SpectrumView>(state, s);
}
BENCHMARK(SpectrumOnScreen)->Unit(benchmark::kMicrosecond);

void MeterOnScreen(benchmark::State& state) {
    kit::MeterX m("MMMeterX1", {256, 8, 163, 91});
    m.gain = -5;
    m.caption = "dB";
    onScreen<ui::MeterView>(state, m);
}
BENCHMARK(MeterOnScreen)->Unit(benchmark::kMicrosecond);

void LevelOnScreen(benchmark::State& state) {
    kit::LevelX l("MMLevelX1", {418, 8, 13, 91});
    l.gain = -3;
    onScreen<ui::LevelView>(state, l);
}
BENCHMARK(LevelOnScreen)->Unit(benchmark::kMicrosecond);

void OscopeOnScreen(benchmark::State& state) {
    kit::OscopeX o("MMOscopeX1", {256, 8, 337, 91});
    o.gain = 3;
    onScreen<ui::OscopeView>(state, o);
}
BENCHMARK(OscopeOnScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
