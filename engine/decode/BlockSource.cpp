/*
 * Fills each read from three places in a fixed order: silence still owed, then the rest of the
 * current block, and only when both are used up a new block from nextBlock. That order keeps
 * pending_.stereo valid, as the samples last only until the next such call. pos_ moves with every
 * frame given, and block stamps are judged against it.
 */
#include "engine/decode/BlockSource.h"

#include <algorithm>

namespace engine::decode {

int64_t BlockSource::read(float* stereo, int64_t frames) {
    if (failed_ || frames <= 0) return 0;
    // At the end this makes frames 0, so a finished song returns 0 without being marked failed.
    frames = std::min(frames, length_ - pos_);
    int64_t done = 0;
    while (done < frames) {
        const int64_t want = frames - done;
        if (silence_ > 0) {
            const int64_t n = std::min(want, silence_);
            std::fill(stereo + 2 * done, stereo + 2 * (done + n), 0.0f);
            silence_ -= n;
            done += n;
            pos_ += n;
            continue;
        }
        if (pending_.frames > 0) {
            const int64_t n = std::min(want, pending_.frames);
            std::copy(pending_.stereo, pending_.stereo + 2 * n, stereo + 2 * done);
            pending_.stereo += 2 * n;
            pending_.frames -= n;
            pending_.start += n;
            done += n;
            pos_ += n;
            continue;
        }
        Block b;
        if (!nextBlock(b)) break;
        if (b.frames <= 0 || b.start >= length_) continue;
        if (b.start < pos_) {
            // Overlaps what has played (a seek's lead-in, or a stamp gone back): keep the rest.
            const int64_t skip = pos_ - b.start;
            if (skip >= b.frames) continue;
            b.stereo += 2 * skip;
            b.frames -= skip;
            b.start = pos_;
        }
        b.frames = std::min(b.frames, length_ - b.start);
        // With pos_ at 1000, a block of 500 frames at 1200 gives 200 of silence first; one of 300
        // at 900 was cut to 200 at 1000.
        silence_ = b.start - pos_;
        pending_ = b;
    }
    // Short of the length: the file was cut or could not be read on.
    if (done < frames) failed_ = true;
    return done;
}

bool BlockSource::seek(int64_t frame) {
    if (failed_) return false;
    frame = std::clamp<int64_t>(frame, 0, length_);
    pending_ = {};
    silence_ = 0;
    if (!seekBefore(frame)) {
        failed_ = true;
        return false;
    }
    // The stream may stand earlier than this; read() drops the lead-in by comparing stamps with
    // pos_.
    pos_ = frame;
    return true;
}

}  // namespace engine::decode
