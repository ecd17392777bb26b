#pragma once
// TP.inf: 37 lines, read at start-up and written at shutdown.
#include <string>

#include "player/shell/Text.h"

namespace player {
class Painel;

// Reads the file into the saved values, setting each equalizer slider right
// after its value is read. Whatever cannot be read keeps its design value.
void readSettings(Painel& p, const std::string& path);
// Writes a temporary file beside the old one and renames it over, so a failed
// write keeps the old file (see ReplacingFile). Says why when it could not.
SaveResult writeSettings(Painel& p, const std::string& path);
// What to tell the user when the settings could not be saved to `path`.
std::string settingsNotSavedText(const std::string& path, const SaveResult& result);
// The text the writer produces, for the controls as they are now.
std::string settingsText(Painel& p);

// Mix.inf beside TP.inf: the song options (skip silence, levelling), one
// "key=value" a line. TP.inf stays as it is, so an older version reads it and
// this one needs no Mix.inf: a missing or damaged file, or line, gives the
// options' defaults (off).
std::string optionsPathFor(const std::string& settingsPath);
void readOptions(Painel& p, const std::string& path);
SaveResult writeOptions(Painel& p, const std::string& path);
std::string optionsText(const Painel& p);

}  // namespace player
