#pragma once
// Application shell: start-up, shutdown, the settings file, size modes.
#include <string>

namespace player {
class Painel;

void wireShell(Painel& p);
// Mini size from normal or extended; back to normal, centred.
void ToggleMiniMode(Painel& p);

// The place of TP.inf: beside the executable when that folder is writable and is not the program
// folder of an installed copy (/usr/bin, /usr/local/bin, PREFIX/bin beside
// PREFIX/share/applications/<desktop id>.desktop), else $XDG_CONFIG_HOME/corvane/ (~/.config/corvane/,
// the home folder from $HOME or else the password database). Empty when there is no home folder:
// the settings are then neither read nor written.
std::string settingsPathFor(const std::string& executablePath);

}  // namespace player
