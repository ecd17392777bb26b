/*
 * Renders a mix from the command line to a WAV file. run() parses the options, creates the output,
 * loads the inputs into a MixSession and checks what depends on them; render() then plays the
 * session on its own clock and commits the file. The output comes first because the engine is
 * given its path. The tracklist goes to out, while errors, refusals and progress go to err. The
 * status is 0 on success, 1 when nothing could be rendered or written, and cli::kUsageError for a
 * wrong command line.
 */
#include "app/mix/MixRenderer.h"

#include "engine/analysis/Analyse.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "app/cli/CommandLine.h"
#include "app/mix/MixArguments.h"
#include "app/mix/MixSession.h"
#include "app/mix/OutputFile.h"
#include "player/playlist/Playlist.h"
#include "player/shell/Text.h"
#include "player/transport/Refusal.h"

namespace mix {

namespace {

constexpr const char* kProgram = "corvane-mix";

void tell(std::FILE* err, const std::string& message) { std::fprintf(err, "%s: %s\n", kProgram, message.c_str()); }

// Nothing could be rendered or written.
int failed(std::FILE* err, const std::string& message) {
    tell(err, message);
    return 1;
}

int usageError(std::FILE* err, const std::string& message) {
    cli::printUsageError(err, kProgram, message);
    return cli::kUsageError;
}

// Each file the player refused of one input, and why; an input left out of a
// full table is named with the limit.
void reportRefused(std::FILE* err, const std::string& input, const player::Appended& r) {
    for (size_t k = 0; k < r.refused.size(); ++k) {
        const std::string& path = r.refused[k];
        // True when the refused path is the input itself, so a playlist gets a playlist's reason.
        // For a list a.m3u with a refused line x.mp3, the path differs from the input and the
        // song's reason is given.
        const bool whole = !r.full && path == input && k + 1 == r.refused.size();
        const std::string why =
            whole && player::isPlaylistFile(input) ? player::whyPlaylistRefused(path) : player::whySongRefused(path);
        tell(err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "refused %1: %2")), {path, why}));
    }
    if (r.full)
        tell(err, kit::withArgs(
                      cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "refused %1: the playlist holds 200 songs")),
                      {input}));
}

// The first of `paths` that is the output itself: it would be read while it is replaced.
std::optional<std::string> firstReplaced(const OutputFile& output, const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (output.replaces(path)) return path;
    return std::nullopt;
}

// A bar and the time left on standard error, while it is a terminal.
class Progress {
public:
    Progress(std::FILE* err, int64_t expectedMs)
        : err_(err), shown_(::isatty(::fileno(err)) != 0), expectedMs_(expectedMs) {}
    void at(int64_t nowMs) {
        if (!shown_) return;
        // The expected length is an estimate, so the bar is held at 99% until finish().
        // expectedMs() returns at least 1, which keeps the division valid.
        const double done = std::min(static_cast<double>(nowMs) / static_cast<double>(expectedMs_), 0.99);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Assumes the pace so far holds: a quarter done after 10 s gives 10 / 0.25 * 0.75 = 30 s
        // left. At 0 there is no pace yet, so 0 is shown.
        draw(done, done > 0 ? wall / done * (1 - done) : 0);
    }
    void finish() {
        if (!shown_) return;
        draw(1.0, 0);
        std::fputc('\n', err_);
    }

private:
    void draw(double fraction, double secondsLeft) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(fraction * kWidth);
        std::string bar(static_cast<size_t>(filled), '#');
        bar.append(static_cast<size_t>(kWidth - filled), '-');
        const int left = static_cast<int>(std::lround(std::max(secondsLeft, 0.0)));
        // The carriage return redraws the same line. The blank at the end covers the last letter
        // when the time gets one character shorter, as from 10:00 to 9:59.
        std::fprintf(err_, "\r[%s] %3d%%  %d:%02d left ", bar.c_str(), static_cast<int>(fraction * 100), left / 60,
                     left % 60);
        // No newline is written, so the bar is flushed by hand.
        std::fflush(err_);
    }

    std::FILE* err_;
    bool shown_;
    int64_t expectedMs_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The songs started since the last call, as "h:mm:ss.mmm NAME" lines.
void printTracks(std::FILE* out, const MixSession& session, size_t& printed) {
    // The caller keeps printed between calls, and the tracklist only grows, so each start is
    // printed once.
    for (; printed < session.tracklist().size(); ++printed) {
        const TrackStart& t = session.tracklist()[printed];
        std::fprintf(out, "%s %s\n", mixTimeText(t.ms).c_str(), player::fileNameOf(t.path).c_str());
    }
    std::fflush(out);
}

// Plays the mix through into the output file, printing the tracks as they
// start, and renames the file into place once it is whole.
int render(std::unique_ptr<MixSession> session, const Options& o, int64_t longest, OutputFile& output, std::FILE* out,
           std::FILE* err) {
    // Must come before expectedMs(), which subtracts the mix time for every change-over. 0 keeps
    // the time from the settings.
    if (o.mixTime) session->chooseMixTime(o.mixTime);
    session->play();
    Progress progress(err, session->expectedMs());
    size_t printed = 0;
    // False means that the limit was reached or that both decks stayed idle for 3 s without the
    // player stopping.
    const bool ended = session->playThrough(o.nextAt, longest, [&] {
        printTracks(out, *session, printed);
        progress.at(session->clock().nowMs());
    });
    // playThrough() does not call back after the step of a --next-at click, so starts noted since
    // the last callback are printed here.
    printTracks(out, *session, printed);
    progress.finish();

    if (!session->output().finishOutput())
        return failed(err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "cannot write %1: %2")),
                                         {o.outPath, session->output().outputError()}));
    // Read now, because the output is reached through the session, which the next line destroys.
    const int64_t bytes = session->output().framesOut() * 4;
    // The engine goes with the session, so it is gone before commit() puts the file in place.
    session.reset();
    // Checked before commit(), so a render that was cut short is not put in place of the output.
    if (!ended)
        return failed(err,
                      cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "the player did not stop after the last song")));
    if (std::string why; !output.commit(why))
        return failed(err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "cannot write %1: %2")),
                                         {o.outPath, why}));
    // A WAV header counts at most 4 GiB; libsndfile then writes RF64.
    if (bytes > 0xFFFFFFFFLL - 44)
        tell(err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP(
                                    "CommandLine", "%1 holds more than a WAV can (4 GiB), written as RF64")),
                                {o.outPath}));
    return 0;
}

}  // namespace

// Each check returns before any audio is played, so a wrong command line costs no render.
int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    Options o;
    std::string error;
    if (!parseArgs(args, o, error)) return usageError(err, error);
    if (!o.settingsPath.empty()) {
        if (player::RegularFile settings(o.settingsPath); !settings)
            return usageError(
                err,
                kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "cannot read settings file %1: %2")),
                              {o.settingsPath, settings.why()}));
    }
    // Declared before the session, so on an early return the session is destroyed while the output
    // still exists.
    OutputFile output;
    if (!output.create(o.outPath, error))
        return failed(err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "cannot write %1: %2")),
                                         {o.outPath, error}));
    std::vector<std::string> named = o.inputs;
    if (!o.settingsPath.empty()) named.push_back(o.settingsPath);
    // Inputs named on the command line are compared before the session opens them; songs that come
    // from playlists can only be compared after loading.
    if (auto input = firstReplaced(output, named))
        return usageError(
            err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "the output %1 is also an input (%2)")),
                               {o.outPath, *input}));

    auto session = std::make_unique<MixSession>(o.settingsPath, engine::OfflineOptions{output.path(), false});
    player::Painel& p = session->painel();
    // The slider's range is known only once the session exists; parseArgs() has let through
    // anything from -1000 to 1000.
    if (o.pitch && (*o.pitch < p.SliderP.minValue() || *o.pitch > p.SliderP.maxValue()))
        return usageError(
            err, kit::withArgs(
                     cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "--pitch must be a whole number from %1 to %2")),
                     {std::to_string(p.SliderP.minValue()), std::to_string(p.SliderP.maxValue())}));
    // A refused input is reported and the rest still render; only an empty table fails, below.
    for (const std::string& input : o.inputs) reportRefused(err, input, session->addInput(input));
    // A playlist may name the output among its songs.
    std::vector<std::string> songs;
    // Songs is counted from 1, up to and including SongCount.
    for (int n = 1; n <= p.SongCount; ++n) songs.push_back(p.Songs[n].Path);
    if (auto song = firstReplaced(output, songs))
        return usageError(
            err, kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "the output %1 is also an input (%2)")),
                               {o.outPath, *song}));
    if (p.SongCount == 0) return failed(err, cli::localized(KIT_TRANSLATE_NOOP("CommandLine", "no input accepted")));
    // Must come before longestMs(), which divides the songs' length by the slower deck's speed.
    if (o.pitch) session->setPitch(*o.pitch);
    // With levelling off and silence kept, the song options are left alone, so a --preamp given by
    // itself changes nothing.
    if (o.skipSilence || o.level != "off") {
        player::SongOptions song;
        song.skipSilence = o.skipSilence;
        song.level = o.level == "song"    ? player::Levelling::BySong
                     : o.level == "album" ? player::Levelling::ByAlbum
                                          : player::Levelling::Off;
        song.preampDb = o.preampDb;
        // The analyser is run when a path is first wanted, and its result is kept for that path.
        session->setSongOptions(song, [](const std::string& path) { return engine::analyseFile(path); });
    }
    // No render of these songs lasts longer; a valid playlist never reaches it.
    const int64_t longest = session->longestMs();
    // Two songs of 180000 ms at a step of 1 give 360000 + 2 * 20 + 1000 = 361040 ms, so --next-at
    // 400 is refused and the message names 361 s.
    if (!o.nextAt.empty() && o.nextAt.back() * 1000.0 > static_cast<double>(longest)) {
        char at[64];
        std::snprintf(at, sizeof at, "%g", o.nextAt.back());
        return usageError(err,
                          kit::withArgs(cli::localized(KIT_TRANSLATE_NOOP(
                                            "CommandLine", "--next-at %1 is beyond the end of the mix (at most %2 s)")),
                                        {at, std::to_string(longest / 1000)}));
    }
    // Ownership moves to render(), which has to destroy the session before it commits the file.
    return render(std::move(session), o, longest, output, out, err);
}

}  // namespace mix
