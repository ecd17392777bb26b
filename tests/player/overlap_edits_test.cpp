// Edits of the playlist while two songs overlap, heard in the rendered output:
// the incoming song plays on whole, and the songs after it follow the edited
// list with no gap.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "player/transport/Transport.h"
#include "tests/player/MixSignals.h"
#include "tests/player/PlayerRig.h"
#include "tests/player/PlaylistInvariants.h"
#include "tests/support/CaseNames.h"

using namespace testing_support;

namespace {

constexpr int kSongMs = 10000;

kit::LEDX& ledFor(player::Painel& p, int ms) {
    return ms == 280 ? p.AMLedOff : ms == 1000 ? p.AMLed1 : ms == 2500 ? p.AMLed2 : p.AMLed3;
}

enum class Edit { Song, Open, OpenPaths, MoveUp, MoveDown, Remove, RemoveBeforeResync };

struct EditCase {
    std::string name;
    Edit edit;
    int row;                 // the row moved or removed
    int listed;              // songs in the list at Play: a, b, c (and d)
    std::vector<int> heard;  // the songs that must play, in order (0 a, 1 b, 2 c, 3 d)
};

struct OverlapEdit {
    EditCase edit;
    int mixTime;
};

class EditsDuringAnOverlap : public ::testing::TestWithParam<OverlapEdit> {};

// Open three or four 10 s songs, Play, and edit the list halfway through the
// first overlap (a removal whose re-synchronisation lands there: 2.5 s before).
TEST_P(EditsDuringAnOverlap, TheIncomingSongPlaysOnAndTheEditedListFollowsWithNoGap) {
    const EditCase& c = GetParam().edit;
    const int mix = GetParam().mixTime;
    fixtures::TempDir dir;
    std::vector<ToneSong> songs{toneSong(dir, "a.wav", kSongMs, 440), toneSong(dir, "b.wav", kSongMs, 660),
                                toneSong(dir, "c.wav", kSongMs, 990), toneSong(dir, "d.wav", kSongMs, 550)};
    PlayerRig rig;
    auto& p = rig.painel;
    for (int k = 0; k < c.listed; ++k) ASSERT_TRUE(addSong(p, songs[static_cast<size_t>(k)].path));
    ledFor(p, mix).userClick();
    ASSERT_EQ(p.MixTime, mix);
    p.PLAY.userClick();

    // The overlap begins about kSongMs - mix after Play.
    const int64_t editAt = kSongMs - mix + mix / 2 - (c.edit == Edit::RemoveBeforeResync ? 2500 : 0);
    rig.clock.advance(editAt);
    if (c.edit != Edit::RemoveBeforeResync) ASSERT_TRUE(p.MixStarted) << "not in the overlap";
    switch (c.edit) {
        case Edit::Song:
            rig.chooser.answers.push_back({songs[3].path});
            p.LoadSong.userClick();
            break;
        case Edit::Open: {
            const std::string list = dir.file("list.m3l");
            std::ofstream(list) << " " << songs[0].path << "\n " << songs[1].path << "\n " << songs[2].path << "\n "
                                << songs[3].path << "\n";
            rig.chooser.answers.push_back({list});
            p.LoadList.userClick();
            break;
        }
        case Edit::OpenPaths:  // a drop, the command line, a second start's hand-over
            ASSERT_EQ(player::OpenPaths(p, {songs[3].path}), 1);
            break;
        case Edit::MoveUp:
        case Edit::MoveDown:
            p.PlayList.setListIndex(c.row);
            (c.edit == Edit::MoveUp ? p.UpList : p.DownList).userClick();
            break;
        case Edit::Remove:
        case Edit::RemoveBeforeResync:
            p.PlayList.userDoubleClick(c.row);
            break;
    }
    if (c.edit == Edit::RemoveBeforeResync) {
        ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixStarted; }, 2500));
        ASSERT_TRUE(rig.clock.advanceUntil([&] { return !p.ListTimer.enabled(); }, 2500));
        ASSERT_TRUE(p.MixStarted) << "the re-synchronisation came after the overlap";
    }
    // The old song runs out: the slider's range is the new song's, a row selected or not.
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return !p.MixStarted; }, mix + 100));
    EXPECT_EQ(p.Slider1.maxValue(), kSongMs);
    const int64_t playMs = static_cast<int64_t>(c.heard.size()) * kSongMs + 2000;
    ASSERT_TRUE(rig.clock.advanceUntil([&] { return p.MixTimer.interval() == 0; }, playMs))
        << "the player did not stop after the last song";

    std::vector<ToneSong> heard;
    for (int k : c.heard) heard.push_back(songs[static_cast<size_t>(k)]);
    auto out = leftChannel(rig.out());
    auto onsets = findOnsets(out, heard);
    ASSERT_EQ(onsets.size(), heard.size());
    std::vector<Placed> placed;
    for (size_t k = 0; k < heard.size(); ++k) placed.push_back({&heard[k], onsets[k]});
    for (size_t k = 1; k < heard.size(); ++k) {
        double late = framesToMs(onsets[k] - onsets[k - 1]) - (kSongMs - mix);
        EXPECT_GE(late, 0.0) << "song " << k + 1 << " started before its time";
        // Within a tick (and the millisecond the trigger needs past its threshold).
        EXPECT_LE(late, 12.0) << "song " << k + 1 << " started " << late << " ms late";
    }
    // Every song whole, each at its onset, and nothing else: no song cut, none repeated or left out.
    const int64_t end = onsets.back() + static_cast<int64_t>(heard.back().mono.size());
    EXPECT_EQ(firstDeparture(out, placed, 0), -1);
    EXPECT_GE(static_cast<int64_t>(out.size()), end) << "the render ended before the last song did";
    EXPECT_LE(longestQuietRun(out, 0, end), kMixRate / 2000) << "silence inside the mix";
    EXPECT_TRUE(playlistInvariants(p));
}

std::string caseName(const OverlapEdit& c) { return c.edit.name + "_" + std::to_string(c.mixTime); }
void PrintTo(const OverlapEdit& c, std::ostream* os) { *os << caseName(c); }

std::vector<OverlapEdit> overlapEdits() {
    const std::vector<EditCase> edits{
        {"Song", Edit::Song, 0, 3, {0, 1, 2, 3}},
        {"OpenPlaylist", Edit::Open, 0, 3, {0, 1, 2, 3}},
        {"DropOrHandOver", Edit::OpenPaths, 0, 3, {0, 1, 2, 3}},
        // a is the outgoing song's row, b the incoming one's.
        {"OutgoingUp", Edit::MoveUp, 0, 4, {0, 1, 2, 3}},
        {"OutgoingDown", Edit::MoveDown, 0, 4, {0, 1, 0, 2, 3}},
        {"IncomingUp", Edit::MoveUp, 1, 4, {0, 1, 0, 2, 3}},
        {"IncomingDown", Edit::MoveDown, 1, 4, {0, 1, 3}},
        {"NextUp", Edit::MoveUp, 2, 4, {0, 1, 3}},
        {"NextDown", Edit::MoveDown, 2, 4, {0, 1, 3, 2}},
        {"LastUp", Edit::MoveUp, 3, 4, {0, 1, 3, 2}},
        {"LastDown", Edit::MoveDown, 3, 4, {0, 1, 2, 3}},
        {"RemoveOutgoing", Edit::Remove, 0, 4, {0, 1, 2, 3}},
        {"RemoveIncoming", Edit::Remove, 1, 4, {0, 1, 2, 3}},  // refused: it plays
        {"RemoveNext", Edit::Remove, 2, 4, {0, 1, 3}},
        {"ResyncInTheOverlap", Edit::RemoveBeforeResync, 3, 4, {0, 1, 2}},
    };
    std::vector<OverlapEdit> cases;
    for (int mix : {280, 1000, 2500, 3500})
        for (const EditCase& e : edits) cases.push_back({e, mix});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, EditsDuringAnOverlap, ::testing::ValuesIn(overlapEdits()), fixtures::ByCaseName());

}  // namespace
