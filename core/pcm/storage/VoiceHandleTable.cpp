/*
 * Uses linear probing over parallel arrays: a handle sits in its home cell or in the unbroken run
 * after it. Lookup stops at the first empty cell, so Erase must close the gap it leaves.
 */
#include "core/pcm/storage/VoiceHandleTable.h"

namespace vesk::bramel::PCM {

VoiceHandleTable::VoiceHandleTable(std::size_t capacity) : limit_(capacity) {
    std::size_t cells = 16;
    // At least half the cells stay empty, which is what ends the probe loops; a capacity of 1024
    // gives 2048 cells.
    while (cells < 2 * capacity) {
        cells *= 2;
    }
    handles_.assign(cells, kEmpty);
    cells_.assign(cells, Entry{});
    mask_ = cells - 1;
}

std::size_t VoiceHandleTable::Home_(int handle) const {
    return (static_cast<std::uint32_t>(handle) * 2654435761u) & mask_;
}

std::size_t VoiceHandleTable::FindCell_(int handle) const {
    for (std::size_t i = Home_(handle);; i = (i + 1) & mask_) {
        if (handles_[i] == handle) {
            return i;
        }
        if (handles_[i] == kEmpty) {
            return cells_.size();
        }
    }
}

bool VoiceHandleTable::Insert(int handle, const Entry& entry) {
    if (handle < 0) {
        return false;
    }
    std::size_t i = FindCell_(handle);
    if (i == cells_.size()) {
        // A handle already present skips this limit and is overwritten even in a full table.
        if (size_ >= limit_) {
            return false;
        }
        for (i = Home_(handle); handles_[i] != kEmpty; i = (i + 1) & mask_) {
        }
        handles_[i] = handle;
        ++size_;
    }
    cells_[i] = entry;
    return true;
}

const VoiceHandleTable::Entry* VoiceHandleTable::Find(int handle) const {
    if (handle < 0) {
        return nullptr;
    }
    const std::size_t i = FindCell_(handle);
    return i == cells_.size() ? nullptr : &cells_[i];
}

bool VoiceHandleTable::Erase(int handle) {
    if (handle < 0) {
        return false;
    }
    std::size_t hole = FindCell_(handle);
    if (hole == cells_.size()) {
        return false;
    }
    // Backward-shift deletion: later entries of the probe run move into the hole, so lookups never
    // need tombstones.
    for (std::size_t next = (hole + 1) & mask_; handles_[next] != kEmpty; next = (next + 1) & mask_) {
        const std::size_t home = Home_(handles_[next]);
        // An entry stays if its home lies after the hole and no later than its own cell, counted
        // cyclically. With 16 cells, the hole at 14 and the entry at 1, homes 15, 0 and 1 stay,
        // while home 13 moves.
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!stays) {
            handles_[hole] = handles_[next];
            cells_[hole] = cells_[next];
            hole = next;
        }
    }
    handles_[hole] = kEmpty;
    --size_;
    return true;
}

} // namespace vesk::bramel::PCM
