#pragma once
// Decks and transport: song loading, play, pause, stop, position display and
// seeking, output buffering.
#include <cstdint>
#include <string>
#include <vector>

namespace player {
class Painel;

void wireTransport(Painel& p);

// Shows a song's file name, upper-cased, on SongLabel; names of 14 characters
// or more scroll with 14 blanks in front.
void ShowSongName(Painel& p, const std::string& path);
// The Stop operation.
void Stop(Painel& p);
// Whether sound can go out; if not (no output could be opened, asking tried
// again), SongLabel says so.
bool OutputAvailable(Painel& p);
// While the sound server is lost, its message back over a name shown since (the position tick).
void KeepOutputMessage(Painel& p);

// Appends songs and playlist files in the order given, as SONG and Open take
// them: a song is probed, a playlist file is read with the playlist reader and
// each of its lines probed; refused files are skipped. Ends at the 200th song.
struct Appended {
    int added = 0;
    bool full = false;  // a further song was left out
    // Songs the probe refused and playlist files the reader refused, in order.
    std::vector<std::string> refused;
};
Appended AppendPaths(Painel& p, const std::vector<std::string>& paths);
// The desktop's ways in (command line, drop, a second start): AppendPaths,
// then the first song onto an empty display and, while the player is
// stopped, the first new row selected. Returns the number of songs added;
// `result`, when given, gets what AppendPaths found (the refused files).
int OpenPaths(Painel& p, const std::vector<std::string>& paths, Appended* result = nullptr);

// Time texts, five cells each: "03:25" below ten minutes, "12:34" below 100
// minutes, then hours and minutes, "1h40m" (from ten hours "10h05").
std::string durationText(int32_t ms);
std::string dragText(int32_t ms);
// Hours and minutes of the time of day, "09:05", whatever form the host gives.
std::string clockText(const std::string& timeOfDay);
inline const char* zeroText() { return "00:00"; }

}  // namespace player
