#pragma once
// corvane-mix's options for a render, as its command line gives them.
#include <optional>
#include <string>
#include <vector>

namespace mix {

struct Options {
    std::string settingsPath;  // empty: the design values
    int mixTime = 0;           // 0: as the settings have it
    std::optional<int> pitch;
    std::vector<double> nextAt;  // seconds of output, ascending
    std::string outPath;
    std::vector<std::string> inputs;
    // Each song from its first sound, the overlap timed from its last.
    bool skipSilence = false;
    // "off", "song" or "album".
    std::string level = "off";
    double preampDb = 0.0;
};

// Whether the option is one followed by its value (--settings FILE, -o OUT.wav, ...).
bool takesValue(const std::string& option);

// Parses the arguments after the program name. On a usage error returns false
// and sets error to a one-line message.
bool parseArgs(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace mix
