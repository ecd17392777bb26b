#pragma once
// What the player takes from the desktop: local files, as paths or file://
// URIs, of the kinds Open reads.
#include <QStringList>
#include <string>
#include <vector>

namespace desktop {

// What Open takes, for the bus to tell (SupportedMimeTypes, SupportedUriSchemes):
// the songs the probe reads and the playlists the reader reads, as the desktop
// entry lists them, and local files only.
QStringList supportedMimeTypes();
QStringList supportedUriSchemes();

// Absolute local paths of command-line items, as the bytes of the names:
// file:// URIs are turned into paths, other schemes dropped, relative paths
// made absolute in the current folder ("." and ".." taken out).
std::vector<std::string> localPaths(const std::vector<std::string>& items);

// "scheme:" at the start, as a URI has it.
bool hasScheme(const std::string& s);
bool isFileUri(const std::string& s);

}  // namespace desktop
