// Writes the fuzz seed corpus from the test fixtures: settings files as the
// player writes them, playlists of every format and line ending, and the WAV and MP3
// variants the decoder tests cover, FLAC, Ogg Vorbis and Opus, each only a few
// frames long.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/NullAudio.h"
#include "kit/VirtualClock.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"
#include "tests/support/Fixtures.h"

namespace fs = std::filesystem;
using fixtures::SampleFormat;

namespace {

std::string defaultSettings() {
    kit::VirtualClock clock;
    kit::NullAudio audio;
    player::Painel painel(player::PainelHost{clock, audio, nullptr, "", [] { return std::string("12:34"); }});
    painel.load();
    return player::settingsText(painel);
}

void put(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    fixtures::writeBytes((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_DIR\n");
        return 2;
    }
    const fs::path root = argv[1];

    const std::string settings = defaultSettings();
    put(root / "fuzz_settings", "default.inf", settings);
    std::string edited;
    for (int i = 0; i < 15; ++i) edited += (i % 2 ? " " : "-") + std::to_string(i * 3) + " \r\n";
    edited += " 80 \r\n";
    for (int i = 0; i < 8; ++i) edited += " " + std::to_string(i) + " \r\n";
    for (int i = 0; i < 5; ++i) edited += " 1 \r\n";
    for (int i = 0; i < 5; ++i) edited += " 0 \r\n";
    edited += " 1000 \r\n 1 \r\n/home/m\xfasica\r\n";
    put(root / "fuzz_settings", "edited.inf", edited);
    put(root / "fuzz_settings", "short-lf.inf", " 5\n-x\n+7,3\n\n 99999999999999\n");

    put(root / "fuzz_m3l", "crlf.m3l", "/music/a.mp3\r\n/music/b.wav\r\n");
    put(root / "fuzz_m3l", "bom-quotes.m3l", "\xEF\xBB\xBF  \"/music/with space.mp3\"\t\n\n\"\n  \r\r\n/x.wav");
    put(root / "fuzz_m3l", "latin1-cr.m3l", "/m\xfasica/ca\xe7\xe3o.mp3\r/music/\xc3\xa9t\xc3\xa9.wav\r");

    // fuzz_playlist: a format byte (0 M3L, 1 M3U, 2 PLS; 0x80 without a folder), a piece-size byte, the text.
    const std::pair<const char*, std::string> lists[] = {
        {"m3l.txt", std::string("\x00\x07") + "/music/a.mp3\r\n\"/music/b c.wav\"\r\n"},
        {"m3u-extended.txt",
         std::string("\x01\x03") + "#EXTM3U\n#EXTINF:123,Artist - Title\nsongs/a.mp3\n\n/abs/b.wav\n"},
        {"m3u8-bom-urls.txt", std::string("\x01\x10") +
                                  "\xEF\xBB\xBF#EXTM3U\r\nfile:///music/caf%C3%A9.mp3\r\nfile://localhost/x%20y.wav\r\n"
                                  "file://otherhost/z.mp3\r\n../up.mp3\r\n"},
        {"m3u-by-name.txt", std::string("\x81\x00") + "# a comment\nrelative.mp3\r"},
        {"pls.txt", std::string("\x02\x05") +
                        "[playlist]\nFile2=second.mp3\nTitle2=Two\nFile1=/music/first.wav\nLength1=10\n"
                        "NumberOfEntries=2\nVersion=2\n"},
        {"pls-sniffed.txt", std::string("\x00\x02") + "[playlist]\r\nFile10=ten.mp3\r\nfile3 = three.mp3\r\n"},
        // Names an M3L save writes as URLs: a line end, a trailing blank, Latin-1.
        {"m3l-urls.txt", std::string("\x00\x09", 2) +
                             " /music/a.wav\r\n file:///music/two%0Alines.wav\r\n file:///music/end%20\r\n"
                             " file:///music/caf%E9.mp3\r\n rel/b.wav\r\n"},
    };
    for (const auto& [name, bytes] : lists) {
        put(root / "fuzz_playlist", name, bytes);
        // Open tells M3U and PLS files by their first line too.
        put(root / "fuzz_m3l", name, bytes.substr(2));
    }

    const fixtures::TempDir tmp;
    std::vector<std::pair<std::string, std::string>> audio;  // name, bytes
    struct WavCase {
        const char* name;
        int channels, rate, frames;
        fixtures::WavOptions options;
    };
    const WavCase wavs[] = {
        {"pcm16.wav", 2, 44100, 300, {}},
        {"pcm8-mono-8k.wav", 1, 8000, 200, {SampleFormat::Pcm8}},
        {"pcm24-48k.wav", 2, 48000, 200, {SampleFormat::Pcm24}},
        {"pcm32.wav", 2, 44100, 100, {SampleFormat::Pcm32}},
        {"float-ext.wav", 2, 44100, 100, {SampleFormat::Float, true}},
        {"double-22k.wav", 1, 22050, 100, {SampleFormat::Double}},
        {"list-chunk.wav", 2, 44100, 100, {SampleFormat::Pcm16, false, true}},
        {"six-channels.wav", 6, 44100, 50, {SampleFormat::Float}},
        {"one-frame.wav", 2, 44100, 1, {}},
    };
    for (const WavCase& c : wavs) {
        const std::string path = tmp.file(c.name);
        fixtures::writeWav(path, fixtures::tone(c.frames, c.channels, c.rate, 440.0), c.channels, c.rate, c.options);
        audio.emplace_back(c.name, fixtures::readBytes(path));
    }
    // FLAC, Ogg Vorbis and Opus, which libsndfile writes as well as reads.
    struct EncodedCase {
        const char* name;
        int channels, rate, frames;
        fixtures::Codec codec;
    };
    const EncodedCase encoded[] = {
        {"pcm16.flac", 2, 44100, 300, fixtures::Codec::Flac16},
        {"six-channels.flac", 6, 48000, 100, fixtures::Codec::Flac24},
        {"vorbis.ogg", 2, 44100, 2000, fixtures::Codec::Vorbis},
        {"vorbis-mono-22k.ogg", 1, 22050, 500, fixtures::Codec::Vorbis},
        {"opus.opus", 2, 48000, 1000, fixtures::Codec::Opus},
    };
    for (const EncodedCase& c : encoded) {
        const std::string path = tmp.file(c.name);
        if (!fixtures::writeEncoded(path, fixtures::tone(c.frames, c.channels, c.rate, 440.0), c.channels, c.rate,
                                    c.codec))
            continue;
        audio.emplace_back(c.name, fixtures::readBytes(path));
    }
    // A few frames or pages with damage in the middle: a broken FLAC frame start, an
    // Ogg page that fails its checksum; the decoders pass over them and play on.
    const EncodedCase damaged[] = {
        {"damaged-frame.flac", 2, 44100, 5 * 4096, fixtures::Codec::Flac16},
        {"damaged-page.ogg", 2, 44100, 44100, fixtures::Codec::Vorbis},
        {"damaged-page.opus", 1, 48000, 3 * 48000, fixtures::Codec::Opus},
    };
    for (const EncodedCase& c : damaged) {
        const std::string path = tmp.file(c.name);
        // A tone keeps the FLAC small; noise fills the Ogg pages.
        const auto signal = c.codec == fixtures::Codec::Flac16 ? fixtures::tone(c.frames, c.channels, c.rate, 440.0)
                                                               : fixtures::noise(c.frames, c.channels, 7, 0.3f);
        if (!fixtures::writeEncoded(path, signal, c.channels, c.rate, c.codec)) continue;
        std::string bytes = fixtures::readBytes(path);
        const bool flac = c.codec == fixtures::Codec::Flac16;
        const size_t at = bytes.find(flac ? std::string("\xFF\xF8", 2) : std::string("OggS"), bytes.size() / 2);
        if (at == std::string::npos) continue;
        bytes[flac ? at : at + 40] ^= 0x01;
        audio.emplace_back(c.name, bytes);
    }
    const std::string source = tmp.file("source.wav");
    fixtures::writeWav(source, fixtures::tone(4410, 2, 44100, 440.0), 2, 44100);
    const std::pair<const char*, const char*> mp3s[] = {
        {"cbr-info.mp3", "-b 128"},
        {"vbr-xing.mp3", "-V 5"},
        {"no-tag.mp3", "-b 64 -t"},
        {"mpeg2-mono.mp3", "--resample 22.05 -m m -b 32"},
        {"mpeg25-8k.mp3", "--resample 8 -m m -b 8"},
        {"id3v2.mp3", "-b 96 --add-id3v2 --tt Seed --ta Corvane"},
    };
    if (!fixtures::haveLame()) std::fprintf(stderr, "lame missing: no MP3 seeds\n");
    for (const auto& [name, args] : mp3s) {
        const std::string path = tmp.file(name);
        if (!fixtures::lameEncode(source, path, args)) continue;
        audio.emplace_back(name, fixtures::readBytes(path));
    }
    // The Info header then claims more bytes than are left.
    for (const auto& [name, bytes] : audio)
        if (name == "cbr-info.mp3") {
            audio.emplace_back("truncated.mp3", bytes.substr(0, bytes.size() / 2));
            break;
        }
    for (const char* target : {"fuzz_mp3sniff", "fuzz_probe", "fuzz_decode", "fuzz_play"})
        for (const auto& [name, bytes] : audio) put(root / target, name, bytes);
    return 0;
}
