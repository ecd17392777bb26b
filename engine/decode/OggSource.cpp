// Ogg Vorbis through libvorbisfile, Ogg Opus through libopusfile. A page that
// fails its checksum or goes missing is a hole: the libraries step over it and
// go on, and the position they report picks up from the next page's granule,
// so the song stays on its clock (BlockSource leaves the gap silent). The
// length is the last page's granule position, less Opus' pre-skip, trimmed as
// the encoder trimmed it; Opus always decodes at 48 kHz.
#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/decode/BlockSource.h"
#include "engine/decode/Downmix.h"

namespace engine::decode {
namespace {

// Errors in a row, with no sound between them, after which a stream is given up.
constexpr int kMaxErrorsInARow = 100;
// A seek starts this far before its target and decodes its way there, so the
// decoder's state is that of a straight decode; nearer the start, it goes back
// to the start.
constexpr int64_t kWarmup = 16384;
constexpr int64_t kExactOpusSeek = 2 * 48000 + kWarmup;

Downmix vorbisDownmix(int channels) {
    std::vector<Speaker> speakers;
    for (int c = 0; c < channels; ++c) speakers.push_back(vorbisSpeaker(channels, c));
    return Downmix(speakers);
}

// stdio behind vorbisfile's callbacks.
size_t readFile(void* ptr, size_t size, size_t n, void* file) {
    return std::fread(ptr, size, n, static_cast<std::FILE*>(file));
}
int seekFile(void* file, ogg_int64_t offset, int whence) {
    return ::fseeko(static_cast<std::FILE*>(file), static_cast<off_t>(offset), whence);
}
int closeFile(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }
long tellFile(void* file) { return static_cast<long>(::ftello(static_cast<std::FILE*>(file))); }

class VorbisSource final : public BlockSource {
public:
    VorbisSource() = default;
    VorbisSource(const VorbisSource&) = delete;
    VorbisSource& operator=(const VorbisSource&) = delete;
    ~VorbisSource() override {
        if (open_) ov_clear(&file_);
    }

    // Takes the file; false when it is not Ogg Vorbis.
    bool open(std::FILE* file) {
        const ov_callbacks callbacks{readFile, seekFile, closeFile, tellFile};
        if (ov_open_callbacks(file, &file_, nullptr, 0, callbacks) != 0) {
            std::fclose(file);
            return false;
        }
        open_ = true;
        const vorbis_info* info = ov_info(&file_, 0);
        if (!info || info->channels < 1 || info->channels > 255 || ov_seekable(&file_) == 0) return false;
        rate_ = static_cast<int>(info->rate);
        length_ = ov_pcm_total(&file_, -1);
        return length_ > 0;
    }

protected:
    // After a hole, libvorbisfile counts on from where it was until the next
    // page's granule position sets its clock: the frames read in between belong
    // just before that point. So they are held until the clock has been set
    // (the library has moved on to another page), and placed by it.
    bool nextBlock(Block& block) override {
        for (int errors = 0; errors < kMaxErrorsInARow;) {
            float** pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&file_, &pcm, 4096, &link);
            if (n == 0) break;
            if (n < 0) {
                ++errors;  // a hole or a broken packet: go on past it
                if (!holding_) heldStart_ = ov_pcm_tell(&file_);
                holding_ = true;
                pageAtHole_ = ov_raw_tell(&file_);
                continue;
            }
            const vorbis_info* info = ov_info(&file_, link);
            if (!info || info->channels < 1) return false;
            if (info->channels != downmix_.channels()) downmix_ = vorbisDownmix(info->channels);
            const int64_t start = ov_pcm_tell(&file_) - n;
            if (!holding_) {
                out_.resize(static_cast<size_t>(2 * n));
                downmix_.mixPlanar(pcm, out_.data(), n);
                block = {start, out_.data(), n};
                return true;
            }
            const int64_t held = framesOf(held_);
            if (start != heldStart_ + held) heldStart_ = start - held;  // the clock was set: what is held ends here
            held_.resize(static_cast<size_t>(2 * (held + n)));
            downmix_.mixPlanar(pcm, held_.data() + 2 * held, n);
            if (ov_raw_tell(&file_) != pageAtHole_ || held + n > kMaxHeld) return releaseHeld(block);
        }
        return holding_ && releaseHeld(block);
    }

    bool seekBefore(int64_t frame) override {
        holding_ = false;
        held_.clear();
        const int64_t start = frame - kWarmup;
        if (start > 0 && ov_pcm_seek(&file_, start) == 0) return true;
        // Near the start, or the seek failed on damage: from the top.
        return ov_pcm_seek(&file_, 0) == 0 || ov_raw_seek(&file_, 0) == 0;
    }

private:
    static constexpr int64_t kMaxHeld = 1 << 20;  // longer than any page

    static int64_t framesOf(const std::vector<float>& stereo) { return static_cast<int64_t>(stereo.size() / 2); }

    bool releaseHeld(Block& block) {
        holding_ = false;
        out_.swap(held_);
        held_.clear();
        block = {heldStart_, out_.data(), framesOf(out_)};
        return block.frames > 0;
    }

    OggVorbis_File file_{};
    bool open_ = false;
    bool holding_ = false;
    int64_t heldStart_ = 0;
    int64_t pageAtHole_ = 0;
    std::vector<float> held_;
    Downmix downmix_;
    std::vector<float> out_;
};

class OpusSource final : public BlockSource {
public:
    OpusSource() = default;
    OpusSource(const OpusSource&) = delete;
    OpusSource& operator=(const OpusSource&) = delete;
    ~OpusSource() override {
        if (file_) op_free(file_);
    }

    bool open(int fd) {
        OpusFileCallbacks callbacks{};
        void* stream = op_fdopen(&callbacks, fd, "rb");
        if (!stream) {
            ::close(fd);
            return false;
        }
        file_ = op_open_callbacks(stream, &callbacks, nullptr, 0, nullptr);
        if (!file_) {
            callbacks.close(stream);
            return false;
        }
        if (op_seekable(file_) == 0) return false;
        rate_ = 48000;
        length_ = op_pcm_total(file_, -1);
        return length_ > 0;
    }

protected:
    bool nextBlock(Block& block) override {
        for (int errors = 0; errors < kMaxErrorsInARow;) {
            const int link = op_current_link(file_);
            const int channels = link >= 0 ? op_channel_count(file_, link) : 0;
            if (channels < 1) return false;
            // The longest Opus packet is 120 ms.
            constexpr int kMaxFrames = 5760;
            pcm_.resize(static_cast<size_t>(kMaxFrames * channels));
            int li = -1;
            const int n = op_read_float(file_, pcm_.data(), static_cast<int>(pcm_.size()), &li);
            if (n == 0) return false;
            if (n < 0) {
                ++errors;  // a hole or a broken packet: go on past it
                continue;
            }
            // A new link may have another channel count; the frames came in that one's.
            const int got = li >= 0 ? op_channel_count(file_, li) : channels;
            if (got < 1 || static_cast<int64_t>(n) * got > static_cast<int64_t>(pcm_.size())) return false;
            if (got != downmix_.channels()) downmix_ = vorbisDownmix(got);
            out_.resize(static_cast<size_t>(2 * n));
            downmix_.mix(pcm_.data(), out_.data(), n);
            block = {op_pcm_tell(file_) - n, out_.data(), n};
            return true;
        }
        return false;
    }

    bool seekBefore(int64_t frame) override {
        // Opus' decoder carries state from packet to packet that a fresh start only
        // comes close to (within 1e-5); in the first seconds, a seek decodes from
        // the start and gives the very samples of a straight decode.
        const int64_t start = frame - kWarmup;
        if (frame > kExactOpusSeek && op_pcm_seek(file_, start) == 0) return true;
        return op_pcm_seek(file_, 0) == 0 || op_raw_seek(file_, 0) == 0;
    }

private:
    OggOpusFile* file_ = nullptr;
    Downmix downmix_;
    std::vector<float> pcm_;
    std::vector<float> out_;
};

}  // namespace

std::unique_ptr<Source> openOggSource(const std::string& path) {
    // Opened here: a path of any length, never a terminal.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    if (std::FILE* file = ::fdopen(fd, "rb")) {
        auto vorbis = std::make_unique<VorbisSource>();
        if (vorbis->open(file)) return vorbis;
    } else {
        ::close(fd);
    }
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    auto opus = std::make_unique<OpusSource>();
    if (opus->open(fd)) return opus;
    return nullptr;
}

}  // namespace engine::decode
