#include "app/engine/ClockTempoSource.h"

#include "app/midi/MidiClockTempoEstimator.h"

namespace vesk::bramel {
namespace {

// The app's MIDI clock tempo estimator (host times in nanoseconds).
class EstimatorSource final : public ClockTempoSource {
public:
    void Tick(std::uint64_t hostTime) override { estimator_.Tick(hostTime); }
    double Tempo() const override { return estimator_.tempo(); }

private:
    MidiClockTempoEstimator estimator_;
};

} // namespace

std::unique_ptr<ClockTempoSource> MakeClockTempoSource() {
    return std::make_unique<EstimatorSource>();
}

} // namespace vesk::bramel
