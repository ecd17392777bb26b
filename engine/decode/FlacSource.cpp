// FLAC through libFLAC. A damaged frame does not end the song: libFLAC gives a
// frame that fails its checksum as silence of its length and finds the next
// frame after one it cannot parse; each frame's header says which sample it
// starts at, so the song stays on its clock across the gap. A frame header
// found after damage counts only once the frame after it continues it: noise
// can pass for a header (its checksum is 8 bits), a pair of them in sequence
// cannot.
#include <FLAC/stream_decoder.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/decode/BlockSource.h"
#include "engine/decode/Downmix.h"

namespace engine::decode {
namespace {

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* d) const { FLAC__stream_decoder_delete(d); }
};

class FlacSource final : public BlockSource {
public:
    FlacSource() : decoder_(FLAC__stream_decoder_new()) {}
    FlacSource(const FlacSource&) = delete;
    FlacSource& operator=(const FlacSource&) = delete;
    ~FlacSource() override {
        if (decoder_) FLAC__stream_decoder_finish(decoder_.get());  // closes the file
    }

    bool open(int fd) {
        std::FILE* file = ::fdopen(fd, "rb");
        if (!file) {
            ::close(fd);
            return false;
        }
        if (!decoder_ ||
            FLAC__stream_decoder_init_FILE(decoder_.get(), file, &FlacSource::onWrite, &FlacSource::onMetadata,
                                           &FlacSource::onError, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
            std::fclose(file);
            return false;
        }
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_.get()) || !haveInfo_) return false;
        if (channels_ < 1 || channels_ > 8 || bits_ < 4 || bits_ > 32) return false;
        std::vector<Speaker> speakers;
        for (int c = 0; c < channels_; ++c) speakers.push_back(waveSpeaker(channels_, c));
        downmix_ = Downmix(speakers);
        length_ = totalSamples_;
        if (length_ > 0) return true;
        // No sample count in the header (a stream written on the fly): count the frames.
        length_ = std::numeric_limits<int64_t>::max();
        int64_t end = 0;
        for (Block b; nextBlock(b);) end = std::max(end, b.start + b.frames);
        length_ = end;
        return end > 0 && rewind();
    }

    int errors() const { return errors_; }

protected:
    bool nextBlock(Block& block) override {
        while (ready_.frames == 0) {
            if (FLAC__stream_decoder_get_state(decoder_.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) {
                // The last frame has nothing after it to vouch for it: it must end the song.
                if (held_.frames > 0 && held_.start + held_.frames == length_) std::swap(ready_, held_);
                held_.frames = 0;
                break;
            }
            got_ = false;
            if (!FLAC__stream_decoder_process_single(decoder_.get())) return false;
            if (got_) take();
        }
        if (ready_.frames == 0) return false;
        // Handed out once; the next call refills it.
        out_.swap(ready_.stereo);
        block = {ready_.start, out_.data(), ready_.frames};
        expected_ = ready_.start + ready_.frames;
        ready_.frames = 0;
        return true;
    }

    bool seekBefore(int64_t frame) override {
        held_.frames = ready_.frames = 0;
        if (frame >= length_) return true;  // nothing left to read; libFLAC refuses a seek to the end
        got_ = false;
        if (FLAC__stream_decoder_seek_absolute(decoder_.get(), static_cast<FLAC__uint64>(frame))) {
            expected_ = frame;
            if (got_) take();
            return true;
        }
        // Damage where the seek looks for frames: decode from the top instead.
        FLAC__stream_decoder_flush(decoder_.get());
        return rewind();
    }

private:
    struct Frame {
        int64_t start = 0;
        int64_t frames = 0;
        std::vector<float> stereo;
    };

    bool rewind() {
        held_.frames = ready_.frames = 0;
        expected_ = 0;
        return FLAC__stream_decoder_reset(decoder_.get()) != 0;
    }

    // The frame just decoded (in cur_): in sequence, vouched for by the one held, or held.
    void take() {
        if (cur_.start == expected_) {
            std::swap(ready_, cur_);
            held_.frames = 0;
        } else if (held_.frames > 0 && cur_.start == held_.start + held_.frames) {
            held_.stereo.resize(static_cast<size_t>(2 * held_.frames));
            held_.stereo.insert(held_.stereo.end(), cur_.stereo.begin(),
                                cur_.stereo.begin() + static_cast<std::ptrdiff_t>(2 * cur_.frames));
            held_.frames += cur_.frames;
            std::swap(ready_, held_);
            held_.frames = 0;
        } else {
            std::swap(held_, cur_);
        }
    }

    static FLAC__StreamDecoderWriteStatus onWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[], void* data) {
        auto* self = static_cast<FlacSource*>(data);
        const auto& h = frame->header;
        // A frame of another channel count or sample size than the stream's is taken as damage.
        if (static_cast<int>(h.channels) != self->channels_ || h.bits_per_sample < 4 || h.bits_per_sample > 32)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        const int64_t n = h.blocksize;
        Frame& f = self->cur_;
        f.start = static_cast<int64_t>(h.number.sample_number);
        f.frames = n;
        f.stereo.resize(static_cast<size_t>(2 * n));
        const float scale = 1.0f / static_cast<float>(int64_t{1} << (h.bits_per_sample - 1));
        self->planar_.resize(static_cast<size_t>(self->channels_ * n));
        const float* rows[8];
        for (int c = 0; c < self->channels_; ++c) {
            float* row = self->planar_.data() + c * n;
            for (int64_t i = 0; i < n; ++i) row[i] = static_cast<float>(buffer[c][i]) * scale;
            rows[c] = row;
        }
        self->downmix_.mixPlanar(rows, f.stereo.data(), n);
        self->got_ = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void onMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* meta, void* data) {
        auto* self = static_cast<FlacSource*>(data);
        if (meta->type != FLAC__METADATA_TYPE_STREAMINFO || self->haveInfo_) return;
        const auto& info = meta->data.stream_info;
        self->haveInfo_ = true;
        self->rate_ = static_cast<int>(info.sample_rate);
        self->channels_ = static_cast<int>(info.channels);
        self->bits_ = static_cast<int>(info.bits_per_sample);
        self->totalSamples_ = static_cast<int64_t>(info.total_samples);
    }

    static void onError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
        ++static_cast<FlacSource*>(data)->errors_;
    }

    std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder_;
    bool haveInfo_ = false;
    int channels_ = 0;
    int bits_ = 0;
    int64_t totalSamples_ = 0;
    Downmix downmix_;
    std::vector<float> planar_;
    Frame cur_, held_, ready_;
    std::vector<float> out_;
    bool got_ = false;
    int64_t expected_ = 0;  // where the song is: the sample after the last frame handed out
    int errors_ = 0;
};

}  // namespace

std::unique_ptr<Source> openFlacSource(const std::string& path) {
    // Opened here: a path of any length, never a terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    auto source = std::make_unique<FlacSource>();
    if (!source->open(fd)) return nullptr;
    return source;
}

}  // namespace engine::decode
