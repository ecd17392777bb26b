// WAV (also WAVE_FORMAT_EXTENSIBLE, RF64, W64) through libsndfile, read as float.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/decode/Downmix.h"
#include "engine/decode/Source.h"

namespace engine::decode {
namespace {

// Together with kBlock this bounds the scratch buffer: 4,096 frames of 256 channels are 1,048,576
// floats, 4 MiB.
constexpr int kMaxChannels = 256;
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

// Translates libsndfile's channel positions for the downmix. Plain left, right and centre share a
// speaker with their front variants; a position without a case here, SF_CHANNEL_MAP_INVALID
// included, becomes Unknown.
Speaker speakerOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_MONO:
            return Speaker::Mono;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            return Speaker::FrontCentre;
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return Speaker::FrontLeft;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return Speaker::FrontRight;
        case SF_CHANNEL_MAP_REAR_LEFT:
            return Speaker::RearLeft;
        case SF_CHANNEL_MAP_REAR_RIGHT:
            return Speaker::RearRight;
        case SF_CHANNEL_MAP_REAR_CENTER:
            return Speaker::RearCentre;
        case SF_CHANNEL_MAP_SIDE_LEFT:
            return Speaker::SideLeft;
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            return Speaker::SideRight;
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            return Speaker::FrontLeftOfCentre;
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            return Speaker::FrontRightOfCentre;
        case SF_CHANNEL_MAP_TOP_CENTER:
            return Speaker::TopCentre;
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            return Speaker::TopFrontLeft;
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
            return Speaker::TopFrontCentre;
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            return Speaker::TopFrontRight;
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return Speaker::TopRearLeft;
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            return Speaker::TopRearCentre;
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return Speaker::TopRearRight;
        case SF_CHANNEL_MAP_LFE:
            return Speaker::Lfe;
        default:
            return Speaker::Unknown;
    }
}

class WavSource final : public Source {
public:
    // Takes over both handles. buildMix() already queries the file, so file_ and info_ have to be
    // set before it runs.
    WavSource(SNDFILE* file, int fd, const SF_INFO& info) : file_(file), fd_(fd), info_(info) { buildMix(); }
    ~WavSource() override {
        if (file_) sf_close(file_);
        ::close(fd_);
    }
    WavSource(const WavSource&) = delete;
    WavSource& operator=(const WavSource&) = delete;

    int rate() const override { return info_.samplerate; }
    int64_t frames() const override { return info_.frames; }
    bool failed() const override { return failed_; }

    int64_t read(float* stereo, int64_t frames) override {
        if (failed_ || frames <= 0) return 0;
        // Asking past the end is no failure: at frame 9,000 of 10,000 a request for 4,096 shrinks
        // to 1,000, and at the end to 0.
        frames = std::min(frames, info_.frames - pos_);
        const int channels = info_.channels;
        int64_t done = 0;
        while (done < frames) {
            const int64_t want = std::min<int64_t>(frames - done, kBlock);
            float* dst = stereo + 2 * done;
            sf_count_t got;
            // Stereo goes straight into the caller's buffer; other layouts pass through scratch_,
            // as their frames have a different width.
            if (channels == 2) {
                got = sf_readf_float(file_, dst, want);
            } else {
                scratch_.resize(static_cast<size_t>(want * channels));
                got = sf_readf_float(file_, scratch_.data(), want);
                if (got > 0) downmix_.mix(scratch_.data(), dst, got);
            }
            if (got <= 0) break;
            done += got;
            pos_ += got;
            // A short block ends the loop with its frames kept, but failed_ is then set, after
            // which read() and seek() refuse.
            if (got < want) break;
        }
        // Short of the announced length: the file was cut or could not be read.
        if (done < frames) failed_ = true;
        return done;
    }

    bool seek(int64_t frame) override {
        if (failed_) return false;
        // Seeking to info_.frames is allowed and leaves the next read() with nothing to deliver.
        // pos_ changes only after sf_seek succeeds.
        frame = std::clamp<int64_t>(frame, 0, info_.frames);
        if (sf_seek(file_, frame, SEEK_SET) < 0) return false;
        pos_ = frame;
        return true;
    }

private:
    static constexpr int64_t kBlock = 4096;

    void buildMix() {
        const int channels = info_.channels;
        std::vector<int> map(static_cast<size_t>(channels), SF_CHANNEL_MAP_INVALID);
        // The size is passed in bytes and must match the channel count: 24 for six channels with a
        // 4-byte int. Without a map in the file, and for mono and stereo, waveSpeaker() picks the
        // speaker from the channel count and index.
        const bool haveMap = channels > 2 && sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                                        static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
        std::vector<Speaker> speakers;
        for (int c = 0; c < channels; ++c)
            speakers.push_back(haveMap ? speakerOf(map[static_cast<size_t>(c)]) : waveSpeaker(channels, c));
        downmix_ = Downmix(speakers);
    }

    SNDFILE* file_;
    int fd_;
    SF_INFO info_;
    Downmix downmix_;
    std::vector<float> scratch_;
    // Frame the next read() starts at, between 0 and info_.frames.
    int64_t pos_ = 0;
    bool failed_ = false;
};

// libsndfile opens many other formats too, which are refused here. The mask drops sample encoding
// and byte order: 16-bit WAV, 0x010002, becomes 0x010000, SF_FORMAT_WAV.
bool isWav(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::unique_ptr<Source> openWavSource(const std::string& path) {
    // Zeroed because libsndfile wants format to be 0 when opening for reading.
    SF_INFO info{};
    // Opened here and handed over as a descriptor: libsndfile's own open
    // refuses paths of 1,024 bytes or more. We close it, after sf_close.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    // frames() promises an exact count, so SF_COUNT_MAX, libsndfile's value for an unknown length,
    // is refused along with empty files.
    const bool usable = file && isWav(info.format) && info.channels > 0 && info.channels <= kMaxChannels &&
                        info.samplerate >= kMinRate && info.samplerate <= kMaxRate && info.frames > 0 &&
                        info.frames != SF_COUNT_MAX;
    if (!usable) {
        if (file) sf_close(file);
        ::close(fd);
        return nullptr;
    }
    // Integer samples are scaled to the range -1 to 1: a 16-bit 16384 reads as 0.5.
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return std::make_unique<WavSource>(file, fd, info);
}

}  // namespace engine::decode
