/*
 * Adds to each channel an inverted, interpolated tap of its own delay line and feeds part of that
 * tap back into the line. SetParameter turns the speed and depth indexes into one set of
 * increment, feedback and mix and stages it. Process copies that set into applied_, then glides
 * the two gains towards it while the increment acts at once. The channels share the phase and the
 * write position, but each has its own sweep and line.
 */
#include "effects/units/OrvaneFxChorusFlanger.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>
#include <cmath>

namespace vesk::bramel::effect {

namespace {

constexpr float kSweepKeep = 0.99609375f;
// The phase's largest magnitude gives 2^31 x 2^-39 = 1/256, the very share kSweepKeep gives up, so
// the sweep follows |phase| / 2^31 within 0..1.
constexpr float kSweepScale = 1.8189894035458565e-12f; // 2^-39
// The right sweep runs 0x0C710000 / 2^32 = 0.0486 of a cycle after the left.
constexpr std::int32_t kRightPhaseOffset = 0x0C710000;
constexpr float kDelayRange = 333.5f;
constexpr float kDelayBase = 3.0f;
constexpr float kTapSign = -0.9998169f;
constexpr std::size_t kLineMask = OrvaneFxChorusFlanger::kLineLength - 1;

} // namespace

const std::array<std::int32_t, OrvaneFxChorusFlanger::kTableSize> OrvaneFxChorusFlanger::sm_speedTable = {
    0,        1,        6,        13,       25,       68,       103,      151,      295,      396,
    522,      676,      1083,     1345,     1651,     2007,     2888,     3423,     4031,     4715,
    6342,     7298,     8358,     9530,     12237,    13789,    15484,    17331,    21516,    23872,
    26416,    29158,    35278,    38675,    42313,    46202,    50352,    59485,    64492,    69808,
    81419,    87740,    94423,    108924,   116772,   125035,   133730,   152473,   162550,   173119,
    184195,   207933,   220628,   233895,   262215,   277303,   293033,   309422,   344254,   362734,
    381947,   422654,   444186,   466531,   489708,   538642,   564441,   591156,   647418,   677010,
    707604,   771892,   805631,   840464,   913507,   951764,   1073768,  1116929,  1254244,  1302712,
    1456568,  1566451,  1682436,  1804747,  1933608,  2069249,  2211905,  2361812,  2519213,  2684354,
    2705732,  2769866,  2876757,  3026404,  3218808,  3453968,  3731884,  4052556,  4415985,  4822171,
    5271112,  5762810,  6297264,  6874475,  7494442,  8157165,  8862645,  9610881,  10401873, 11235622,
    12112127, 13031388, 13993406, 14998180, 16045710, 17135997, 18269040, 19444839, 20663395, 21924707,
    23228775, 24575600, 25965181, 27397518, 28872612, 30390462, 31951069, 33554432};

OrvaneFxChorusFlanger::OrvaneFxChorusFlanger() {
    SetParameter(kSpeed, 0);
    SetParameter(kDepth, 0);
}

float OrvaneFxChorusFlanger::FeedbackFor(int depth) {
    // Integer division truncates: depth 33 gives 341 (0.0104) and depth 127 gives 32440 (0.990).
    // Staying below 1 lets the recirculated echoes die away.
    const int f = depth <= 32 ? 0 : (depth - 32) * 32440 / 95;
    return static_cast<float>(f) / 32767.0f;
}

float OrvaneFxChorusFlanger::MixFor(int depth) {
    // Depth 31 gives 31744 (0.969); depth 32 would give 32768 and is capped to a mix of exactly 1.
    return static_cast<float>(std::min(1024 * depth, 32767)) / 32767.0f;
}

int OrvaneFxChorusFlanger::SetParameter(int index, int value) {
    // The mask keeps the value inside the 128-entry speed table: 128 becomes 0 and -1 becomes 127.
    const int v = value & 127;
    if (index == kSpeed) {
        speed_.store(v, std::memory_order_relaxed);
    } else if (index == kDepth) {
        depth_.store(v, std::memory_order_relaxed);
    } else {
        return 0;
    }
    const int depth = depth_.load(std::memory_order_relaxed);
    const Applied next{sm_speedTable[static_cast<std::size_t>(speed_.load(std::memory_order_relaxed))],
                       FeedbackFor(depth), MixFor(depth)};
    handOver_.Stage([&] { staged_ = next; });
    return v;
}

void OrvaneFxChorusFlanger::Reset() {
    for (auto& line : lines_) {
        line.fill(0.0f);
    }
    sweep_ = {};
    phase_ = 0;
    // The gains jump to the set already applied; one still staged is glided to later. write_ can
    // stay where it is because both lines now hold only zeros.
    feedback_ = applied_.feedback;
    mix_ = applied_.mix;
}

void OrvaneFxChorusFlanger::HandleEvent(int code) {
    if (code == kEventReset || code == kEventAlternateReset) {
        Reset();
    }
}

void OrvaneFxChorusFlanger::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    const float r = timeConstantFlag_ ? kImmediateRate : kSmoothingRate;
    for (unsigned i = 0; i < frames; ++i) {
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        // i restarts with each block, so a staged set is also looked for at every block's first
        // sample.
        if (i % modfx::kHandOverInterval == 0) {
            handOver_.TakeIfPending([&] { applied_ = staged_; });
        }
        feedback_ = applied_.feedback * r + feedback_ * (1.0f - r);
        mix_ = applied_.mix * r + mix_ * (1.0f - r);
        phase_ = modfx::WrapAdd(phase_, applied_.increment);
        const std::int32_t phases[2] = {phase_, modfx::WrapAdd(phase_, kRightPhaseOffset)};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            float& s = sweep_[ch];
            // The magnitude folds the wrapping signed phase into a triangle. The smoother also
            // narrows fast sweeps: at speed 127 a cycle lasts 2^32 / 2^25 = 128 samples, half the
            // smoother's time constant.
            s = std::clamp(s * kSweepKeep + std::fabs(static_cast<float>(phases[ch])) * kSweepScale, -kLimit,
                           kLimit);
            const float delay = s * kDelayRange + kDelayBase;
            const auto n = static_cast<std::size_t>(delay);
            const float fraction = delay - static_cast<float>(n);
            auto& line = lines_[ch];
            // The sweep never goes negative, so the delay is at least 3 and both reads meet
            // samples written earlier. The unsigned subtraction may wrap; the mask brings it back
            // into the line.
            const float a = line[(write_ - n) & kLineMask];
            const float b = line[(write_ - n - 1) & kLineMask];
            const float tap = (a + (b - a) * fraction) * kTapSign;
            const float x = channels[ch][i];
            float written = std::clamp(x + tap * feedback_, -kLimit, kLimit);
            modfx::FlushTiny(written);
            line[write_] = written;
            channels[ch][i] = std::clamp(x + tap * mix_, -kLimit, kLimit);
        }
        // Advances only after both channels have used the same position.
        write_ = (write_ + 1) & kLineMask;
    }
    modfx::Settle(feedback_, applied_.feedback);
    modfx::Settle(mix_, applied_.mix);
}

} // namespace vesk::bramel::effect
