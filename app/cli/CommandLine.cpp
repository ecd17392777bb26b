/*
 * Turns corvane's arguments into an action and a list of files, and words what the programs print
 * about their command lines. The parser prints nothing and opens no file: it returns the action,
 * with a finished message when that is a usage error, and the caller prints it and picks the exit
 * status. The texts pass through localized, so a translation must be installed before parsing for
 * the error messages to come out translated.
 */
#include "app/cli/CommandLine.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "kit/Translate.h"
#include "player/playlist/Playlist.h"
#include "player/transport/Refusal.h"
#include "player/transport/Transport.h"

namespace cli {

namespace {

// The options QGuiApplication, QApplication and the xcb platform take, with a
// value and without one; Qt reads them with one dash or two.
constexpr std::array<std::string_view, 17> kQtWithValue = {"platform",
                                                           "platformpluginpath",
                                                           "platformtheme",
                                                           "plugin",
                                                           "qwindowgeometry",
                                                           "geometry",
                                                           "qwindowicon",
                                                           "icon",
                                                           "qwindowtitle",
                                                           "title",
                                                           "session",
                                                           "style",
                                                           "stylesheet",
                                                           "display",
                                                           "name",
                                                           "visual",
                                                           "qmljsdebugger"};
// These leave the argument after them alone: in "-reverse a.mp3" the song is still a file.
constexpr std::array<std::string_view, 6> kQtFlags = {"reverse", "widgetcount", "nograb",
                                                      "dograb",  "testability", "qdevel"};

// Whole names are compared, so "platformx" does not pass for "platform".
template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The context must be the one the texts are marked with, or the lookup finds no translation for
// them.
std::string localized(const char* text) { return kit::translate("CommandLine", text); }

CorvaneArgs parseCorvaneArgs(const std::vector<std::string>& args) {
    CorvaneArgs r;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // After "--" even "-x.mp3" is a file. An empty argument lands here too and is kept as an
        // empty path.
        if (!options || a.size() < 2 || a[0] != '-') {
            r.files.push_back(a);  // "-" too: a file of that name
            continue;
        }
        if (a == "--") {
            options = false;
            continue;
        }
        if (a == "--help" || a == "-h") {
            r.action = Action::Help;
            return r;
        }
        if (a == "--version") {
            r.action = Action::Version;
            return r;
        }
        std::string_view name(a);
        // "--platform=xcb" becomes "platform=xcb", with the equals sign at 8 and "platform" as the
        // bare name. Without an equals sign, find gives npos and substr keeps the whole name.
        name.remove_prefix(name.substr(0, 2) == "--" ? 2 : 1);
        const auto eq = name.find('=');
        const std::string_view bare = name.substr(0, eq);
        if (among(kQtWithValue, bare)) {
            // The value sits in this same argument, so the next one must not be skipped.
            if (eq != std::string_view::npos) continue;
            if (i + 1 >= args.size()) {
                r.action = Action::UsageError;
                r.error = kit::withArgs(localized(KIT_TRANSLATE_NOOP("CommandLine", "option %1 needs a value")), {a});
                return r;
            }
            // Steps over the value whatever it looks like: in "-title --help" the second word is
            // the title, not a request for help.
            ++i;
            continue;
        }
        // A flag given a value, as in "-reverse=1", is not accepted here and ends as an unknown
        // option.
        if (eq == std::string_view::npos && among(kQtFlags, bare)) continue;
        r.action = Action::UsageError;
        r.error = kit::withArgs(localized(KIT_TRANSLATE_NOOP("CommandLine", "unknown option %1")), {a});
        return r;
    }
    return r;
}

void printVersion(std::FILE* out, const char* program) {
    std::fprintf(out, "%s %s\n", program, CORVANE_VERSION);
    std::fputs(localized(KIT_TRANSLATE_NOOP("CommandLine",
                                            "Copyright (C) 2026 The Corvane developers\n"
                                            "License GPL-3.0-or-later: GNU GPL version 3 or later "
                                            "<https://www.gnu.org/licenses/gpl.html>.\n"
                                            "This is free software: you are free to change and "
                                            "redistribute it.\n"
                                            "There is NO WARRANTY, to the extent permitted by law.\n"))
                   .c_str(),
               out);
}

void printUsageError(std::FILE* err, const char* program, const std::string& message) {
    std::fprintf(err, "%s: %s\n", program, message.c_str());
}

void reportRefused(std::FILE* err, const char* program, const std::vector<std::string>& given,
                   const player::Appended& result) {
    for (const std::string& path : result.refused) {
        // The same playlist path is worded as a playlist only if the user named it; one that came
        // from inside another playlist is explained as a refused song.
        const bool playlist =
            player::isPlaylistFile(path) && std::find(given.begin(), given.end(), path) != given.end();
        const std::string why = playlist ? player::whyPlaylistRefused(path) : player::whySongRefused(path);
        std::fprintf(
            err, "%s: %s\n", program,
            kit::withArgs(localized(KIT_TRANSLATE_NOOP("CommandLine", "refused %1: %2")), {path, why}).c_str());
    }
    if (result.full)
        std::fprintf(err, "%s: %s\n", program,
                     localized(KIT_TRANSLATE_NOOP("CommandLine", "the playlist holds 200 songs; the rest was left out"))
                         .c_str());
}

}  // namespace cli
