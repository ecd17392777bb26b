/*
 * Turns the command line's words into Options, stopping at the first error with a localized
 * message. parseArgs() walks the words, asks takesValue() whether the next word belongs to an
 * option, and has take() convert and store it. What concerns the command line as a whole, such as
 * a missing output or input, is checked after the walk. Options may be partly filled when parsing
 * fails.
 */
#include "app/mix/MixArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "app/cli/CommandLine.h"
#include "player/mixing/Mixing.h"

namespace mix {

namespace {

// 200 songs of the longest length a slot can hold, at the slowest pitch.
constexpr double kLongestRenderMs = 200.0 * 2147483647.0 * 1.25;

// The whole string must be the number: "12x" leaves end at the x and fails. strtol clamps on
// overflow without failing here, so range checks are the caller's.
bool parseInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

// strtod also reads "inf" and "nan", which isfinite() turns away; "1.5" and "1e3" both pass.
bool parseSeconds(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) && v >= 0;
}

// The value of one option that takes one.
bool take(const std::string& option, const std::string& v, Options& o, std::string& error) {
    auto wrong = [&](std::string message) {
        error = std::move(message);
        return false;
    };
    long n = 0;
    double s = 0;
    if (option == "--settings") {
        o.settingsPath = v;
    } else if (option == "--mix-time") {
        if (!parseInt(v, n) || !player::isMixTime(n))
            return wrong(
                cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--mix-time must be 280, 1000, 2500 or 3500")));
        o.mixTime = static_cast<int>(n);
    } else if (option == "--pitch") {
        // The range is the pitch slider's; run() holds the value to it.
        if (!parseInt(v, n) || n < -1000 || n > 1000)
            return wrong(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--pitch must be a whole number")));
        o.pitch = static_cast<int>(n);
    } else if (option == "--next-at") {
        if (!parseSeconds(v, s))
            return wrong(
                cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--next-at must be a number of seconds, 0 or more")));
        // The limit is 536870911.75 s, which keeps the later conversion to milliseconds well
        // inside 64 bits. run() compares the time with the actual mix once the songs are known.
        if (s > kLongestRenderMs / 1000.0)
            return wrong(kit::withArgs(
                cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--next-at %1 is beyond the end of any mix")), {v}));
        // This option may be repeated, each use adding a time; for the others the last value wins.
        o.nextAt.push_back(s);
    } else if (option == "--level") {
        if (v != "off" && v != "song" && v != "album")
            return wrong(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--level must be song, album or off")));
        o.level = v;
    } else if (option == "--preamp") {
        char* end = nullptr;
        const double db = std::strtod(v.c_str(), &end);
        if (v.empty() || !end || *end != '\0' || !std::isfinite(db) || db < -20 || db > 20)
            return wrong(
                cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--preamp must be a number of dB from -20 to 20")));
        o.preampDb = db;
    } else {
        // Only -o is left, because parseArgs() asks takesValue() first. An option added there
        // needs its own branch above, or its value would become the output path.
        o.outPath = v;  // -o
    }
    return true;
}

}  // namespace

bool takesValue(const std::string& option) {
    return option == "--settings" || option == "--mix-time" || option == "--pitch" || option == "--next-at" ||
           option == "--level" || option == "--preamp" || option == "-o";
}

bool parseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
    bool inputsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (inputsOnly || a.empty() || a[0] != '-' || a == "-") {
            o.inputs.push_back(a);
        } else if (a == "--") {
            inputsOnly = true;
        } else if (a == "--skip-silence") {
            o.skipSilence = true;
        } else if (!takesValue(a)) {
            error = kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "unknown option %1")), {a});
            return false;
        } else if (i + 1 >= args.size()) {
            // The value is taken whatever it looks like: in "-o --pitch", the output is named
            // "--pitch".
            error = kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "%1 needs a value")), {a});
            return false;
        } else if (!take(a, args[++i], o, error)) {
            return false;
        }
    }
    if (o.outPath.empty()) {
        error = cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "no output file (-o OUT.wav)"));
        return false;
    }
    if (o.outPath == "-") {
        // A WAV header counts its data before the data, so a pipe cannot take one.
        error = cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "-o - is not supported: the WAV must go to a file"));
        return false;
    }
    if (o.inputs.empty()) {
        error = cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "no input files"));
        return false;
    }
    // playThrough() clicks through the times in order, and run() takes the last as the latest.
    std::sort(o.nextAt.begin(), o.nextAt.end());
    return true;
}

}  // namespace mix
