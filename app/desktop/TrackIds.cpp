/*
 * Carries ids from one playlist state to the next by diffing the stored paths against the new
 * ones. update() keeps paths_ and ids_ the same length, row for row, and the two lookups read ids_
 * alone. Ids are drawn from next_, which starts at 1, so 0 is free to mean no entry.
 */
#include "app/desktop/TrackIds.h"

#include <algorithm>

namespace desktop {

uint32_t TrackIds::idOf(int row) const {
    return row >= 0 && row < static_cast<int>(ids_.size()) ? ids_[static_cast<size_t>(row)] : 0;
}

int TrackIds::rowOf(uint32_t id) const {
    if (id == 0) return -1;
    auto it = std::find(ids_.begin(), ids_.end(), id);
    return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

std::vector<TrackIds::Edit> TrackIds::update(const std::vector<std::string>& paths, bool reloaded) {
    std::vector<Edit> edits;
    const size_t n = paths_.size(), m = paths.size();
    // A reload that leaves the list empty after one entry or none goes on to the diff instead,
    // giving one Removed or no edit.
    if (reloaded && (n > 1 || m > 0)) {
        paths_ = paths;
        ids_.clear();
        for (size_t j = 0; j < m; ++j) ids_.push_back(next_++);
        edits.push_back({Edit::Replaced});
        return edits;
    }
    if (paths == paths_) return edits;

    // The longest run of entries that kept their order (at most 200 x 200).
    std::vector<std::vector<uint16_t>> lcs(n + 1, std::vector<uint16_t>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            lcs[i][j] = paths_[i] == paths[j] ? static_cast<uint16_t>(lcs[i + 1][j + 1] + 1)
                                              : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<uint32_t> newIds(m, 0);
    std::vector<bool> kept(n, false);
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (paths_[i] == paths[j]) {
            newIds[j] = ids_[i];
            kept[i] = true;
            ++i, ++j;
        } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    // The rest: an entry whose file left another place was moved and keeps its id.
    std::vector<bool> claimed = kept;
    for (size_t j = 0; j < m; ++j) {
        if (newIds[j] != 0) continue;
        // claimed stops two entries of one file from taking the same old id; a copy that finds
        // none left draws a new one.
        for (size_t i = 0; i < n && newIds[j] == 0; ++i)
            if (!claimed[i] && paths_[i] == paths[j]) {
                newIds[j] = ids_[i];
                claimed[i] = true;
            }
        if (newIds[j] == 0) newIds[j] = next_++;
    }
    for (size_t i = 0; i < n; ++i)
        if (!kept[i]) edits.push_back({Edit::Removed, ids_[i], 0});
    // Every entry that did not keep its place comes back after the one before it.
    std::vector<uint32_t> stayed;
    for (size_t i = 0; i < n; ++i)
        if (kept[i]) stayed.push_back(ids_[i]);
    // With A, B, C as 1, 2, 3 and the new order B, C, A, B and C stay, so the edits are Removed 1,
    // then Added 1 after 3.
    for (size_t j = 0; j < m; ++j)
        if (std::find(stayed.begin(), stayed.end(), newIds[j]) == stayed.end())
            edits.push_back({Edit::Added, newIds[j], j == 0 ? 0 : newIds[j - 1]});
    paths_ = paths;
    ids_ = std::move(newIds);
    return edits;
}

}  // namespace desktop
