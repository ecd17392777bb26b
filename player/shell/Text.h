#pragma once
// Text and file helpers shared by the settings file and playlist files.
#include <cstdio>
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
// What a save came to: done, or not and why (a short reason for a message,
// such as "a link to a FIFO" or the system's "No space left on device").
struct SaveResult {
    bool ok = false;
    std::string why;
    explicit operator bool() const { return ok; }
};

// A file written whole beside the one it replaces and renamed over it, so a
// failure, a kill or a power cut at any moment leaves either the old file or
// the new one whole. Serves the settings file, playlists and corvane-mix's WAV.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();  // an uncommitted temporary file is removed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Takes `path` as a regular file, a link to one (the file it names is
    // replaced, and the link stays), or a new name; anything else (a folder, a
    // FIFO, a device, a link to one or to nothing) is refused and left alone.
    // Then creates the temporary file beside what it replaces, with that
    // file's mode (and owner where the system allows), or for a new file the
    // mode the umask gives.
    SaveResult open(const std::string& path);
    // The temporary file: open for writing, and its name (for a writer that opens it itself).
    int fd() const { return fd_; }
    const std::string& temporaryPath() const { return tmp_; }
    // The file replaced or created.
    const std::string& target() const { return target_; }
    SaveResult write(const std::string& bytes);
    // Flushes the temporary file to disk, renames it over the target and
    // flushes the folder. On failure the target is as it was.
    SaveResult commit();
    // Removes the temporary file.
    void discard();

private:
    int fd_ = -1;
    std::string tmp_, target_;
    bool replacing_ = false;
    unsigned oldUid_ = 0, oldGid_ = 0, oldMode_ = 0;
};

// The whole of `content` through a ReplacingFile.
SaveResult writeFileReplacing(const std::string& path, const std::string& content);
// Flushes the folder that holds `path` (after a rename into it).
bool syncFolderOf(const std::string& path);
// Removes what an interrupted writeFileReplacing(path) left: files of ours
// named as its temporary files for that path.
void removeStaleTemporaries(const std::string& path);
// A regular file open for reading, closed when this goes: the open never
// blocks on a FIFO or a device, and anything but a regular file is refused.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // False when the file could not be opened, with the reason in why().
    explicit operator bool() const { return fd_ >= 0; }
    const std::string& why() const { return why_; }
    int fd() const { return fd_; }
    // The file as a stdio stream, kept and closed here; null when none can be made.
    std::FILE* stream();

private:
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    std::string why_;
};

}  // namespace player
