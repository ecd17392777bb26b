/*
 * Lays out the fifteen-band equalizer and ties slider, filter and gain label together by one
 * shared index, so the bands must be added, in table order, before a slider changes.
 */
#include <string>

#include "player/shaping/Shaping.h"
#include "player/shell/Painel.h"

namespace player {

namespace {
struct Band {
    int16_t low, high;
};
// Each band starts where the one before it ends (130 to 260, then 260 to 470), so 0 to 20000 is
// covered without gaps.
const Band kBands[15] = {{0, 32},      {32, 64},     {64, 130},    {130, 260},    {260, 470},
                         {470, 540},   {540, 630},   {630, 1200},  {1200, 2500},  {2500, 4000},
                         {4000, 5400}, {5400, 6300}, {6300, 8300}, {8300, 12000}, {12000, 20000}};

// " 0", " 5", " 12", "-3", "-12".
std::string gainText(int v) { return v < 0 ? std::to_string(v) : " " + std::to_string(v); }
}  // namespace

void addEqualizerBands(Painel& p) {
    for (int RowIndex = 0; RowIndex < 15; ++RowIndex) {
        int16_t BandLow = kBands[RowIndex].low, BandHigh = kBands[RowIndex].high;
        p.EQ.filters().add(BandLow, BandHigh, 0);
    }
}

void wireEqualizer(Painel& p) {
    for (int i = 0; i < 15; ++i)
        p.sl0[i].onChange = [&p, i] {
            p.EQ.filters().item(i).setGain(static_cast<double>(p.sl0[i].value()));
            p.dbLabel0[i].setCaption(gainText(p.sl0[i].value()));
        };
}

}  // namespace player
