#pragma once
// Text and file helpers shared by the settings file and playlist files.
#include <string>

namespace player {

// A line as read from a file: kept when it is valid UTF-8, otherwise taken as
// the 8-bit code page (Windows-1252) and converted to UTF-8.
std::string fromFileText(const std::string& bytes);
bool isValidUtf8(const std::string& s);
// Upper case for the song read-out: ASCII and Latin-1 letters in UTF-8.
std::string upperCase(const std::string& utf8);
// Number of characters (code points) in UTF-8 text.
size_t charCount(const std::string& utf8);
// Spaces removed at both ends (tabs and other bytes are kept).
std::string trimSpaces(const std::string& s);
// The part of a path after its last "/" (the whole text when it has none),
// and the part before it (empty when it has none).
std::string fileNameOf(const std::string& path);
std::string folderOf(const std::string& path);
// Writes `content` to a temporary file in the same folder, flushes it to disk
// and renames it over `path`, then flushes the folder: a failure, a kill or a
// power cut at any moment leaves either the old file or the new one whole.
bool writeFileReplacing(const std::string& path, const std::string& content);
// Flushes the folder that holds `path` (after a rename into it).
bool syncFolderOf(const std::string& path);
// Removes what an interrupted writeFileReplacing(path) left: files of ours
// named as its temporary files for that path.
void removeStaleTemporaries(const std::string& path);
// Opens a regular file for reading, never blocking on a FIFO or a device.
// Returns the descriptor, or -1 with the reason in *why when given.
int openRegularFile(const std::string& path, std::string* why = nullptr);

}  // namespace player
