// A count of what reaches the render core's plug-ins from outside the rendering pass: control events,
// program changes, wakes, switches turned on or off, registrations and routing changes. Each is counted
// once it is in place, so the render core, having read the count and then found every plug-in at rest,
// knows nothing has reached them while the count stays the same.
#pragma once

#include <atomic>
#include <cstdint>

namespace vesk::morv {

inline constinit std::atomic<std::uint64_t> gRenderInputs{0};

// Any thread, the audio thread included (no lock, no wait).
inline void NoteRenderInput() noexcept {
    gRenderInputs.fetch_add(1, std::memory_order_acq_rel);
}
inline std::uint64_t RenderInputCount() noexcept {
    return gRenderInputs.load(std::memory_order_acquire);
}

// A ring into a plug-in whose every push, once in place, counts as an input.
template <class Ring> class RenderInputRing : public Ring {
public:
    template <class Entry> bool push(const Entry& entry) {
        if (!Ring::push(entry))
            return false;
        NoteRenderInput();
        return true;
    }
};

} // namespace vesk::morv
