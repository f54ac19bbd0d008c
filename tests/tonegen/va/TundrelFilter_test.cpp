// The voice filter's vector forms (both channels of one voice side by side; four voices a lane each) give,
// bit for bit, what the filter's plain per-channel formula gives, including frames whose values leave the
// clamp's range or turn into NaN or infinity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tonegen/va/TundrelFilter.h"
#include "tonegen/va/TundrelRampRows.h"

using namespace vesk::bramel::plugin::va;

namespace {

constexpr int kStride = 64;
constexpr float kClamp = tg::kFilterClamp;

float clampPlain(float v) {
    return std::min(std::max(v, -kClamp), kClamp);
}

// One frame of one channel, the formula written out.
float plainFrame(TundrelFilterChannel& s, int type, float in, float phi, float delta, float gin) {
    const float f = std::min(2.6664f * phi, 1.0f);
    const float g = (1.0f - f) + phi * std::max(0.5f - phi, 0.0f);
    s.hp = clampPlain(gin * in - s.lp - 2.0f * delta * s.bp);
    s.bp = clampPlain(s.bp + 2.0f * phi * s.hp);
    s.lp = clampPlain(s.lp + 2.0f * phi * s.bp);
    s.p1 = clampPlain(f * s.lp + g * s.p1);
    s.p2 = clampPlain(f * s.p1 + g * s.p2);
    // High-pass, band-pass, low-pass, the 24 dB low-pass; any other type is silent.
    const float outputs[] = {s.hp, s.bp, s.lp, s.p2};
    return type >= 0 && type < 4 ? outputs[type] : 0.0f;
}

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Both channels' filter values, bit for bit.
void expectSameState(const std::array<TundrelFilterChannel, 2>& got,
                     const std::array<TundrelFilterChannel, 2>& want, const std::string& context) {
    for (int ch = 0; ch < 2; ++ch) {
        const TundrelFilterChannel& a = got[ch];
        const TundrelFilterChannel& b = want[ch];
        for (auto [x, y] : {std::pair{a.hp, b.hp}, {a.bp, b.bp}, {a.lp, b.lp}, {a.p1, b.p1}, {a.p2, b.p2}})
            EXPECT_EQ(bits(x), bits(y)) << context << " state, channel " << ch;
    }
}

// Rows as the tone generator lays them out: left, right, cutoff, damping, input gain, amplifier.
struct Rows {
    std::vector<float> data = std::vector<float>(6 * kStride, 0.0f);
    float& at(int row, int i) { return data[static_cast<std::size_t>(row * kStride + i)]; }
};

// Inputs from quiet to far beyond the clamp, coefficients across and past their range, and a few
// non-finite values, so frames run both the unclamped and the clamped way.
Rows hostileRows(std::uint32_t seed, bool nonFinite) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Rows r;
    for (int i = 0; i < kStride; ++i) {
        const float scale = i < 16 ? 1.0f : i < 40 ? 40.0f : 4000.0f;
        r.at(0, i) = (unit(rng) * 2.0f - 1.0f) * scale;
        r.at(1, i) = (unit(rng) * 2.0f - 1.0f) * scale;
        r.at(2, i) = unit(rng) * 1.2f;         // cutoff, past the stable range at the top
        r.at(3, i) = unit(rng) * 1.1f - 0.05f; // damping, a little negative at times
        r.at(4, i) = unit(rng);
        r.at(5, i) = unit(rng);
    }
    if (nonFinite) {
        r.at(0, 45) = std::numeric_limits<float>::quiet_NaN();
        r.at(1, 50) = std::numeric_limits<float>::infinity();
        r.at(2, 55) = std::numeric_limits<float>::quiet_NaN();
    }
    return r;
}

TEST(TundrelFilter, OneVoiceEqualsThePlainFormulaForEveryType) {
    for (const bool nonFinite : {false, true}) {
        for (int type = 0; type < 5; ++type) {
            Rows rows = hostileRows(17u + static_cast<std::uint32_t>(type), nonFinite);
            Rows expected = rows;
            std::array<TundrelFilterChannel, 2> state{};
            state[0] = {0.5f, -0.25f, 3.0f, 15.0f, -16.0f};
            state[1] = {-1.0f, 2.0f, -3.0f, 0.0f, 16.0f};
            std::array<TundrelFilterChannel, 2> plain = state;
            // In two calls, as a voice is filtered up to a frame and later on to the span's end.
            filter::Voice(state, type, rows.data.data(), kStride, 0, 23);
            filter::Voice(state, type, rows.data.data(), kStride, 23, kStride);
            for (int i = 0; i < kStride; ++i) {
                for (int ch = 0; ch < 2; ++ch) {
                    const float out = plainFrame(plain[ch], type, expected.at(ch, i), expected.at(2, i),
                                                 expected.at(3, i), expected.at(4, i));
                    expected.at(ch, i) = out * expected.at(5, i);
                }
            }
            for (int i = 0; i < kStride; ++i) {
                for (int ch = 0; ch < 2; ++ch) {
                    ASSERT_EQ(bits(rows.at(ch, i)), bits(expected.at(ch, i)))
                        << "type " << type << " frame " << i << " channel " << ch
                        << (nonFinite ? " (non-finite)" : "");
                }
            }
            expectSameState(state, plain, "type " + std::to_string(type));
        }
    }
}

TundrelRamp rampFrom(float from, float to, int samples) {
    TundrelRamp r;
    r.Jump(from);
    r.Linear(to, samples);
    return r;
}

// The filter run where the voice is rendered, its ramps ticking beside it, gives what ticking the ramps
// into the rows and filtering the rows gives: the outputs, the filter's state and the ramps' state, with
// ramps that end inside the span (one past the stable cutoff), one that holds -0 without ticking, and
// inputs that clamp or are not finite.
TEST(TundrelFilter, FilteringWhileTickingEqualsTickingThenFiltering) {
    const std::array<std::array<TundrelRamp, 4>, 3> rampSets = {{
        {rampFrom(0.05f, 1.1f, 40), rampFrom(0.9f, 0.1f, 66), rampFrom(0.3f, 1.0f, 7),
         rampFrom(1.0f, 0.0f, 63)},
        {TundrelRamp{0.2f, 0.2f, 0.0f, 0}, rampFrom(0.5f, 0.5f, 66), TundrelRamp{0.8f, 0.8f, 0.0f, 0},
         TundrelRamp{-0.0f, -0.0f, 0.0f, 0}},
        {rampFrom(0.6f, 0.01f, 1), rampFrom(-0.05f, 1.05f, 4), rampFrom(0.0f, 1.0f, 5),
         rampFrom(0.25f, 0.75f, 200)},
    }};
    for (const bool nonFinite : {false, true}) {
        for (int type = 0; type < 5; ++type) {
            for (std::size_t set = 0; set < rampSets.size(); ++set) {
                const Rows input = hostileRows(31u + static_cast<std::uint32_t>(type), nonFinite);
                Rows expected = input, fused = input;
                std::array<TundrelRamp, 4> rampsA = rampSets[set], rampsB = rampSets[set];
                std::array<TundrelFilterChannel, 2> stateA{}, stateB{};
                stateA[0] = stateB[0] = {0.5f, -0.25f, 3.0f, 15.0f, -16.0f};
                TickRampRows<kStride>(
                    {&rampsA[0], &rampsA[1], &rampsA[2], &rampsA[3]},
                    {&expected.at(2, 0), &expected.at(3, 0), &expected.at(4, 0), &expected.at(5, 0)},
                    kStride);
                filter::Voice(stateA, type, expected.data.data(), kStride, 0, kStride);
                filter::VoiceTicking(stateB, type, {&rampsB[0], &rampsB[1], &rampsB[2], &rampsB[3]},
                                     &fused.at(0, 0), &fused.at(1, 0), kStride);
                for (int i = 0; i < kStride; ++i) {
                    for (int ch = 0; ch < 2; ++ch) {
                        ASSERT_EQ(bits(fused.at(ch, i)), bits(expected.at(ch, i)))
                            << "type " << type << " ramps " << set << " frame " << i << " channel " << ch
                            << (nonFinite ? " (non-finite)" : "");
                    }
                }
                expectSameState(stateB, stateA,
                                "type " + std::to_string(type) + " ramps " + std::to_string(set));
                for (int k = 0; k < 4; ++k) {
                    EXPECT_EQ(bits(rampsA[k].value), bits(rampsB[k].value))
                        << "ramp " << k << " of set " << set;
                    EXPECT_EQ(rampsA[k].remaining, rampsB[k].remaining) << "ramp " << k << " of set " << set;
                }
            }
        }
    }
}

// Four lanes, each with its own coefficients and state, as the four-voice path runs them: a lane that
// clamps or turns to NaN leaves the others' values as the plain formula gives them.
TEST(TundrelFilter, FourLanesEachEqualThePlainFormula) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    filter::Lanes lanes{_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(),
                        _mm_setzero_ps()};
    std::array<TundrelFilterChannel, 4> plain{};
    for (int i = 0; i < 300; ++i) {
        alignas(16) float in[4], gin[4], twoDelta[4], twoPhi[4], f[4], g[4];
        std::array<float, 4> phi{}, delta{};
        for (int k = 0; k < 4; ++k) {
            // Lane 0 stays tame; lane 1 is driven far past the clamp; lane 2 meets a NaN once; lane 3
            // runs at an unstable cutoff.
            const float scale = k == 1 ? 500.0f : 1.0f;
            in[k] = (unit(rng) * 2.0f - 1.0f) * scale;
            if (k == 2 && i == 150)
                in[k] = std::numeric_limits<float>::quiet_NaN();
            phi[k] = k == 3 ? 0.9f + 0.2f * unit(rng) : 0.4f * unit(rng);
            delta[k] = unit(rng);
            gin[k] = unit(rng);
            twoDelta[k] = 2.0f * delta[k];
            twoPhi[k] = 2.0f * phi[k];
            f[k] = std::min(2.6664f * phi[k], 1.0f);
            g[k] = (1.0f - f[k]) + phi[k] * std::max(0.5f - phi[k], 0.0f);
        }
        filter::Step(lanes, _mm_load_ps(in), _mm_load_ps(gin), _mm_load_ps(twoDelta), _mm_load_ps(twoPhi),
                     _mm_load_ps(f), _mm_load_ps(g));
        alignas(16) float lp[4], p2[4];
        _mm_store_ps(lp, lanes.lp);
        _mm_store_ps(p2, lanes.p2);
        for (int k = 0; k < 4; ++k) {
            plainFrame(plain[k], 2, in[k], phi[k], delta[k], gin[k]);
            ASSERT_EQ(bits(lp[k]), bits(plain[k].lp)) << "lane " << k << " frame " << i;
            ASSERT_EQ(bits(p2[k]), bits(plain[k].p2)) << "lane " << k << " frame " << i;
        }
    }
}

} // namespace
