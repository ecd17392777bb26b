#pragma once
// A compressed stream decoded a block at a time, each block stamped with the
// frame it starts at. Keeps the song on its own clock when the stream is
// damaged: a block that starts later than the last one ended leaves silence in
// the gap (a frame or page that was lost), one that starts earlier is cut where
// the song already is, and nothing plays past the length. So a damaged file
// plays to its end, and every undamaged frame sounds at its own place.
#include <cstdint>

#include "engine/decode/Source.h"

namespace engine::decode {

class BlockSource : public Source {
public:
    int rate() const override { return rate_; }
    int64_t frames() const override { return length_; }
    bool failed() const override { return failed_; }
    int64_t read(float* stereo, int64_t frames) final;
    bool seek(int64_t frame) final;

protected:
    struct Block {
        int64_t start = 0;
        const float* stereo = nullptr;  // valid until the next call of nextBlock
        int64_t frames = 0;
    };
    // The next decoded block; false at the end of the stream or when it cannot go on.
    virtual bool nextBlock(Block& block) = 0;
    // Puts the stream where its next block starts at or before `frame`.
    virtual bool seekBefore(int64_t frame) = 0;

    int rate_ = 0;
    int64_t length_ = 0;

private:
    Block pending_;
    int64_t silence_ = 0;  // frames of a gap still to give
    int64_t pos_ = 0;
    bool failed_ = false;
};

}  // namespace engine::decode
