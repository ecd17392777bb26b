#pragma once
// A song's title, artist, album and embedded cover, through TagLib.
//
// Thread contract: any thread but the audio ones (it reads the file); each
// call on its own.
#include <string>
#include <vector>

#include "kit/Tags.h"

namespace engine {

struct ReadTags {
    kit::SongTags tags;              // artPath left empty
    std::vector<unsigned char> art;  // the front cover (else the first picture), when JPEG or PNG
    std::string artExtension;        // "jpg" or "png" with art
};

// Never throws: a file without tags, with broken ones or that cannot be read
// gives empty fields.
ReadTags readTags(const std::string& path);

// $XDG_CACHE_HOME/corvane, else ~/.cache/corvane; empty without either.
std::string tagCacheFolder();

// Writes `art` as the cover of the song at `songPath` into `folder` (made if
// need be), named by a hash of the song's path, size and modification time,
// so an edited file gets a new one. Written to a temporary file, flushed and
// renamed, so a reader never sees half a picture. The picture's path, or
// empty when it could not be written.
std::string storeCover(const std::string& folder, const std::string& songPath, const ReadTags& read);

}  // namespace engine
