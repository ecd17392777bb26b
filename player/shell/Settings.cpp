/*
 * Turns the panel's state into two small text files and back. In the settings file a value's place
 * decides its meaning, so readSettings and settingsText must keep the same line order; the options
 * file uses named keys. Reading first puts fallbacks in place, then replaces those whose line
 * parses, so a damaged line costs just that value. The equalizer sliders are set while reading,
 * but most other values wait in the Saved fields until Painel::load applies them. Writing builds
 * the whole text in memory and hands it to writeFileReplacing.
 */
#include "player/shell/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "kit/Translate.h"
#include "player/mixing/Mixing.h"
#include "player/shell/Painel.h"
#include "player/shell/StateColors.h"
#include "player/shell/Text.h"

namespace player {

namespace {

// 15 equalizer bands, volume, 8 spins, 4 switches, display, 5 LEDs, mix time, buffer mode and last
// folder: 15+1+8+4+1+5+1+1+1 = 37.
constexpr int kLines = 37;

// A number as the reader takes it: blanks skipped, ended by a blank, a comma
// or the end of the line. Anything else on the line before that is garbage.
std::optional<int64_t> parseNumber(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    // A line with no digits, such as a lone "-", is no number. Twelve digits at most, leading
    // zeros included, keep strtoll far from overflow.
    if (i == digits || i - digits > 12) return std::nullopt;
    if (i < line.size() && line[i] != ' ' && line[i] != ',' && line[i] != '\t') return std::nullopt;
    return std::strtoll(line.substr(start, i - start).c_str(), nullptr, 10);
}

// Out of range means no value, not a clamped one: 40000 gives nothing, and the caller keeps its
// fallback.
std::optional<int16_t> as16(const std::optional<int64_t>& v) {
    if (!v || *v < std::numeric_limits<int16_t>::min() || *v > std::numeric_limits<int16_t>::max()) return std::nullopt;
    return static_cast<int16_t>(*v);
}

std::optional<int32_t> as32(const std::optional<int64_t>& v) {
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(*v);
}

// " 5 " for 5, "-12 " for -12.
std::string numberLine(int64_t v) {
    std::string s = v < 0 ? std::to_string(v) : " " + std::to_string(v);
    return s + " \r\n";
}

bool ledLit(const kit::LEDX& led) { return led.ledColor() != kPanelLedOff; }

// The first 37 lines of a regular file (a FIFO or a device is no settings
// file). A line longer than any value can be ends the reading there, so a
// huge or endless file costs no more than this much memory.
constexpr size_t kMaxLineBytes = 64 * 1024;

// Blank lines are kept, since dropping one would shift every later value. A file that cannot be
// opened gives no lines; an overlong line still leaves those before it.
std::vector<std::string> readSettingsLines(const std::string& path) {
    std::vector<std::string> lines;
    if (path.empty()) return lines;
    RegularFile file(path);
    std::FILE* in = file.stream();
    if (!in) return lines;
    std::string line;
    // The count is tested before fgetc, so nothing past the 37th line end is read. c is an int to
    // tell EOF from a byte of 0xFF.
    for (int c; lines.size() < kLines && (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            if (line.size() == kMaxLineBytes) return lines;
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        // A moved-from string has no guaranteed content, so it is emptied before the next line.
        line.clear();
    }
    // The last line counts even without a line end.
    if (lines.size() < kLines && !line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

// The fallbacks are taken from the controls themselves, so this must run before saved values are
// applied to them. In a later call the controls' current values would be the fallbacks.
void readSettings(Painel& p, const std::string& path) {
    // The design values stand for every line that cannot be read.
    for (int i = 0; i < 15; ++i) p.SavedEq[i] = static_cast<int16_t>(p.sl0[i].value());
    p.SavedVolume = p.Volume.value();
    kit::LEDSpinX* spins[8] = {&p.MMLEDSpin1, &p.MMLEDSpin2, &p.MMLEDSpin3, &p.MMLEDSpin4,
                               &p.MMLEDSpin5, &p.MMLEDSpin6, &p.MMLEDSpin7, &p.MMLEDSpin8};
    kit::SwitchX* switches[4] = {&p.MMSwitch1, &p.MMSwitch2, &p.MMSwitch3, &p.MMSwitch4};
    kit::LEDX* leds[5] = {&p.MMLEDX1, &p.MMLEDX2, &p.MMLEDX3, &p.MMLEDX4, &p.MMLEDX5};
    for (int i = 0; i < 8; ++i) p.SavedSpins[i] = static_cast<int16_t>(spins[i]->value());
    for (int i = 0; i < 4; ++i) p.SavedSwitches[i] = static_cast<int16_t>(switches[i]->position());
    p.SavedDisplay = static_cast<int16_t>(p.MMSwitchX1.position());
    for (int i = 0; i < 5; ++i) p.SavedLeds[i] = ledLit(*leds[i]) ? 1 : 0;
    // The LED lit at design: a first start must mix, not hang at a song's end.
    p.MixTime = kDesignMixTime;

    std::vector<std::string> lines = readSettingsLines(path);
    // Null past the end, so a file cut short leaves the remaining values on their fallbacks.
    auto line = [&](int n) -> const std::string* {  // 1-based
        return n <= static_cast<int>(lines.size()) ? &lines[n - 1] : nullptr;
    };
    auto num16 = [&](int n) { return line(n) ? as16(parseNumber(*line(n))) : std::nullopt; };

    for (int i = 0; i < 15; ++i) {
        if (auto v = num16(1 + i)) p.SavedEq[i] = *v;
        p.sl0[i].setValue(p.SavedEq[i]);
    }
    // The volume is the one value held in 32 bits; through num16 anything above 32767 would be
    // lost.
    if (line(16))
        if (auto v = as32(parseNumber(*line(16)))) p.SavedVolume = *v;
    for (int i = 0; i < 8; ++i)
        if (auto v = num16(17 + i)) p.SavedSpins[i] = *v;
    for (int i = 0; i < 4; ++i)
        if (auto v = num16(25 + i)) p.SavedSwitches[i] = *v;
    if (auto v = num16(29)) p.SavedDisplay = *v;
    for (int i = 0; i < 5; ++i)
        if (auto v = num16(30 + i)) p.SavedLeds[i] = *v;
    // No LED stands for any other time, and the auto-mix would stall on it.
    if (auto v = num16(35); v && isMixTime(*v)) p.MixTime = *v;
    // No fallback is set above for the buffer mode or the last folder: without a usable line they
    // stay as they were.
    if (auto v = num16(36)) p.BufferMode = *v;
    if (line(37)) p.LastFolder = fromFileText(*line(37));
}

// Takes the controls' present state, not the Saved fields, so changes made since start-up are what
// gets written.
std::string settingsText(Painel& p) {
    std::string out;
    for (int i = 0; i < 15; ++i) out += numberLine(p.sl0[i].value());
    out += numberLine(p.Volume.value());
    for (auto* s : {&p.MMLEDSpin1, &p.MMLEDSpin2, &p.MMLEDSpin3, &p.MMLEDSpin4, &p.MMLEDSpin5, &p.MMLEDSpin6,
                    &p.MMLEDSpin7, &p.MMLEDSpin8})
        out += numberLine(s->value());
    for (auto* s : {&p.MMSwitch1, &p.MMSwitch2, &p.MMSwitch3, &p.MMSwitch4, &p.MMSwitchX1})
        out += numberLine(s->position());
    for (auto* l : {&p.MMLEDX1, &p.MMLEDX2, &p.MMLEDX3, &p.MMLEDX4, &p.MMLEDX5}) out += numberLine(ledLit(*l) ? 1 : 0);
    for (int16_t ms : kMixTimes)
        if (mixTimeLed(p, ms)->ledColor() == kMixLedLit) out += numberLine(ms);
    out += numberLine(p.BufferMode);
    out += p.LastFolder + "\r\n";
    return out;
}

// An empty path counts as a failure here; Painel::unload tests for it first and reports success
// with nothing written.
SaveResult writeSettings(Painel& p, const std::string& path) {
    if (path.empty()) return SaveResult{false, kit::translate("Reason", "no settings file")};
    return writeFileReplacing(path, settingsText(p));
}

}  // namespace player

namespace player {

std::string settingsNotSavedText(const std::string& path, const SaveResult& result) {
    return kit::withArgs(kit::translate("Message", "The settings could not be saved to %1: %2."), {path, result.why});
}

}  // namespace player

namespace player {

namespace {
constexpr int kMaxOptionLines = 64;
constexpr double kMostPreampDb = 20.0;
}  // namespace

// An empty path stays empty, which readOptions and writeOptions take as having no file. A settings
// path without a folder gives plain "Mix.inf".
std::string optionsPathFor(const std::string& settingsPath) {
    if (settingsPath.empty()) return {};
    const std::string folder = folderOf(settingsPath);
    return (folder.empty() ? std::string() : folder + "/") + "Mix.inf";
}

// Keys may come in any order, and the last valid line for a key wins: "level=song" followed by
// "level=off" ends as Off. Unknown keys are passed over, but count towards kMaxOptionLines.
void readOptions(Painel& p, const std::string& path) {
    p.Options = SongOptions{};
    if (path.empty()) return;
    RegularFile file(path);
    std::FILE* in = file.stream();
    if (!in) return;
    std::string line;
    int lines = 0;
    // Nothing is trimmed around the '=', so "level = song" has the key "level " and matches
    // nothing.
    auto take = [&p](const std::string& l) {
        const auto eq = l.find('=');
        if (eq == std::string::npos) return;
        const std::string key = l.substr(0, eq), value = l.substr(eq + 1);
        if (key == "skip-silence" && (value == "0" || value == "1")) p.Options.skipSilence = value == "1";
        if (key == "tags-first" && (value == "0" || value == "1")) p.Options.tagsFirst = value == "1";
        if (key == "level") {
            if (value == "off") p.Options.level = Levelling::Off;
            if (value == "song") p.Options.level = Levelling::BySong;
            if (value == "album") p.Options.level = Levelling::ByAlbum;
        }
        if (key == "preamp") {
            char* end = nullptr;
            const double db = std::strtod(value.c_str(), &end);
            // strtod reads an empty value as 0 and also accepts "inf" and "nan", hence the extra
            // tests. "-6.5" is taken; "3dB" and "20.5" are refused and leave the preamp unchanged.
            if (!value.empty() && end && *end == '\0' && std::isfinite(db) && std::fabs(db) <= kMostPreampDb)
                p.Options.preampDb = db;
        }
    };
    for (int c; lines < kMaxOptionLines && (c = std::fgetc(in)) != EOF;) {
        if (c != '\n') {
            // Options from earlier lines stay in force, as each was applied when its line ended.
            if (line.size() == kMaxLineBytes) return;
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        take(line);
        line.clear();
        ++lines;
    }
    if (!line.empty()) take(line);
}

std::string optionsText(const Painel& p) {
    const SongOptions& o = p.Options;
    char preamp[32];
    // One decimal is kept, so 2.34 is written as "2.3" and comes back as 2.3.
    std::snprintf(preamp, sizeof preamp, "%.1f", o.preampDb);
    const char* level = o.level == Levelling::BySong ? "song" : o.level == Levelling::ByAlbum ? "album" : "off";
    return std::string("skip-silence=") + (o.skipSilence ? "1" : "0") + "\nlevel=" + level + "\npreamp=" + preamp +
           "\ntags-first=" + (o.tagsFirst ? "1" : "0") + "\n";
}

// Painel::unload calls this only once the settings are saved, and drops the result.
SaveResult writeOptions(Painel& p, const std::string& path) {
    if (path.empty()) return SaveResult{false, "no options file"};
    return writeFileReplacing(path, optionsText(p));
}

}  // namespace player
