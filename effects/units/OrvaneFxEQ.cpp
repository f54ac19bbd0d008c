/*
 * Runs a stereo signal through two first-order shelves in series, the high shelf first and the low
 * shelf on its output. An edit value selects a row of fixed-point coefficients in a table built
 * once; SetParameter converts one row of each table to float and stages the six numbers together.
 * Process takes a staged set into pending_ at fixed points of the block and moves current_ toward
 * it, so the coefficients glide unless the immediate flag is set. SetParameter writes staging_
 * under handOver_ and leaves pending_, current_ and the filter histories alone.
 */
#include "effects/units/OrvaneFxEQ.h"

#include <algorithm>
#include <cmath>

#include "effects/framework/DueMessageReader.h"
#include "effects/units/FirstOrderShelf.h"
#include "effects/units/InstrumentFxConstants.h"

namespace vesk::bramel::effect {

namespace {
constexpr double kLowShelfHz = 80.0;
constexpr double kHighShelfHz = 12000.0;
constexpr double kFixedPointScale = 32768.0;
// Dividing by 2 makes room in 16 bits for coefficients below 2 in magnitude; the high table
// divides by 4 for coefficients below 4. Process multiplies each stage's sum by the same factor,
// so a scale and its multiplier there must change together.
constexpr double kLowTableScale = 2.0;
constexpr double kHighTableScale = 4.0;
// Slight damping factors of the recursive terms.
constexpr float kDampA = 0.9998169f;
constexpr float kDampB = 0.9998779f;

// The value must be smaller in magnitude than the scale, or the product leaves the 16-bit range.
// With scale 2, 1.5 gives 1.5 / 2 * 32768 = 24576, which FromFixed reads back as 0.75. Truncation
// toward zero never enlarges a coefficient.
std::int16_t Quantise(double value, double scale) {
    return static_cast<std::int16_t>(std::trunc(value / scale * kFixedPointScale));
}

OrvaneFxEQ::Table BuildLowTable() {
    OrvaneFxEQ::Table table{};
    for (int i = 0; i < OrvaneFxEQ::kTableSize; ++i) {
        const auto s = FirstOrderShelf::Low(kLowShelfHz, OrvaneFxEQ::kLowGainDb[static_cast<std::size_t>(i)]);
        // b1 comes before b0 in a row; SetParameter copies the rows in this order and Process
        // relies on it for c0 to c5.
        table[static_cast<std::size_t>(i)] = {Quantise(s.b1, kLowTableScale), Quantise(s.b0, kLowTableScale),
                                              Quantise(s.a1, kLowTableScale)};
    }
    return table;
}

OrvaneFxEQ::Table BuildHighTable() {
    OrvaneFxEQ::Table table{};
    for (int i = 0; i < OrvaneFxEQ::kTableSize; ++i) {
        const auto s =
            FirstOrderShelf::High(kHighShelfHz, OrvaneFxEQ::kHighGainDb[static_cast<std::size_t>(i)]);
        table[static_cast<std::size_t>(i)] = {Quantise(s.b1, kHighTableScale),
                                              Quantise(s.b0, kHighTableScale),
                                              Quantise(s.a1, kHighTableScale)};
    }
    return table;
}

float FromFixed(std::int16_t v) {
    return static_cast<float>(v) / static_cast<float>(kFixedPointScale);
}
} // namespace

// Indexes 62 to 66 give 0 dB, a flat zone around the middle of the control. Gains are multiples of
// half a decibel, so neighbouring indexes often share one; index 100 gives +10 dB.
const std::array<float, OrvaneFxEQ::kTableSize> OrvaneFxEQ::kLowGainDb = {
    -18,    -17.5f, -17,    -17,    -16.5f, -16.5f, -16,    -16,   -15.5f, -15,    -15,    -14.5f, -14.5f,
    -14,    -14,    -13.5f, -13.5f, -13,    -12.5f, -12.5f, -12,   -12,    -11.5f, -11.5f, -11,    -11,
    -10.5f, -10,    -10,    -9.5f,  -9.5f,  -9,     -9,     -8.5f, -8.5f,  -8,     -7.5f,  -7.5f,  -7,
    -7,     -6.5f,  -6.5f,  -6,     -6,     -5.5f,  -5,     -5,    -4.5f,  -4.5f,  -4,     -4,     -3.5f,
    -3,     -2.5f,  -2.5f,  -2,     -2,     -1.5f,  -1.5f,  -1,    -1,     -0.5f,  0,      0,      0,
    0,      0,      0.5f,   1,      1.5f,   1.5f,   2,      2.5f,  2.5f,   3,      3,      3.5f,   3.5f,
    4,      4,      4.5f,   5,      5,      5.5f,   5.5f,   6,     6,      6.5f,   6.5f,   7,      7.5f,
    7.5f,   8,      8,      8.5f,   8.5f,   9,      9,      9.5f,  10,     10,     10.5f,  10.5f,  11,
    11,     11.5f,  11.5f,  12,     12.5f,  12.5f,  13,     13,    13.5f,  13.5f,  14,     14,     14.5f,
    15,     15,     15.5f,  15.5f,  16,     16,     16.5f,  16.5f, 17,     17.5f,  18};

// The flat zone is again 62 to 66, but the range ends at +17 dB, against +18 dB in the low table.
const std::array<float, OrvaneFxEQ::kTableSize> OrvaneFxEQ::kHighGainDb = {
    -18,    -18,    -17.5f, -17.5f, -17,    -17,   -16.5f, -16.5f, -16,    -15.5f, -15.5f, -15,    -15,
    -14.5f, -14.5f, -14,    -14,    -13.5f, -13,   -13,    -12.5f, -12.5f, -12,    -12,    -11.5f, -11.5f,
    -11,    -10.5f, -10.5f, -10,    -10,    -9.5f, -9.5f,  -9,     -9,     -8.5f,  -8,     -8,     -7.5f,
    -7.5f,  -7,     -7,     -6.5f,  -6.5f,  -6,    -5.5f,  -5.5f,  -5,     -5,     -4.5f,  -4.5f,  -4,
    -4,     -3.5f,  -3,     -2.5f,  -2.5f,  -2,    -1.5f,  -1.5f,  -1,     -0.5f,  0,      0,      0,
    0,      0,      0.5f,   0.5f,   1,      1,     1.5f,   1.5f,   2,      2,      2.5f,   2.5f,   3,
    3.5f,   3.5f,   4,      4.5f,   4.5f,   5,     5,      5.5f,   5.5f,   6,      6,      6.5f,   7,
    7,      7.5f,   7.5f,   8,      8,      8.5f,  8.5f,   9,      9.5f,   9.5f,   10,     10,     10.5f,
    10.5f,  11,     11,     11.5f,  12,     12,    12.5f,  12.5f,  13,     13,     13.5f,  13.5f,  14,
    14.5f,  14.5f,  15,     15,     15.5f,  15.5f, 16,     16,     16.5f,  17,     17};

const OrvaneFxEQ::Table& OrvaneFxEQ::LowTable() {
    // A function-local static is built once, on first use and with thread-safe initialisation. The
    // constructor's SetParameter calls are such a use, so later edits only read the table.
    static const Table table = BuildLowTable();
    return table;
}

const OrvaneFxEQ::Table& OrvaneFxEQ::HighTable() {
    static const Table table = BuildHighTable();
    return table;
}

OrvaneFxEQ::OrvaneFxEQ() {
    SetParameter(kLowGain, 0);
    SetParameter(kHighGain, 0);
}

OrvaneFxEQ::~OrvaneFxEQ() = default;

int OrvaneFxEQ::SetParameter(int index, int value) {
    if (index != kLowGain && index != kHighGain)
        return 0;
    // Masking wraps the value into the table's range: 130 becomes 2 and -1 becomes 127.
    const int stored = value & 127;
    values_[static_cast<std::size_t>(index - kLowGain)].store(stored, std::memory_order_relaxed);
    const TableEntry& low = LowTable()[static_cast<std::size_t>(values_[0].load(std::memory_order_relaxed))];
    const TableEntry& high =
        HighTable()[static_cast<std::size_t>(values_[1].load(std::memory_order_relaxed))];
    // Both shelves are staged even if one gain changed, so a hand-over replaces the whole set and
    // cannot pair a new row with half of an old one.
    handOver_.Stage([&] {
        staging_ = {FromFixed(low[0]),  FromFixed(low[1]),  FromFixed(low[2]),
                    FromFixed(high[0]), FromFixed(high[1]), FromFixed(high[2])};
    });
    return stored;
}

void OrvaneFxEQ::Process(float** channels, unsigned frames) {
    DueMessageReader messages(midiMessages_);
    float* left = channels[0];
    float* right = channels[1];
    const bool immediate = immediate_.load(std::memory_order_relaxed);
    for (unsigned i = 0; i < frames; ++i) {
        if (messages.TakeDue(i))
            HandleEvent(kEventReset);
        // The audio thread never waits for the editing thread: a copy it cannot make now is made at the
        // next hand-over point.
        if (i % kHandOverInterval == 0)
            handOver_.TakeIfPending([&] { pending_ = staging_; });
        if (immediate) {
            current_ = pending_;
        } else {
            for (std::size_t k = 0; k < kCoefficientCount; ++k)
                current_[k] += kSmoothingRate * (pending_[k] - current_[k]);
        }
        const float c0 = current_[0], c1 = current_[1], c2 = current_[2];
        const float c3 = current_[3], c4 = current_[4], c5 = current_[5];
        float* io[2] = {left + i, right + i};
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ChannelState& s = state_[ch];
            const float x = *io[ch];
            s.w = c4 * x + c3 * s.w;
            // The factor 4 undoes the high table's scale. The clamped v is both this stage's
            // feedback and the low shelf's input, and s.v must keep the previous v until y has
            // been computed.
            const float v = std::clamp(4.0f * (s.w - kDampA * c5 * s.v), -kOutputLimit, kOutputLimit);
            const float y = std::clamp(2.0f * (c1 * v + kDampB * c0 * s.v - kDampA * c2 * s.y), -kOutputLimit,
                                       kOutputLimit);
            s.v = v;
            s.y = y;
            *io[ch] = y;
        }
    }
    // The glide approaches its target by ever smaller steps, so the last small difference is
    // removed here once per block.
    for (std::size_t k = 0; k < kCoefficientCount; ++k) {
        if (std::fabs(pending_[k] - current_[k]) < instrumentfx::kSettleEpsilon)
            current_[k] = pending_[k];
    }
    for (ChannelState& s : state_) {
        FlushTiny(s.w);
        FlushTiny(s.v);
        FlushTiny(s.y);
    }
}

void OrvaneFxEQ::Reset() {
    current_ = pending_;
}

void OrvaneFxEQ::UpdateTimeConstants(bool immediate) {
    immediate_.store(immediate, std::memory_order_relaxed);
}

void OrvaneFxEQ::HandleEvent(int code) {
    if (code == kEventReset)
        Reset();
}

} // namespace vesk::bramel::effect
