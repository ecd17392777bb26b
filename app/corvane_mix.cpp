// corvane-mix: the player's engine on the command line.
//   corvane-mix --probe INPUT...   prints each input's length as the player's probe sees it.
//   corvane-mix [options] -o OUT.wav INPUT...   renders the auto-mix of the inputs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "app/cli/Translation.h"
#include "app/mix/MixArguments.h"
#include "app/mix/MixRenderer.h"

#include "engine/Engine.h"
#include "kit/VirtualClock.h"

namespace {

// Only marked here and translated when printed, because this constant is set up before main
// installs the translation.
const char* const kUsage = KIT_TRANSLATE_NOOP(
    "CommandLine",
    "usage: corvane-mix [--settings FILE] [--mix-time MS] [--pitch V] [--next-at SECONDS]... [--skip-silence] "
    "[--level MODE] [--preamp DB] -o OUT.wav INPUT...\n"
    "       corvane-mix --probe INPUT...\n");

// Returns the exit status along with printing, so main can end with it directly. Usage goes to
// standard error here, while help sends the same text to standard output.
int usage() {
    std::fputs(cli::localized(kUsage).c_str(), stderr);
    return cli::kUsageError;
}

void help() {
    std::fputs(cli::localized(kUsage).c_str(), stdout);
    std::fputs(cli::localized(
                   KIT_TRANSLATE_NOOP(
                       "CommandLine",
                       "Renders the player's auto-mix of the songs (MP3, WAV, FLAC, Ogg, Opus) and playlist files\n"
                       "(M3L, M3U, M3U8, PLS) into OUT.wav, 16-bit stereo at 44,100 Hz, and prints the track list.\n"
                       "\n"
                       "      --settings FILE     the equalizer, volume and mix time of a TP.inf (never written)\n"
                       "      --mix-time MS       the overlap: 280, 1000, 2500 or 3500\n"
                       "      --pitch V           play at speed 1 + V/100, V from -20 to 20\n"
                       "      --next-at SECONDS   press Next at this time of the mix; may be repeated\n"
                       "      --skip-silence      start songs at their first sound, overlap from the last\n"
                       "      --level MODE        level loudness to -18 LUFS: song, album or off (default)\n"
                       "      --preamp DB         added to the levelling gain, -20 to 20\n"
                       "  -o OUT.wav              the output file\n"
                       "      --probe             print each input's length in ms, or \"rejected\"\n"
                       "  -h, --help              print this help and exit\n"
                       "      --version           print the version and exit\n"
                       "      --                  every argument after it is an input\n"
                       "\n"
                       "Exit status: 0 done, 1 nothing could be rendered or written, 2 a usage error.\n"))
                   .c_str(),
               stdout);
}

// --help or --version before "--", past the values of the options that take one.
cli::Action asked(const std::vector<std::string>& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") break;
        if (a == "--help" || a == "-h") return cli::Action::Help;
        if (a == "--version") return cli::Action::Version;
        // The value is not looked at, so an option's value that reads "--help" does not count as a
        // request for help.
        if (mix::takesValue(a)) ++i;
    }
    return cli::Action::Run;
}

// Opens each input in the probe, exactly as the player adds a song.
int probe(const std::vector<std::string>& args) {
    std::vector<std::string> inputs;
    bool options = true;
    for (const std::string& a : args) {
        // Only the first "--" is dropped; a later one is an input, as is a lone "-".
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-') {
            // The whole command line is checked before the engine is made, so a wrong option after
            // good inputs prints no lengths at all.
            cli::printUsageError(
                stderr, "corvane-mix",
                kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "unknown option %1 with --probe")),
                              {a}));
            return cli::kUsageError;
        } else {
            inputs.push_back(a);
        }
    }
    if (inputs.empty()) {
        cli::printUsageError(stderr, "corvane-mix",
                             cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--probe needs an input")));
        return cli::kUsageError;
    }
    // Declared before the engine, so the clock is destroyed after it.
    kit::VirtualClock clock;
    auto engine = engine::Engine::createOffline(clock, {});
    kit::AudioFile& probe = engine->tempFile();
    // Named so that it lasts through the loop below; as the last local declared, it is also
    // destroyed before the engine and the list of inputs.
    kit::ReadAheadScope ahead(probe, inputs);
    for (const std::string& path : inputs) {
        probe.setFileName(path);
        // An empty name after setting one is how the probe shows that it refused the file. The
        // outcome comes first and the path after a tab, so spaces in a path do not blur the two
        // columns.
        if (probe.fileName().empty())
            std::printf("rejected\t%s\n", path.c_str());
        else
            std::printf("%d\t%s\n", probe.duration(), path.c_str());
        // Standard output is buffered in blocks when it goes to a pipe; flushing lets a reader
        // have each result as soon as its file is probed.
        std::fflush(stdout);
    }
    // A rejected input is a result, not a failure: the status is 0 even if every input was
    // rejected.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    cli::installTranslation(cli::programFolder());
    // Comes before the --probe test, so "--probe --help" prints the help instead of failing on an
    // unknown option.
    switch (asked(args)) {
        case cli::Action::Help:
            help();
            return 0;
        case cli::Action::Version:
            cli::printVersion(stdout, "corvane-mix");
            return 0;
        default:
            break;
    }
    // Probing is chosen by the first argument alone; anywhere later, "--probe" goes to mix::run
    // with the rest. The word itself is cut off, so probe sees only what follows it.
    if (!args.empty() && args[0] == "--probe") return probe({args.begin() + 1, args.end()});
    // With no arguments, asked returns Run and the test above is skipped, so the bare command ends
    // here with the usage text and status 2.
    if (args.empty()) return usage();
    return mix::run(args, stdout, stderr);
}
