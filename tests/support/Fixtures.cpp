/*
 * Makes test audio from computed or seeded samples and moves it to and from disk, through
 * libsndfile for WAV, FLAC and Ogg and through the lame program for MP3. Sample vectors are
 * interleaved, so a writer gets its frame count by dividing the size by the channel count, which
 * must not be zero. The libsndfile writers share two templates that open and close the file and
 * take the actual writing as a lambda. They return false when opening, writing or closing fails.
 */
#include "tests/support/Fixtures.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace fixtures {
namespace {

// A quote inside the text closes the quoted part, adds an escaped quote and opens a new part: a'b
// becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

int sndfileFormat(const WavOptions& o) {
    int sub = SF_FORMAT_PCM_16;
    switch (o.format) {
        case SampleFormat::Pcm8:
            sub = SF_FORMAT_PCM_U8;
            break;
        case SampleFormat::Pcm16:
            sub = SF_FORMAT_PCM_16;
            break;
        case SampleFormat::Pcm24:
            sub = SF_FORMAT_PCM_24;
            break;
        case SampleFormat::Pcm32:
            sub = SF_FORMAT_PCM_32;
            break;
        case SampleFormat::Float:
            sub = SF_FORMAT_FLOAT;
            break;
        case SampleFormat::Double:
            sub = SF_FORMAT_DOUBLE;
            break;
    }
    // libsndfile keeps the container and the sample encoding in separate bits of one number, so
    // the two are joined with a bitwise or.
    return (o.extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV) | sub;
}

template <typename Write>
bool writeWith(const std::string& path, int channels, int rate, const WavOptions& options, Write write) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = sndfileFormat(options);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // Strings have to be set before the first samples are written for libsndfile to put them ahead
    // of the audio.
    if (options.infoChunk) {
        sf_set_string(f, SF_STR_TITLE, "Fixture title");
        sf_set_string(f, SF_STR_ARTIST, "Fixture artist");
    }
    const bool ok = write(f);
    // sf_close stands first so that the file is closed even when the write failed; an error on
    // closing also makes the result false.
    return sf_close(f) == 0 && ok;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-XXXXXX").string();
    // mkdtemp fills in the X's in place, hence the writable data(). On failure path_ stays empty,
    // which the destructor tests.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<float> tone(int64_t frames, int channels, int rate, double hz, float amplitude) {
    std::vector<float> out(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        // The phase is computed afresh from the frame number, so rounding does not build up over a
        // long tone. At 48000 frames a second, 1000 Hz repeats every 48 frames and peaks at frame
        // 12.
        const auto v =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i * channels + c)] = v;
    }
    return out;
}

std::vector<float> noise(int64_t frames, int channels, uint32_t seed, float amplitude) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(static_cast<size_t>(frames * channels));
    // One draw for each sample, not each frame, so the channels carry different noise.
    for (auto& v : out) v = dist(rng);
    return out;
}

std::vector<int16_t> noise16(int64_t frames, int channels, uint32_t seed) {
    std::mt19937 rng(seed);
    // Both ends are included, so the full 16-bit range can turn up.
    std::uniform_int_distribution<int> dist(-32768, 32767);
    std::vector<int16_t> out(static_cast<size_t>(frames * channels));
    for (auto& v : out) v = static_cast<int16_t>(dist(rng));
    return out;
}

bool writeWav(const std::string& path, const std::vector<float>& interleaved, int channels, int rate,
              const WavOptions& options) {
    return writeWith(path, channels, rate, options, [&](SNDFILE* f) {
        // Whole division: 5 samples in 2 channels give 2 frames, and the odd sample is not
        // written.
        const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
        return sf_writef_float(f, interleaved.data(), frames) == frames;
    });
}

bool writeWav16(const std::string& path, const std::vector<int16_t>& interleaved, int channels, int rate,
                const WavOptions& options) {
    // A copy, because the caller's options are const; the header choices are kept and only the
    // sample format is overruled.
    WavOptions o = options;
    o.format = SampleFormat::Pcm16;
    return writeWith(path, channels, rate, o, [&](SNDFILE* f) {
        const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
        return sf_writef_short(f, interleaved.data(), frames) == frames;
    });
}

namespace {
template <typename Write>
bool writeCodec(const std::string& path, int channels, int rate, Codec codec, Write write) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    switch (codec) {
        case Codec::Flac16:
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
            break;
        case Codec::Flac24:
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
            break;
        case Codec::Vorbis:
            info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            break;
        case Codec::Opus:
            info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
            break;
    }
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const bool ok = write(f);
    return sf_close(f) == 0 && ok;
}
}  // namespace

bool writeEncoded(const std::string& path, const std::vector<float>& interleaved, int channels, int rate, Codec codec) {
    return writeCodec(path, channels, rate, codec, [&](SNDFILE* f) {
        // In pieces: libvorbis' analysis crashes on one write of minutes.
        const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
        // 150000 frames go out as 65536, 65536 and 18928. With no frames the loop is skipped and
        // the write counts as done.
        for (sf_count_t done = 0; done < frames;) {
            const sf_count_t n = std::min<sf_count_t>(frames - done, 65536);
            if (sf_writef_float(f, interleaved.data() + done * channels, n) != n) return false;
            done += n;
        }
        return true;
    });
}

bool writeFlac16(const std::string& path, const std::vector<int16_t>& interleaved, int channels, int rate) {
    return writeCodec(path, channels, rate, Codec::Flac16, [&](SNDFILE* f) {
        const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
        return sf_writef_short(f, interleaved.data(), frames) == frames;
    });
}

std::vector<float> readSound(const std::string& path, int& channels, int& rate) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return {};
    std::vector<float> out(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(f, out.data(), info.frames);
    sf_close(f);
    // Cut to what was really decoded, which may be less than the header promised; a negative count
    // is taken as 0. When opening fails, channels and rate keep the caller's values.
    out.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0) * info.channels));
    channels = info.channels;
    rate = info.samplerate;
    return out;
}

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool breakFrameStart(std::string& bytes, size_t from, Codec codec) {
    const bool flac = codec == Codec::Flac16 || codec == Codec::Flac24;
    const size_t at = bytes.find(flac ? std::string("\xFF\xF8", 2) : std::string("OggS"), from);
    if (at == std::string::npos) return false;
    // Flips the lowest bit, so the 'O' of a page mark, 0x4F, becomes 0x4E. The length stays the
    // same, and a second call from the same offset goes on to the next mark.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return true;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<int16_t> readPcm16(const std::string& path) {
    const std::string bytes = readBytes(path);
    // Halving drops an odd last byte: 5 bytes give 2 samples. Copying avoids reading the string's
    // bytes through an int16_t pointer.
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// A missing program makes the shell exit with a status other than 0, so it counts as not there.
bool haveLame() { return std::system("lame --version >/dev/null 2>&1") == 0; }

bool lameEncode(const std::string& wavPath, const std::string& mp3Path, const std::string& args) {
    // args is left unquoted so that the shell splits it into separate options; the two paths are
    // quoted and stay whole.
    const std::string cmd =
        "lame --quiet " + args + " " + shellQuote(wavPath) + " " + shellQuote(mp3Path) + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace fixtures
