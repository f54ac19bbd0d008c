// A first-in first-out list of small integers (free pool slots, voice ids) with a fixed capacity,
// so the audio thread can take and return entries without allocating.
#pragma once

#include <cstddef>
#include <vector>

namespace vesk::bramel::PCM::VirtualPCM {

class IndexFifo {
public:
    explicit IndexFifo(std::size_t capacity = 0) : items_(capacity) {}

    bool Empty() const { return count_ == 0; }
    std::size_t Size() const { return count_; }
    std::size_t Capacity() const { return items_.size(); }

    // Appends at the back; false (and nothing changes) when full.
    bool Push(int value) {
        if (count_ == items_.size()) {
            return false;
        }
        items_[(head_ + count_) % items_.size()] = value;
        ++count_;
        return true;
    }
    // Takes the front; -1 when empty.
    int Pop() {
        if (count_ == 0) {
            return -1;
        }
        const int value = items_[head_];
        head_ = (head_ + 1) % items_.size();
        --count_;
        return value;
    }

private:
    std::vector<int> items_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

} // namespace vesk::bramel::PCM::VirtualPCM
