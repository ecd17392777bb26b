// corvane: the player's window.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QTime>
#include <QTimer>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/cli/CommandLine.h"
#include "app/cli/Translation.h"
#include "app/desktop/Mpris.h"
#include "app/desktop/SignalEnd.h"
#include "app/desktop/SongNames.h"
#include "engine/Engine.h"
#include "engine/analysis/AnalysisShelf.h"
#include "engine/tags/TagReader.h"
#include "engine/tags/TagShelf.h"
#include "player/shell/Painel.h"
#include "player/shell/Settings.h"
#include "player/shell/Shell.h"
#include "player/shell/Text.h"
#include "player/transport/Refusal.h"
#include "player/transport/Transport.h"
#include "ui/MainWindow.h"
#include "ui/QtEventLoop.h"
#include "ui/QtFileChooser.h"
#include "ui/QtMessageTeller.h"
#include "ui/Translations.h"
#include "ui/Views.h"

namespace {
// Watches on the player's controls, given back when the window's side goes.
class Watches {
public:
    ~Watches() {
        for (auto& [c, id] : ids_) c->unwatch(id);
    }
    void add(kit::Control& c, std::function<void()> fn) { ids_.emplace_back(&c, c.watch(std::move(fn))); }

private:
    std::vector<std::pair<kit::Control*, int>> ids_;
};

std::string executablePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./corvane";
    buf[n] = '\0';
    return buf;
}
}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts, so that none takes SIGTERM or SIGINT but the one made for them.
    desktop::SignalEnd::blockSignals();
    cli::installTranslation(cli::programFolder());
    // Usage needs no display: the command line is read before Qt starts.
    const cli::CorvaneArgs args = cli::parseCorvaneArgs(std::vector<std::string>(argv + 1, argv + argc));
    switch (args.action) {
        case cli::Action::Help:
            std::fputs(cli::localized(
                           KIT_TRANSLATE_NOOP(
                               "CommandLine",
                               "Usage: corvane [FILE...]\n"
                               "       corvane --help | --version\n"
                               "Appends each song (MP3, WAV, FLAC, Ogg, Opus) and playlist file (M3L, M3U, M3U8, PLS)\n"
                               "to the playlist, in order; files it refuses are named on standard error.\n"
                               "With a player already running, hands the files to it.\n"
                               "\n"
                               "  -h, --help     print this help and exit\n"
                               "      --version  print the version and exit\n"
                               "      --         every argument after it is a file\n"
                               "Qt's own options (-platform, -display, -style, ...) are passed to Qt.\n"))
                           .c_str(),
                       stdout);
            return 0;
        case cli::Action::Version:
            cli::printVersion(stdout, "corvane");
            return 0;
        case cli::Action::UsageError:
            cli::printUsageError(stderr, "corvane", args.error);
            return cli::kUsageError;
        case cli::Action::Run:
            break;
    }
    // On X11 the window's repaints are small (a display's changed rectangle, 60 times a second): sent in
    // the request itself they cost less than through shared memory, after which Qt waits for the server
    // (a round trip) before it may paint the same place again. The user's own choice stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    const std::string program = executablePath();
    ui::installTranslations(QString::fromStdString(program.substr(0, program.find_last_of('/'))));
    desktop::SignalEnd signalEnd;
    // The desktop entry this window belongs to (the Wayland app id), and its icon for X11 window managers.
    QApplication::setDesktopFileName(CORVANE_DESKTOP_ID);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icon/%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    // The files as read before Qt took its own options, as bytes (a name that is
    // not UTF-8 is kept), absolute before they may travel to a player started elsewhere.
    const std::vector<std::string> paths = desktop::localPaths(args.files);

    // One player at a time: a second start hands its files over and ends.
    desktop::Claim claim = desktop::claimServiceName();
    if (claim == desktop::Claim::Taken) {
        // What the file system refuses is named here; the running player probes the rest.
        std::vector<std::string> handed;
        std::string refused;
        for (const std::string& p : paths) {
            const std::string problem = player::fileProblem(p);
            if (problem.empty())
                handed.push_back(p);
            else
                refused += "corvane: refused " + p + ": " + problem + "\n";
        }
        if (desktop::handOver(handed)) {
            std::fputs(refused.c_str(), stderr);
            return 0;
        }
    }

    ui::QtEventLoop loop;
    std::unique_ptr<engine::Engine> audio = engine::Engine::createDevice(loop);
    ui::QtFileChooser chooser;
    ui::QtMessageTeller teller;
    const std::string settingsPath = player::settingsPathFor(program);
    if (settingsPath.empty()) std::fputs("corvane: no home folder; the settings are kept for this run only\n", stderr);
    auto clock = [] { return QTime::currentTime().toString("HH:mm").toStdString(); };
    // Where each song's sound starts and ends and how loud it is, for skip silence and levelling:
    // measured on idle workers, kept in the cache folder (the same safe writes as the settings).
    engine::AnalysisShelf analyses(loop, engine::analysisCacheFolder(),
                                   [](const std::string& path, const std::string& bytes) {
                                       return static_cast<bool>(player::writeFileReplacing(path, bytes));
                                   });
    player::PainelHost host{loop, *audio, &chooser, settingsPath, clock, &teller, &analyses};
    player::Painel painel(host);

    ui::MainWindow window(painel.window, painel.controls());
    teller.window = &window;
    window.onClose = [&painel, &settingsPath, &signalEnd, claim](bool byUser) {
        // First: a start while the sound ramps out and the settings are written is the next player.
        if (claim == desktop::Claim::Owner) desktop::releaseServiceName();
        const player::SaveResult saved = painel.unload();
        signalEnd.saved();
        if (saved) return;
        // Told as other failures are (standard error and a warning over the
        // window) when the user closed it; a session ending it is never held
        // by a message, so then standard error only.
        const std::string text = player::settingsNotSavedText(settingsPath, saved);
        if (byUser)
            painel.tell(text);
        else
            std::fprintf(stderr, "corvane: %s\n", text.c_str());
    };
    window.onDropPaths = [&painel](const std::vector<std::string>& dropped) { player::OpenPaths(painel, dropped); };
    painel.load();
    // SIGTERM and SIGINT close the window as the user would, so the settings are saved. Should the
    // window's loop not get to it, the signals' thread writes what the window put aside here, each second.
    signalEnd.attach([&window] { window.close(); }, settingsPath);
    signalEnd.keep(player::settingsText(painel));
    QTimer keepSettings;
    QObject::connect(&keepSettings, &QTimer::timeout, [&] { signalEnd.keep(player::settingsText(painel)); });
    keepSettings.start(1000);
    window.showCentred();

    desktop::MprisPlayer mpris(painel);
    mpris.onRaise = [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    };
    mpris.onQuit = [&window] {
        // Not from inside a dialog's loop: its handler would go on after the unload.
        if (!QApplication::activeModalWidget()) window.close();
    };
    if (claim == desktop::Claim::Owner) desktop::exportOnBus(mpris);

    // Names from the songs' tags, read on a worker of their own as songs are
    // added: the window title while a song plays, the rows' tooltips, MPRIS.
    engine::TagShelf tags(loop, engine::tagCacheFolder());
    mpris.setTags(&tags);
    auto showTitle = [&] { window.setPlayingTitle(desktop::nowPlayingTitle(painel, &tags)); };
    tags.onRead = [&] {
        showTitle();
        mpris.sync();
    };
    if (auto* list = dynamic_cast<ui::ListBoxView*>(window.viewOf(&painel.PlayList)))
        list->rowToolTip = [&](int row) { return desktop::rowToolTip(painel, &tags, row); };
    // After the handler: a row is listed before its song's slot is filled.
    bool namesPending = false;
    auto followSongs = [&] {
        if (namesPending) return;
        namesPending = true;
        QTimer::singleShot(0, &window, [&] {
            namesPending = false;
            std::vector<std::string> songs;
            for (int i = 1; i <= painel.SongCount && i <= 200; ++i)
                songs.push_back(painel.Songs[static_cast<size_t>(i)].Path);
            tags.want(songs);
            // Only while an option uses them: off, a new playlist costs no decoding at all.
            if (painel.Options.skipSilence || painel.Options.level != player::Levelling::Off) analyses.want(songs);
            showTitle();
        });
    };
    Watches watches;
    for (kit::Control* c : std::initializer_list<kit::Control*>{&painel.PLAY, &painel.PAUSE, &painel.STOPBtn,
                                                                &painel.SongLabel, &painel.PlayList})
        watches.add(*c, followSongs);

    player::Appended opened;
    player::OpenPaths(painel, paths, &opened);
    cli::reportRefused(stderr, "corvane", paths, opened);

    const int status = app.exec();
    if (auto* list = dynamic_cast<ui::ListBoxView*>(window.viewOf(&painel.PlayList))) list->rowToolTip = nullptr;
    return status;
}
