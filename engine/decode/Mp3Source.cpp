// MP3 through libmpg123: gapless, float, sample-accurate seeking, one output
// format for the whole stream.
#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/decode/Mp3Sniff.h"
#include "engine/decode/Source.h"

namespace engine::decode {
namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};
using Handle = std::unique_ptr<mpg123_handle, HandleDeleter>;

class Mp3Source final : public Source {
public:
    Mp3Source(Handle handle, int rate, int64_t frames) : handle_(std::move(handle)), rate_(rate), frames_(frames) {}

    int rate() const override { return rate_; }
    int64_t frames() const override { return frames_; }
    bool failed() const override { return failed_; }

    int64_t read(float* stereo, int64_t frames) override {
        if (failed_ || frames <= 0) return 0;
        frames = std::min(frames, frames_ - pos_);
        int64_t done = 0;
        while (done < frames) {
            size_t bytes = 0;
            const size_t want = static_cast<size_t>(frames - done) * kFrameBytes;
            const int rc =
                mpg123_read(handle_.get(), reinterpret_cast<unsigned char*>(stereo + 2 * done), want, &bytes);
            done += static_cast<int64_t>(bytes / kFrameBytes);
            if (rc == MPG123_OK) continue;
            if (rc == MPG123_NEW_FORMAT && formatUnchanged()) continue;
            break;  // done, error, or a format we cannot follow
        }
        pos_ += done;
        // Ending before the known length means the file was cut or unreadable.
        if (done < frames) failed_ = true;
        return done;
    }

    bool seek(int64_t frame) override {
        if (failed_) return false;
        frame = std::clamp<int64_t>(frame, 0, frames_);
        const off_t at = mpg123_seek(handle_.get(), static_cast<off_t>(frame), SEEK_SET);
        if (at < 0) return false;
        pos_ = std::min<int64_t>(at, frames_);
        return true;
    }

private:
    static constexpr size_t kFrameBytes = 2 * sizeof(float);

    bool formatUnchanged() {
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        return mpg123_getformat(handle_.get(), &rate, &channels, &encoding) == MPG123_OK && rate == rate_ &&
               channels == 2 && encoding == MPG123_ENC_FLOAT_32;
    }

    Handle handle_;
    int rate_;
    int64_t frames_;
    int64_t pos_ = 0;
    bool failed_ = false;
};

// mpg123 trims this much beyond the encoder's delay at the start of a gapless stream.
constexpr int kDecoderDelay = 529;

void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Samples in all the whole frames of the file, without gapless trimming.
int64_t rawSamples(const std::string& path) {
    int err = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &err));
    if (!handle) return 0;
    mpg123_handle* mh = handle.get();
    if (mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2, 0.0) != MPG123_OK ||
        mpg123_open_fixed(mh, path.c_str(), MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK ||
        mpg123_scan(mh) != MPG123_OK) {
        return 0;
    }
    return std::max<int64_t>(0, mpg123_length(mh));
}

}  // namespace

std::unique_ptr<Source> openMp3Source(const std::string& path, int64_t fileSize) {
    // mpg123 resyncs through anything; decide ourselves that this is MPEG audio.
    const std::optional<Mp3Stream> stream = sniffMp3(path, fileSize);
    if (!stream) return nullptr;

    initLibrary();
    int err = MPG123_OK;
    Handle handle(mpg123_new(nullptr, &err));
    if (!handle) return nullptr;
    mpg123_handle* mh = handle.get();
    // No fuzzy seeks and no internal resampling: the rate stays the file's own.
    // Tags are skipped unread: nothing uses them, and a huge one would be held in memory.
    const long flags = MPG123_GAPLESS | MPG123_QUIET | MPG123_FORCE_STEREO | MPG123_SKIP_ID3V2;
    if (mpg123_param(mh, MPG123_FLAGS, flags, 0.0) != MPG123_OK) return nullptr;
    if (mpg123_param(mh, MPG123_VERBOSE, 0, 0.0) != MPG123_OK) return nullptr;
    // Float output, locked to the first frame's rate (format table fixed, no
    // Frankenstein streams); scans when no header gives the length.
    if (mpg123_open_fixed(mh, path.c_str(), MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) return nullptr;

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK) return nullptr;
    if (rate != stream->rate || channels != 2 || encoding != MPG123_ENC_FLOAT_32) return nullptr;

    long accurate = 0;
    double unused = 0.0;
    if (mpg123_getstate(mh, MPG123_ACCURATE, &accurate, &unused) != MPG123_OK) accurate = 0;
    off_t length = 0;
    if (stream->truncated && stream->encoderDelay && accurate) {
        // Cut short of what its header promises. Scanning this handle would drop
        // the gapless start trim, so count the frames on a second one.
        const int64_t raw = rawSamples(path);
        const off_t announced = mpg123_length(mh);
        length = static_cast<off_t>(std::min<int64_t>(raw - *stream->encoderDelay - kDecoderDelay, announced));
    } else {
        if (!accurate || stream->truncated) {
            if (mpg123_scan(mh) != MPG123_OK) return nullptr;
        }
        length = mpg123_length(mh);
    }
    if (length <= 0) return nullptr;
    return std::make_unique<Mp3Source>(std::move(handle), static_cast<int>(rate), static_cast<int64_t>(length));
}

}  // namespace engine::decode
