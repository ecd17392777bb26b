/*
 * Opens a song by its first bytes rather than its file name, and wraps the source that accepts it
 * in a decoder that keeps position, length and failure. Decoder::open checks the file, sniffs the
 * container, tries that container's source, and falls back to MP3 when there is none or it
 * refuses. Exceptions stop here: they become a null decoder on opening, and a lasting failed state
 * on reading or seeking.
 */
#include "engine/decode/Decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/decode/Source.h"

namespace engine {
namespace {

using decode::Source;

// Being at least 1000 also keeps the millisecond sum in StreamDecoder within 64 bits: the result
// is then never larger than the frame count.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;

class StreamDecoder final : public Decoder {
public:
    // Needs a source with a rate above 0, since it divides by it; open() checks the range before
    // it builds one.
    explicit StreamDecoder(std::unique_ptr<Source> source) : source_(std::move(source)) {
        length_ = source_->frames();
        // A damaged header can claim any frame count: divide first so the milliseconds cannot overflow.
        const int64_t rate = source_->rate();
        // 100000 frames at 44100 Hz: 2 whole seconds give 2000, the 11800 frames left give 267, so
        // 2267 ms.
        const int64_t ms = length_ / rate * 1000 + length_ % rate * 1000 / rate;
        durationMs_ = static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
    }

    int rate() const override { return source_->rate(); }
    int64_t lengthFrames() const override { return length_; }
    int32_t durationMs() const override { return durationMs_; }
    int64_t position() const override { return pos_; }
    bool failed() const override { return failed_ || source_->failed(); }

    int64_t read(float* stereo, int64_t frames) override {
        if (failed() || frames <= 0) return 0;
        try {
            // Asking for no more than is left makes any short answer a failure, not the end of the
            // song. The frames that did arrive are still returned; later calls give 0.
            const int64_t want = std::min(frames, length_ - pos_);
            const int64_t got = std::max<int64_t>(source_->read(stereo, want), 0);
            pos_ += got;
            if (got < want) failed_ = true;
            return got;
        } catch (...) {
            failed_ = true;
            return 0;
        }
    }

    bool seek(int64_t frame) override {
        if (failed()) return false;
        frame = std::clamp<int64_t>(frame, 0, length_);
        try {
            // A refused seek leaves pos_ as it was, and counts as a failure only if the source
            // says so itself.
            if (!source_->seek(frame)) return false;
            pos_ = frame;
            return true;
        } catch (...) {
            failed_ = true;
            return false;
        }
    }

private:
    std::unique_ptr<Source> source_;
    int64_t length_ = 0;
    int32_t durationMs_ = 0;
    int64_t pos_ = 0;
    bool failed_ = false;
};

enum class Container { Other, Wav, Flac, Ogg };

// Reads 12 bytes: the RIFF kinds carry their form type at offset 8, so a RIFF file that isn't WAVE
// ends up as Other. Lower-case "riff" is accepted by its first four bytes alone.
Container containerOf(const unsigned char* magic) {
    const bool riff =
        std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RIFX", 4) == 0 || std::memcmp(magic, "RF64", 4) == 0;
    if ((riff && std::memcmp(magic + 8, "WAVE", 4) == 0) || std::memcmp(magic, "riff", 4) == 0) return Container::Wav;
    if (std::memcmp(magic, "fLaC", 4) == 0) return Container::Flac;
    if (std::memcmp(magic, "OggS", 4) == 0) return Container::Ogg;
    return Container::Other;
}

Container sniff(const std::string& path) {
    unsigned char magic[12] = {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return Container::Other;
    if (std::fread(magic, 1, sizeof magic, f.get()) < sizeof magic) return Container::Other;
    // An ID3v2 size has 7 bits to a byte, so a set high bit means this is no valid tag header.
    if (const Container c = containerOf(magic); c != Container::Other) return c;
    // Some taggers put an ID3v2 tag in front of a FLAC file; libFLAC skips it.
    if (std::memcmp(magic, "ID3", 3) != 0 || ((magic[6] | magic[7] | magic[8] | magic[9]) & 0x80))
        return Container::Other;
    // Size bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257; with the 10-byte header the sound starts at
    // 267, or at 277 when flag 0x10 announces a footer.
    const long size = 10L + (long{magic[6]} << 21 | long{magic[7]} << 14 | long{magic[8]} << 7 | long{magic[9]}) +
                      ((magic[5] & 0x10) ? 10 : 0);
    // Seeking past the end of a file can succeed, so it is the full read that proves there is
    // something after the tag.
    const bool flac = std::fseek(f.get(), size, SEEK_SET) == 0 &&
                      std::fread(magic, 1, sizeof magic, f.get()) == sizeof magic && std::memcmp(magic, "fLaC", 4) == 0;
    return flac ? Container::Flac : Container::Other;
}

}  // namespace

std::unique_ptr<Decoder> Decoder::open(const std::string& path) {
    try {
        struct stat st {};
        // Only regular files go on: opening a pipe, for one, could block until somebody writes to
        // it.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
        std::unique_ptr<Source> source;
        switch (sniff(path)) {
            case Container::Wav:
                source = decode::openWavSource(path);
                break;
            case Container::Flac:
                source = decode::openFlacSource(path);
                break;
            case Container::Ogg:
                source = decode::openOggSource(path);
                break;
            case Container::Other:
                break;
        }
        // Also MP3 in a RIFF wrapper, which libsndfile refuses.
        if (!source) source = decode::openMp3Source(path, st.st_size);
        if (!source || source->frames() <= 0 || source->rate() < kMinRate || source->rate() > kMaxRate) return nullptr;
        return std::make_unique<StreamDecoder>(std::move(source));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace engine
