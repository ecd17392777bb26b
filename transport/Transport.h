#pragma once
// Decks and transport: song loading, play, pause, stop, position display and
// seeking, output buffering.
#include <cstdint>
#include <string>

namespace player {
class Painel;

void wireTransport(Painel& p);

// Shows a song's file name, upper-cased, on SongLabel; names of 14 characters
// or more scroll with 14 blanks in front.
void ShowSongName(Painel& p, const std::string& path);
// The Stop operation.
void Stop(Painel& p);

// Time texts.
std::string durationText(int32_t ms);
std::string dragText(int32_t ms);
inline const char* zeroText() { return "00:00"; }

}  // namespace player
