#include "app/mix/MixArguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/mixing/Mixing.h"

namespace mix {

namespace {

// 200 songs of the longest length a slot can hold, at the slowest pitch.
constexpr double kLongestRenderMs = 200.0 * 2147483647.0 * 1.25;

bool parseInt(const std::string& s, long& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str(), &end, 10);
    return end && *end == '\0';
}

bool parseSeconds(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(v) && v >= 0;
}

}  // namespace

bool parseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
    auto value = [&](size_t& i, const std::string& name, std::string& out) {
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    bool inputsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        if (inputsOnly || a.empty() || a[0] != '-' || a == "-") {
            o.inputs.push_back(a);
        } else if (a == "--") {
            inputsOnly = true;
        } else if (a == "--settings") {
            if (!value(i, a, o.settingsPath)) return false;
        } else if (a == "--mix-time") {
            long ms = 0;
            if (!value(i, a, v)) return false;
            if (!parseInt(v, ms) || !player::isMixTime(ms)) {
                error = "--mix-time must be 280, 1000, 2500 or 3500";
                return false;
            }
            o.mixTime = static_cast<int>(ms);
        } else if (a == "--pitch") {
            long p = 0;
            if (!value(i, a, v)) return false;
            // The range is the pitch slider's; run() holds the value to it.
            if (!parseInt(v, p) || p < -1000 || p > 1000) {
                error = "--pitch must be a whole number";
                return false;
            }
            o.pitch = static_cast<int>(p);
        } else if (a == "--next-at") {
            double s = 0;
            if (!value(i, a, v)) return false;
            if (!parseSeconds(v, s)) {
                error = "--next-at must be a number of seconds, 0 or more";
                return false;
            }
            if (s > kLongestRenderMs / 1000.0) {
                error = "--next-at " + v + " is beyond the end of any mix";
                return false;
            }
            o.nextAt.push_back(s);
        } else if (a == "-o") {
            if (!value(i, a, o.outPath)) return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.outPath.empty()) {
        error = "no output file (-o OUT.wav)";
        return false;
    }
    if (o.outPath == "-") {
        // A WAV header counts its data before the data, so a pipe cannot take one.
        error = "-o - is not supported: the WAV must go to a file";
        return false;
    }
    if (o.inputs.empty()) {
        error = "no input files";
        return false;
    }
    std::sort(o.nextAt.begin(), o.nextAt.end());
    return true;
}

}  // namespace mix
