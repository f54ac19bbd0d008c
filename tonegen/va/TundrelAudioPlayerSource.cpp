/*
 * Builds a band-limited table on the first Prepare and hands out that same table until Release;
 * the next Prepare then builds it anew.
 */
#include "tonegen/va/TundrelAudioPlayerSource.h"

namespace vesk::bramel::plugin::va {

TundrelAudioPlayerSourceLazyAntialias::TundrelAudioPlayerSourceLazyAntialias(
    std::shared_ptr<const TundrelMultiSampleGenerator> generator, float ratio)
    : generator_(std::move(generator)), ratio_(ratio),
      length_(generator_->GetSignalLengthForRatio(ratio) + 1) {}

void TundrelAudioPlayerSourceLazyAntialias::Prepare(std::uint64_t, const float** data, std::uint64_t* start,
                                                    std::uint64_t* end) {
    if (prepared_ == nullptr) {
        table_ = std::shared_ptr<float[]>(new float[length_]);
        generator_->ApplyOfflineLpf(ratio_, table_.get());
        // Must follow the filter call, which fills the first sample; a reader can then step past
        // the last sample without wrapping.
        table_[length_ - 1] = table_[0];
        prepared_ = table_.get();
    }
    *data = prepared_;
    *start = 0;
    *end = length_;
}

// Pointers obtained from Prepare become invalid here, since table_ is the array's owner.
void TundrelAudioPlayerSourceLazyAntialias::Release() {
    table_.reset();
    prepared_ = nullptr;
}

} // namespace vesk::bramel::plugin::va
