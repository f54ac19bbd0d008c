// Abstract sample-rate converter of the virtual-analogue synthesizer's output: its channel count and the
// rate, delay and reset queries every converter answers.
#pragma once

namespace vesk::bramel::plugin::va {

class CConverterDspBase {
public:
    enum ConverterQuality { kConverterQuality0 = 0, kConverterQuality1 = 1 };

    explicit CConverterDspBase(int channels) : channels_(channels) {}
    virtual ~CConverterDspBase() = default;

    virtual int GetDecimationRate() const = 0;
    virtual int GetOversamplingRate() const = 0;
    virtual int GetDelayOffsetInputSamples() const = 0;
    virtual void Reset() = 0;

    int GetChannelCount() const { return channels_; }

protected:
    int channels_;
};

} // namespace vesk::bramel::plugin::va
