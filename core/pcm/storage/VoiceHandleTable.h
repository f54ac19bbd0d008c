// The sample storage's map of voice handles: handle -> (value, key, slot kind) in a fixed table with
// open addressing, so starting and stopping voices on the audio thread never allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk::bramel::PCM {

class VoiceHandleTable {
public:
    struct Entry {
        int value = 0; // zone index (memory slot) or engine voice id (streamed slot)
        int key = 0;   // the key the voice was started with
        int kind = 0;  // the slot's storage kind when the voice started
    };

    // `capacity` live handles at most (at least twice as many cells, a power of two).
    explicit VoiceHandleTable(std::size_t capacity);

    // False when the table is full.
    bool Insert(int handle, const Entry& entry);
    const Entry* Find(int handle) const;
    // False when the handle is not in the table.
    bool Erase(int handle);
    std::size_t Size() const { return size_; }

private:
    std::size_t Home_(int handle) const;
    std::size_t FindCell_(int handle) const; // cells_.size() when absent

    static constexpr int kEmpty = -1; // handles are never negative
    std::vector<int> handles_;
    std::vector<Entry> cells_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    std::size_t limit_ = 0;
};

} // namespace vesk::bramel::PCM
