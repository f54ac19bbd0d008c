// Read handle on one wavetable: the source that owns the table and the prepared data with its frames.
#pragma once

#include "tonegen/va/TundrelAudioPlayerSource.h"

#include <cstdint>
#include <memory>

namespace vesk::bramel::plugin::va {

class TundrelAudioPlayer {
public:
    explicit TundrelAudioPlayer(std::shared_ptr<TundrelAudioPlayerSource> source)
        : source_(std::move(source)), length_(source_->Length()) {}

    void Prepare(std::uint64_t index) { source_->Prepare(index, &data_, &start_, &end_); }

    const float* Data() const { return data_; }
    std::uint64_t Start() const { return start_; }
    std::uint64_t End() const { return end_; }
    std::uint64_t Length() const { return length_; }

private:
    std::shared_ptr<TundrelAudioPlayerSource> source_;
    const float* data_ = nullptr;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t length_;
};

} // namespace vesk::bramel::plugin::va
