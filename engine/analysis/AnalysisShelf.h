#pragma once
// Songs' analyses, made in the background as the playlist asks for them, so
// the window's thread never decodes a file and a song's start never waits for
// one. Each result is kept in the cache folder, one small file per song named
// by its path, size and modification time: a 200-song playlist is decoded once,
// and a song edited since gets a new analysis.
//
// Thread contract: construction, want(), find() and destruction on the loop's
// thread; the workers, at idle priority, read songs and cache files and write
// cache files through `save` (WorkShelf).
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/WorkShelf.h"
#include "kit/Analysis.h"
#include "kit/EventLoop.h"

namespace engine {

class AnalysisShelf final : public kit::AnalysisSource {
public:
    // Writes `bytes` whole to `path` or leaves what was there; true when written.
    using Save = std::function<bool(const std::string& path, const std::string& bytes)>;
    // Cache files go into `cacheFolder` (made if need be); empty: none are
    // read or written. `workers` 0: one per core.
    AnalysisShelf(kit::EventLoop& loop, std::string cacheFolder, Save save, unsigned workers = 0);
    // Gives up the analyses under way (nothing half-measured is kept) and stops.
    ~AnalysisShelf() override = default;
    AnalysisShelf(const AnalysisShelf&) = delete;
    AnalysisShelf& operator=(const AnalysisShelf&) = delete;

    void want(const std::vector<std::string>& paths) override;
    const kit::SongAnalysis* find(const std::string& path) const override;

private:
    kit::SongAnalysis analyse(const std::string& path, const std::atomic<bool>& stopping);

    std::string folder_;
    Save save_;
    WorkShelf<kit::SongAnalysis> shelf_;  // last: its workers use the members above
};

// $XDG_CACHE_HOME/corvane/analysis, else ~/.cache/corvane/analysis; empty without either.
std::string analysisCacheFolder();

// The cache file's text for `a` of the song whose stat gave `size` and
// `mtimeNs`, and back: nullopt when the text is damaged, from another
// version, or for another path, size or time.
std::string cacheText(const std::string& path, int64_t size, int64_t mtimeNs, const kit::SongAnalysis& a);
std::optional<kit::SongAnalysis> fromCacheText(const std::string& text, const std::string& path, int64_t size,
                                               int64_t mtimeNs);

}  // namespace engine
