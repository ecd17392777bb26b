// The batch probe gives each path exactly what the probe gives it alone,
// whatever the number of workers and the order results are asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/decode/Probe.h"
#include "engine/decode/ProbeBatch.h"
#include "tests/support/Fixtures.h"

namespace {

using engine::ProbeBatch;

struct BatchFiles {
    fixtures::TempDir dir;
    std::vector<std::string> paths;
    BatchFiles() {
        for (int i = 0; i < 40; ++i) {
            std::string p = dir.file("f" + std::to_string(i) + (i % 5 == 3 ? ".mp3" : ".wav"));
            if (i % 5 == 3) {
                fixtures::writeBytes(p, std::string(2000, 'x'));  // refused
            } else if (i % 5 != 4) {
                const int rate = i % 2 ? 48000 : 44100;
                fixtures::writeWav(p, fixtures::tone(rate / 20 + 37 * i, 2, rate, 440.0), 2, rate);
            }  // i % 5 == 4: never created
            paths.push_back(p);
        }
        paths.push_back(paths[0]);  // a duplicate
        paths.push_back("");
    }
};

void expectSameAsAlone(ProbeBatch& batch, const std::string& path) {
    std::optional<int32_t> alone = engine::probeDurationMs(path);
    std::optional<ProbeBatch::Result> r = batch.result(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->accepted, alone.has_value()) << path;
    EXPECT_EQ(r->durationMs, alone.value_or(0)) << path;
}

TEST(ProbeBatch, EachResultIsWhatTheProbeSaysAloneWhateverTheWorkersAndOrder) {
    BatchFiles f;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        {
            ProbeBatch batch(f.paths, threads);
            for (const auto& p : f.paths) expectSameAsAlone(batch, p);
        }
        {
            // In a shuffled order: many are asked for before a worker reaches them.
            ProbeBatch batch(f.paths, threads);
            std::vector<std::string> order = f.paths;
            std::shuffle(order.begin(), order.end(), std::mt19937(threads));
            for (const auto& p : order) expectSameAsAlone(batch, p);
        }
    }
}

TEST(ProbeBatch, APathNotInTheListHasNoResultAndAnEarlyEndWaitsForNothingLeft) {
    BatchFiles f;
    auto batch = std::make_unique<ProbeBatch>(f.paths, 4);
    EXPECT_FALSE(batch->result(f.dir.file("other.wav")));
    EXPECT_FALSE(batch->contains(f.dir.file("other.wav")));
    expectSameAsAlone(*batch, f.paths[0]);
    // Ended after one result: the destructor stops the workers without probing the rest.
    batch.reset();
}

}  // namespace
