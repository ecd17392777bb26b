/*
 * Reads a song's names and embedded picture through TagLib and files the picture in a cache
 * folder. readTags() passes each text through field() and lets pickArt() gather pictures by
 * container, with consider() as the one gate they all pass. storeCover() then takes that result,
 * derives a file name from the song's path and stat data, and writes only when no file of that
 * name and size is there. Nothing is shared between calls but the disk.
 */
#include "engine/tags/TagReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
// A title is shown in a window title and a tooltip: a longer one is a broken
// or hostile tag, not a name.
constexpr size_t kMaxField = 1024;
// Covers are a few hundred kB; past this a picture is more likely garbage
// than art, and it would sit in the cache.
constexpr unsigned kMaxArt = 16u << 20;

// Gives UTF-8 of at most kMaxField bytes. The limit counts bytes, not characters.
std::string field(const TagLib::String& s) {
    std::string out = s.stripWhiteSpace().to8Bit(true);
    if (out.size() > kMaxField) {
        // out[cut] is the first byte dropped, so a continuation byte there means a character would
        // be split. If a three-byte character starts at 1023, cut steps from 1024 back to 1023 and
        // the whole character goes.
        size_t cut = kMaxField;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        out.resize(cut);
    }
    // One line: a line end in a tag would break a title or a tooltip row.
    for (char& c : out)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return out;
}

// JPEG and PNG only, told by their bytes, not the tag's word: anything else
// would give a viewer a file it cannot open.
const char* imageExtension(const TagLib::ByteVector& data) {
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xD8 && static_cast<unsigned char>(data[2]) == 0xFF)
        return "jpg";
    if (data.size() >= 8 && data.startsWith(TagLib::ByteVector("\x89PNG\r\n\x1a\n", 8))) return "png";
    return nullptr;
}

// The best picture so far. Empty data means none yet, and front counts only once there is data.
struct Picked {
    TagLib::ByteVector data;
    bool front = false;
};

// The first usable picture stays until a front cover comes, and the first front cover is final: of
// back, front, front the second is kept.
void consider(Picked& best, const TagLib::ByteVector& data, bool front) {
    if (data.isEmpty() || data.size() > kMaxArt || !imageExtension(data)) return;
    if (best.data.isEmpty() || (front && !best.front)) best = {data, front};
}

void fromId3v2(Picked& best, TagLib::ID3v2::Tag* tag) {
    if (!tag) return;
    for (TagLib::ID3v2::Frame* f : tag->frameList("APIC")) {
        auto* pic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
        if (pic) consider(best, pic->picture(), pic->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    }
}

void fromPictures(Picked& best, const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
    for (TagLib::FLAC::Picture* p : pictures)
        if (p) consider(best, p->data(), p->type() == TagLib::FLAC::Picture::FrontCover);
}

// The file's dynamic type picks the branch; a container not listed here gives an empty Picked.
Picked pickArt(TagLib::File* file) {
    Picked best;
    if (auto* mp3 = dynamic_cast<TagLib::MPEG::File*>(file)) {
        if (mp3->hasID3v2Tag()) fromId3v2(best, mp3->ID3v2Tag());
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        fromPictures(best, flac->pictureList());
        // Asked only when no picture block was usable, so even a back cover in a block wins over a
        // front cover in the comment.
        if (best.data.isEmpty() && flac->hasXiphComment()) fromPictures(best, flac->xiphComment()->pictureList());
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file)) {
        if (vorbis->tag()) fromPictures(best, vorbis->tag()->pictureList());
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        if (opus->tag()) fromPictures(best, opus->tag()->pictureList());
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        if (wav->hasID3v2Tag()) fromId3v2(best, wav->ID3v2Tag());
    }
    return best;
}

// Takes the running hash and returns the next one, so calls chain over several fields; their order
// is part of the result.
uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

bool makeFolders(const std::string& folder) {
    // Starts at 1 to skip the root slash: "/a/b" makes "/a" at 2, then "/a/b" at 4.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir gives for a plain file, so the end of the path must prove to be a
    // folder.
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A short write goes on from where it stopped. A write of 0 bytes counts as failure, or the loop
// might never end.
bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
}  // namespace

ReadTags readTags(const std::string& path) {
    ReadTags out;
    try {
        // false skips the audio properties, which nothing here uses.
        TagLib::FileRef ref(path.c_str(), false);
        if (ref.isNull()) return out;
        if (TagLib::Tag* tag = ref.tag()) {
            out.tags.title = field(tag->title());
            out.tags.artist = field(tag->artist());
            out.tags.album = field(tag->album());
        }
        Picked art = pickArt(ref.file());
        if (!art.data.isEmpty()) {
            out.art.assign(art.data.begin(), art.data.end());
            // Cannot be null here: consider() lets in only data that imageExtension() knows.
            out.artExtension = imageExtension(art.data);
        }
    } catch (...) {
        return {};  // broken tags name nothing; the song still plays
    }
    return out;
}

// A relative path in either variable is passed over as if unset.
std::string tagCacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/corvane";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.cache/corvane";
    return {};
}

std::string storeCover(const std::string& folder, const std::string& songPath, const ReadTags& read) {
    if (folder.empty() || read.art.empty() || read.artExtension.empty()) return {};
    struct stat st {};
    if (::stat(songPath.c_str(), &st) != 0) return {};
    uint64_t h = 0xcbf29ce484222325ull;
    h = fnv1a(h, songPath.data(), songPath.size() + 1);  // the NUL keeps path and size apart
    // Copied to int64_t so that each field hashes as eight bytes, whatever the width of the stat
    // types.
    const int64_t size = st.st_size, mtime = st.st_mtim.tv_sec, mtimeNs = st.st_mtim.tv_nsec;
    h = fnv1a(h, &size, sizeof size);
    h = fnv1a(h, &mtime, sizeof mtime);
    h = fnv1a(h, &mtimeNs, sizeof mtimeNs);
    char name[64];
    std::snprintf(name, sizeof name, "/cover-%016" PRIx64 ".%s", h, read.artExtension.c_str());
    const std::string target = folder + name;
    struct stat have {};
    if (::stat(target.c_str(), &have) == 0 && S_ISREG(have.st_mode) &&
        have.st_size == static_cast<off_t>(read.art.size()))
        return target;  // written by an earlier read
    if (!makeFolders(folder)) return {};
    // The temporary file lies beside the target because rename() replaces a file in one step only
    // within one filesystem. mkstemp() fills in the X's in place, so temp then holds the real
    // name.
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return {};
    bool ok = writeAll(fd, reinterpret_cast<const char*>(read.art.data()), read.art.size());
    // The call stands before "&& ok" so that it runs even after a failure; in the other order a
    // failed write would skip close() and leak the descriptor.
    ok = ::fsync(fd) == 0 && ok;
    // mkstemp() creates the file readable by its owner alone.
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return {};
    }
    return target;
}

}  // namespace engine
