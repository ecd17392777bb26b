#pragma once
// The command-line conventions both programs share: --help and --version on
// standard output with exit 0, a usage error on standard error with exit 2.
#include <cstdio>
#include <string>
#include <vector>

#include "kit/Translate.h"

namespace player {
struct Appended;
}

namespace cli {

constexpr int kUsageError = 2;

// A text of the command lines, marked KIT_TRANSLATE_NOOP("CommandLine", ...),
// in the user's language.
std::string localized(const char* text);

enum class Action { Run, Help, Version, UsageError };

struct CorvaneArgs {
    Action action = Action::Run;
    std::string error;               // the usage error, one line
    std::vector<std::string> files;  // in the order given, as given
};

// corvane's arguments after the program name. Qt's own options (-platform,
// -display, -style, ...) and their values are left for Qt and are not files;
// any other argument that begins with a dash, before "--", is a usage error.
// The first of --help, --version and an unknown option decides.
CorvaneArgs parseCorvaneArgs(const std::vector<std::string>& args);

// "corvane 0.9.0", the copyright and the licence.
void printVersion(std::FILE* out, const char* program);
// "corvane: MESSAGE", one line.
void printUsageError(std::FILE* err, const char* program, const std::string& message);

// "corvane: refused PATH: REASON" for each file the ways in refused from
// `given` (a playlist named there by itself, its songs by their lines), and a
// line when the playlist was full before all of them were added.
void reportRefused(std::FILE* err, const char* program, const std::vector<std::string>& given,
                   const player::Appended& result);

}  // namespace cli
