// Sources of the synthesizer's wavetables: an abstract provider of one prepared float table, and the
// lazily band-limited source that fills its table from a wave's spectrum on first preparation.
#pragma once

#include "tonegen/va/TundrelMultiSampleGenerator.h"

#include <cstdint>
#include <memory>

namespace vesk::bramel::plugin::va {

class TundrelAudioPlayerSource {
public:
    virtual ~TundrelAudioPlayerSource() = default;
    virtual void Prepare(std::uint64_t index, const float** data, std::uint64_t* start,
                         std::uint64_t* end) = 0;
    virtual void Release() = 0;
    virtual std::uint64_t Length() const = 0;
};

// Table of the wave band-limited to one ratio: length − 1 designed samples and a guard copy of the first.
class TundrelAudioPlayerSourceLazyAntialias : public TundrelAudioPlayerSource {
public:
    TundrelAudioPlayerSourceLazyAntialias(std::shared_ptr<const TundrelMultiSampleGenerator> generator,
                                          float ratio);
    void Prepare(std::uint64_t index, const float** data, std::uint64_t* start, std::uint64_t* end) override;
    void Release() override;
    std::uint64_t Length() const override { return length_; }

private:
    std::shared_ptr<const TundrelMultiSampleGenerator> generator_;
    float ratio_;
    std::shared_ptr<float[]> table_;
    const float* prepared_ = nullptr;
    std::uint64_t length_;
};

} // namespace vesk::bramel::plugin::va
