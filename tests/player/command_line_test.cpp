// Both programs' command lines as a user types them: --help and --version on
// standard output, usage errors on standard error with status 2, and the files
// corvane refuses named with the reason.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/cli/CommandLine.h"
#include "player/transport/Refusal.h"
#include "tests/support/CaseNames.h"
#include "tests/support/Commands.h"
#include "tests/support/Fixtures.h"

namespace {

// Checks command lines at three depths: the parser and the refusal functions called directly, both
// programs run to their end through a shell, and corvane started with its window and stopped by a
// signal. Tables of cases drive the parser and shell tests, one row to a test, and run() gives
// each shell command a home of its own and a language. The last test forks by itself, because
// corvane then stays open: it polls the captured standard error, ends the program and checks what
// was written.
struct ParseCase {
    // Becomes part of the test's name through the lambda that ends the table, so it must be unique
    // within the table and hold only letters, digits and underscores, as gtest requires.
    const char* name;
    std::vector<std::string> args;
    cli::Action action;
    std::vector<std::string> files;  // when Run
    const char* error;               // part of it, when UsageError
};

// gtest finds this by the argument's type and uses it in its messages; without it a failing row
// would be shown as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CorvaneArgs : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CorvaneArgs, TellsOptionsFromFiles) {
    const ParseCase& c = GetParam();
    // The cli:: is needed: inside this test the bare name CorvaneArgs means the fixture class.
    cli::CorvaneArgs r = cli::parseCorvaneArgs(c.args);
    EXPECT_EQ(r.action, c.action);
    // Files count only for Run and the error only for UsageError, so other rows leave those fields
    // empty.
    if (c.action == cli::Action::Run) EXPECT_EQ(r.files, c.files);
    // A search, not an equality: a row may give just the telling part, as VersionWithAValue does
    // with "--version=2".
    if (c.action == cli::Action::UsageError) EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
}

using A = cli::Action;
// A file name does not settle the action, so "a.mp3 --help" is Help, but the first deciding option
// does, so "--bogus --help" is an error. In QtOptionsAndTheirValues, -platform and --style each
// take the next argument, -reverse takes none and -stylesheet=x.qss carries its own; of eight
// arguments that leaves a.mp3 and b.wav as files.
INSTANTIATE_TEST_SUITE_P(
    Table, CorvaneArgs,
    ::testing::Values(
        ParseCase{"Nothing", {}, A::Run, {}, ""},
        ParseCase{"FilesInOrder", {"b.mp3", "a.m3l", "-"}, A::Run, {"b.mp3", "a.m3l", "-"}, ""},
        ParseCase{"Help", {"a.mp3", "--help"}, A::Help, {}, ""}, ParseCase{"ShortHelp", {"-h"}, A::Help, {}, ""},
        ParseCase{"Version", {"--version", "a.mp3"}, A::Version, {}, ""},
        ParseCase{"FirstDecides", {"--bogus", "--help"}, A::UsageError, {}, "unknown option --bogus"},
        ParseCase{"UnknownShort", {"a.mp3", "-x"}, A::UsageError, {}, "unknown option -x"},
        ParseCase{"VersionWithAValue", {"--version=2"}, A::UsageError, {}, "--version=2"},
        ParseCase{"AfterDashDashAllFiles", {"--", "--help", "-x"}, A::Run, {"--help", "-x"}, ""},
        ParseCase{"QtOptionsAndTheirValues",
                  {"-platform", "offscreen", "a.mp3", "--style", "Fusion", "-reverse", "-stylesheet=x.qss", "b.wav"},
                  A::Run,
                  {"a.mp3", "b.wav"},
                  ""},
        ParseCase{"QtOptionWithoutItsValue", {"a.mp3", "-display"}, A::UsageError, {}, "-display needs a value"},
        ParseCase{"QtFlagTakesNoValue", {"-reverse=1"}, A::UsageError, {}, "unknown option -reverse=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the ways in say about a refused file.
TEST(WhyRefused, SaysWhatTheFileSystemOrTheReaderFound) {
    fixtures::TempDir dir;
    fixtures::writeBytes(dir.file("empty.mp3"), "");
    fixtures::writeBytes(dir.file("text.mp3"), "hello, this is text\n");
    // A pipe that nobody writes to: a plain blocking open for reading would wait for ever, so the
    // reason has to come from the file's type.
    ASSERT_EQ(::mkfifo(dir.file("pipe.wav").c_str(), 0600), 0);
    // The length 4 is given because a string built from the literal alone would stop at the zero
    // byte and hold just "a", which is text.
    fixtures::writeBytes(dir.file("binary.m3l"), std::string("a\0b\n", 4));
    std::string many;
    // Runs from /s0.mp3 to /s201.mp3: 202 lines, the smallest count that is over 201.
    for (int i = 0; i < 202; ++i) many += " /s" + std::to_string(i) + ".mp3\n";
    fixtures::writeBytes(dir.file("many.m3l"), many);
    struct Case {
        std::string path;
        // Chooses which of the two functions is asked, since the same path can be judged as a song
        // or as a playlist.
        bool playlist;
        std::string why;
    };
    for (const Case& c : std::vector<Case>{{dir.file("missing.mp3"), false, "No such file or directory"},
                                           {dir.path(), false, "a folder"},
                                           {dir.file("pipe.wav"), false, "not a regular file"},
                                           {dir.file("empty.mp3"), false, "empty"},
                                           {dir.file("text.mp3"), false, "not audio"},
                                           {dir.file("missing.m3l"), true, "No such file or directory"},
                                           {dir.file("binary.m3l"), true, "not text"},
                                           {dir.file("many.m3l"), true, "over 201 lines"}}) {
        EXPECT_EQ(c.playlist ? player::whyPlaylistRefused(c.path) : player::whySongRefused(c.path), c.why) << c.path;
    }
    // The same file that whySongRefused calls "not audio" has no problem here: fileProblem does
    // not report on whether the content is audio.
    EXPECT_EQ(player::fileProblem(dir.file("text.mp3")), "");
}

using fixtures::quote;
using fixtures::Ran;

// No display, no Wayland, no session bus: a program that tried to open its
// window here would fail. The language is LANG's alone.
Ran run(const fixtures::TempDir& dir, const std::string& program, const std::string& args,
        const std::string& lang = "C") {
    // LC_ALL, LC_MESSAGES and LANGUAGE would each override LANG, so they are removed. The
    // arguments are pasted in unquoted for the shell to split: "a.mp3 -h" reaches the program as
    // two. Only what needs to stay one word is passed through quote().
    return fixtures::runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=" + lang +
            " DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.file("no-bus") + " HOME=" + quote(dir.path()) + " " + program +
            " " + args + " </dev/null",
        dir.file("stderr.txt"));
}

struct ProgramCase {
    const char* name;
    const char* program;
    const char* args;
    int status;
    const char* out;  // the first line of standard output, or "" for none
    const char* err;  // the whole of standard error
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, FollowTheConventions) {
    const ProgramCase& c = GetParam();
    fixtures::TempDir dir;
    // Compared as std::string because == on two char pointers would compare addresses.
    const std::string program = std::string(c.program) == "corvane" ? CORVANE_BIN : CORVANE_MIX_BIN;
    Ran r = run(dir, program, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // With no newline in the output, find gives npos and substr keeps the whole text, so a row
    // with "" fails if the program prints a first line.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.out);
    EXPECT_EQ(r.err, c.err);
    // Nothing was written beside the program's home: the window never started.
    EXPECT_FALSE(::access(dir.file(".config").c_str(), F_OK) == 0);
}

// CORVANE_VERSION has to be a string literal, as it is joined to the text before it. In
// MixOutputNamedLikeAnOption, -o takes --help as its file name, so no help is printed and the
// complaint is about missing inputs. In MixHelpAmongOptions, 1000 is the value of --mix-time and
// -h still counts as an option.
INSTANTIATE_TEST_SUITE_P(
    Table, Programs,
    ::testing::Values(
        ProgramCase{"CorvaneHelp", "corvane", "--help", 0, "Usage: corvane [FILE...]", ""},
        ProgramCase{"CorvaneHelpAfterAFile", "corvane", "a.mp3 -h", 0, "Usage: corvane [FILE...]", ""},
        ProgramCase{"CorvaneVersion", "corvane", "--version", 0, "corvane " CORVANE_VERSION, ""},
        ProgramCase{"CorvaneUnknownOption", "corvane", "--bogus a.mp3", 2, "", "corvane: unknown option --bogus\n"},
        ProgramCase{"CorvaneQtOptionWithoutValue", "corvane", "a.mp3 -platform", 2, "",
                    "corvane: option -platform needs a value\n"},
        ProgramCase{"MixHelp", "corvane-mix", "--help", 0,
                    "usage: corvane-mix [--settings FILE] [--mix-time MS] [--pitch V] [--next-at SECONDS]... "
                    "[--skip-silence] [--level MODE] [--preamp DB] -o OUT.wav INPUT...",
                    ""},
        ProgramCase{"MixHelpAmongOptions", "corvane-mix", "--mix-time 1000 -h -o x.wav", 0,
                    "usage: corvane-mix [--settings FILE] [--mix-time MS] [--pitch V] [--next-at SECONDS]... "
                    "[--skip-silence] [--level MODE] [--preamp DB] -o OUT.wav INPUT...",
                    ""},
        ProgramCase{"MixVersion", "corvane-mix", "--version", 0, "corvane-mix " CORVANE_VERSION, ""},
        ProgramCase{"MixOutputNamedLikeAnOption", "corvane-mix", "-o --help", 2, "", "corvane-mix: no input files\n"},
        ProgramCase{"MixUnknownOption", "corvane-mix", "--bogus -o x.wav a.wav", 2, "",
                    "corvane-mix: unknown option --bogus\n"},
        ProgramCase{"ProbeUnknownOption", "corvane-mix", "--probe -x a.wav", 2, "",
                    "corvane-mix: unknown option -x with --probe\n"},
        ProgramCase{"ProbeWithoutInput", "corvane-mix", "--probe", 2, "", "corvane-mix: --probe needs an input\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same conventions in the user's language, from the translations beside
// the programs: the help, the version's notice, usage errors and refusals.
struct LanguageCase {
    const char* name;
    const char* lang;
    const char* program;
    const char* args;
    int status;
    const char* out;  // a line of standard output, or "" for none
    const char* err;  // the whole of standard error
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class ProgramsInALanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ProgramsInALanguage, SpeakIt) {
    const LanguageCase& c = GetParam();
    fixtures::TempDir dir;
    const std::string program = std::string(c.program) == "corvane" ? CORVANE_BIN : CORVANE_MIX_BIN;
    Ran r = run(dir, program, c.args, c.lang);
    EXPECT_EQ(r.status, c.status) << r.err;
    // The added newline ties the text to the end of a line, but not to its start. A row with ""
    // leaves standard output unchecked, unlike in Programs.
    if (*c.out) EXPECT_NE(r.out.find(std::string(c.out) + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
}

// Usage errors end with status 2, but MixNothingAcceptedGerman expects 1: its command line is well
// formed and its only input, the current folder, is refused. That row also needs both messages in
// order, as standard error is compared whole.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgramsInALanguage,
    ::testing::Values(
        LanguageCase{"CorvaneHelpPortuguese", "pt_BR.UTF-8", "corvane", "--help", 0, "Uso: corvane [ARQUIVO...]", ""},
        LanguageCase{"CorvaneHelpGerman", "de_DE.UTF-8", "corvane", "-h", 0, "Aufruf: corvane [DATEI...]", ""},
        LanguageCase{"CorvaneVersionGerman", "de_DE.UTF-8", "corvane", "--version", 0,
                     "Copyright (C) 2026 Die Corvane-Entwickler", ""},
        LanguageCase{"CorvaneUnknownOptionPortuguese", "pt_BR.UTF-8", "corvane", "--bogus", 2, "",
                     "corvane: opção desconhecida --bogus\n"},
        LanguageCase{"MixHelpPortuguese", "pt_BR.UTF-8", "corvane-mix", "--help", 0,
                     "  -o SAIDA.wav            o arquivo de saída", ""},
        LanguageCase{"MixVersionPortuguese", "pt_BR.UTF-8", "corvane-mix", "--version", 0,
                     "Copyright (C) 2026 Os desenvolvedores do Corvane", ""},
        LanguageCase{"MixUsageErrorGerman", "de_DE.UTF-8", "corvane-mix", "--level loud -o x.wav a.wav", 2, "",
                     "corvane-mix: --level muss song, album oder off sein\n"},
        LanguageCase{"MixNothingAcceptedGerman", "de_DE.UTF-8", "corvane-mix", "-o x.wav .", 1, "",
                     "corvane-mix: abgelehnt .: ein Ordner\ncorvane-mix: keine Eingabe angenommen\n"},
        LanguageCase{"ProbeWithoutInputPortuguese", "pt_BR.UTF-8", "corvane-mix", "--probe", 2, "",
                     "corvane-mix: --probe precisa de uma entrada\n"},
        // No translation for the language: English stands.
        LanguageCase{"MixUnknownOptionFrench", "fr_FR.UTF-8", "corvane-mix", "--bogus -o x.wav a.wav", 2, "",
                     "corvane-mix: unknown option --bogus\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// corvane with files it cannot take: each is named with the reason, the
// window still opens and the good song is not named.
TEST(CorvaneFiles, RefusedOnesAreNamedWithTheReason) {
    fixtures::TempDir dir;
    const std::string good = dir.file("good.wav");
    ASSERT_TRUE(fixtures::writeWav(good, fixtures::tone(44100, 2, 44100, 440), 2, 44100));
    // café in Latin-1: not UTF-8, and a good song by its own bytes.
    ASSERT_TRUE(fixtures::writeWav(dir.file("caf\xe9.wav"), fixtures::tone(44100, 2, 44100, 440), 2, 44100));
    fixtures::writeBytes(dir.file("text.mp3"), "hello, this is text\n");
    fixtures::writeBytes(dir.file("binary.m3l"), std::string("a\0b\n", 4));
    const std::string errPath = dir.file("stderr.txt");
    // run() would not do here, since it waits for the command to finish and this one keeps running
    // until it is signalled.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), 1);
#if defined(__SANITIZE_THREAD__)
        // Qt is not built for ThreadSanitizer: its own threads read as races and
        // would end the window before it names anything. This test is about stderr.
        ::setenv("TSAN_OPTIONS", "report_bugs=0", 1);
#endif
        // The chdir lets the relative names below resolve in the test's folder. A failure leaves
        // with _exit, not exit, so that the child does not run the exit handlers or flush the
        // buffers it copied from the test process.
        if (!std::freopen(errPath.c_str(), "w", stderr) || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
        ::execl(CORVANE_BIN, "corvane", "missing.mp3", "text.mp3", "good.wav", "caf\xe9.wav", "binary.m3l",
                dir.path().c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // In the order of the arguments, with the two good songs left out. The names were given
    // relative, yet the messages carry the full path.
    const std::vector<std::string> expected = {
        "corvane: refused " + dir.file("missing.mp3") + ": No such file or directory\n",
        "corvane: refused " + dir.file("text.mp3") + ": not audio\n",
        "corvane: refused " + dir.file("binary.m3l") + ": not text\n",
        "corvane: refused " + dir.path() + ": a folder\n"};
    std::string err;
    // Waits up to 300 times 50 ms, or 15 seconds, and stops early once the folder, the last
    // argument, is named. If time runs out, the checks below report it.
    for (int i = 0; i < 300 && err.find(expected.back()) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = fixtures::readBytes(errPath);
    }
    ::kill(pid, SIGTERM);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    // A process killed by the signal itself would make WIFEXITED false, so corvane has to turn
    // SIGTERM into a normal exit with status 0.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << err;
    // Read again, now that the process is gone, to include what it wrote while closing.
    err = fixtures::readBytes(errPath);
    std::string named;
    for (const std::string& line : expected) named += line;
    // Searching for the four lines joined together demands that they appear in this order with
    // nothing between them.
    EXPECT_NE(err.find(named), std::string::npos) << err;
    EXPECT_EQ(err.find("good.wav"), std::string::npos) << err;
    // Stops before the byte that is not UTF-8, so the song is found however that byte would be
    // printed.
    EXPECT_EQ(err.find("caf"), std::string::npos) << err;
}

}  // namespace
