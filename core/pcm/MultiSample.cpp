/*
 * Finds recordings by binary search, which relies on their ascending order, and checks whether all
 * have arrived.
 */
#include "core/pcm/MultiSample.h"

#include <algorithm>

namespace vesk::bramel::PCM {

int MultiSampleMemory::RecordingAt(std::uint32_t index) const {
    // Last recording whose first index is at or below `index`.
    const auto after =
        std::upper_bound(recordings.begin(), recordings.end(), index,
                         [](std::uint32_t i, const MemoryRecording& r) { return i < r.first; });
    if (after == recordings.begin()) {
        return -1;
    }
    const auto found = after - 1;
    // With spans 0-100 and 101-150, index 120 finds the second and gives 1; index 151 lies past
    // its guard and gives -1.
    return index <= found->guard ? static_cast<int>(found - recordings.begin()) : -1;
}

bool MultiSampleMemory::IsComplete() const {
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (!recordingReady[i].load(std::memory_order_acquire)) {
            return false;
        }
    }
    return true;
}

} // namespace vesk::bramel::PCM
