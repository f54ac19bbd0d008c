/*
 * A two-channel resonant filter that reworks its buffers in place, one sample at a time.
 * SetParameter turns the edit values into table coefficients and stages them; Process takes the
 * staged set at a segment start, converts it with TargetsFor into a damping and a gain, and ramps
 * both across the segment. Each channel carries its own band and low integrator between samples
 * and blocks, while the ramps are shared by both channels. Resets clear the integrators but leave
 * the ramps running.
 */
#include "effects/units/OrvaneFxOrbiskFilter.h"

#include "effects/framework/DueMessageReader.h"
#include "effects/framework/EffectConstants.h"
#include "effects/units/ModulationFxConstants.h"

#include <algorithm>

namespace vesk::bramel::effect {

namespace {

constexpr float kTableScale = 4.656612873077392578125e-10f; // 2^-31
// Turns the distance between two segment targets into a per-sample increment; with 64 samples a
// change of 0.64 gives a step of 0.01.
constexpr float kSegmentStep = 1.0f / static_cast<float>(modfx::kHandOverInterval);

} // namespace

// From index 0 to about 60 one semitone per step (0.0010723 at 0); slower above (0.9612245 at 127).
const std::array<std::int32_t, OrvaneFxOrbiskFilter::kTableSize> OrvaneFxOrbiskFilter::sm_cutoffTable = {
    2302834,    2439768,    2584844,    2738547,    2901389,    3073914,    3256699,    3450353,
    3655520,    3872890,    4103182,    4347170,    4605666,    4879533,    5169685,    5477090,
    5802774,    6147824,    6513392,    6900697,    7311031,    7745767,    8206352,    8694324,
    9211313,    9759042,    10339341,   10954145,   11605507,   12295599,   13026724,   13801323,
    14621980,   15491434,   16412585,   17388508,   18422457,   19517885,   20678444,   21908007,
    23210676,   24590797,   26052971,   27602080,   29243287,   30982066,   32824216,   34775881,
    36843567,   39034165,   41354979,   43813744,   46418652,   49178382,   52102125,   55199618,
    58481172,   61957709,   65640796,   69542679,   73676330,   78055485,   82694683,   87609322,
    92815701,   98331074,   104173699,  110362905,  116919141,  123864041,  131220493,  139012702,
    147266260,  156008225,  165267186,  175073353,  185458630,  196456695,  208103090,  220435296,
    233492828,  247317304,  261952537,  277444601,  293841915,  311195293,  329558005,  348985814,
    369536998,  391272347,  414255138,  438551068,  464228150,  491356550,  520008366,  550257325,
    582178390,  615847241,  651339640,  688730613,  728093451,  769498475,  813011522,  858692117,
    906591255,  956748742,  1009190009, 1063922309, 1120930223, 1180170329, 1241564947, 1304994813,
    1370290535, 1420351358, 1471211582, 1522723047, 1574708650, 1626958675, 1679226787, 1731225708,
    1782622562, 1833033909, 1882020526, 1929081974, 1973651028, 2015088122, 2052675935, 2064213991};

// From 0 at index 0 to 0.9960320 at index 127, slightly concave.
const std::array<std::int32_t, OrvaneFxOrbiskFilter::kTableSize> OrvaneFxOrbiskFilter::sm_resonanceTable = {
    0,          31571433,   62909070,   94012909,   124882952,  155519198,  185921646,  216090298,
    246025153,  275726211,  305193471,  334426935,  363426602,  392192472,  420724545,  449022820,
    477087299,  504917981,  532514866,  559877954,  587007245,  613902739,  640564436,  666992336,
    693186439,  719146745,  744873254,  770365966,  795624881,  820649999,  845441320,  869998844,
    894322572,  918412502,  942268635,  965890971,  989279510,  1012434253, 1035355198, 1058042346,
    1080495698, 1102715252, 1124701009, 1146452970, 1167971133, 1189255499, 1210306069, 1231122841,
    1251705817, 1272054995, 1292170377, 1312051961, 1331699749, 1351113739, 1370293933, 1389240329,
    1407952929, 1426431732, 1444676737, 1462687946, 1480465358, 1498008972, 1515318790, 1532394811,
    1549237034, 1565845461, 1582220091, 1598360924, 1614267960, 1629941198, 1645380640, 1660586285,
    1675558133, 1690296184, 1704800438, 1719070895, 1733107555, 1746910418, 1760479484, 1773814753,
    1786916225, 1799783900, 1812417778, 1824817859, 1836984143, 1848916630, 1860615321, 1872080214,
    1883311310, 1894308609, 1905072111, 1915601817, 1925897725, 1935959836, 1945788150, 1955382668,
    1964743388, 1973870311, 1982763438, 1991422767, 1999848300, 2008040035, 2015997973, 2023722115,
    2031212459, 2038469007, 2045491757, 2052280711, 2058835867, 2065157227, 2071244790, 2077098555,
    2082718524, 2088104695, 2093257070, 2098175648, 2102860428, 2107311412, 2111528599, 2115511989,
    2119261581, 2122777377, 2126059376, 2129107578, 2131921983, 2134502591, 2136849401, 2138962415};

// An out-of-range mode is pulled to the nearest valid one, so 7 becomes 2 (band-pass). The two
// SetParameter calls stage a complete coefficient set before the first block asks for one.
OrvaneFxOrbiskFilter::OrvaneFxOrbiskFilter(int mode)
    : mode_(static_cast<EFilterMode>(std::clamp(mode, 0, 2))) {
    SetParameter(kCutoff, 0);
    SetParameter(kResonance, 0);
    ClearStates_();
}

// The mask keeps any integer inside the table; index 127 gives 2064213991 / 2^31, about 0.9612.
float OrvaneFxOrbiskFilter::CutoffCoefficient(int index) {
    return static_cast<float>(sm_cutoffTable[static_cast<std::size_t>(index & 127)]) * kTableScale;
}

float OrvaneFxOrbiskFilter::ResonanceAmount(int index) {
    return static_cast<float>(sm_resonanceTable[static_cast<std::size_t>(index & 127)]) * kTableScale;
}

// Resonance lowers the damping and raises the gain together. Above the knee its effect shrinks
// with the square of the excess: cutoff 0.9612 lies 0.3244 over it, so resonance 0.9960 is cut to
// e = 0.8388, giving damping 0.1674 and gain 1.7675. With resonance 0 the results are simply 2 -
// cutoff and cutoff. Because the resonance table ends below 1, 1 - e stays above 0 for table
// values and the damping never vanishes.
OrvaneFxOrbiskFilter::Targets OrvaneFxOrbiskFilter::TargetsFor(float cutoff, float resonance) {
    const float above = std::max(cutoff - kResonanceKnee, 0.0f);
    const float e = resonance * (1.0f - 1.5f * above * above);
    return {(2.0f - cutoff) * (1.0f - e), cutoff * (1.0f + e)};
}

int OrvaneFxOrbiskFilter::SetParameter(int index, int value) {
    // Values wrap instead of saturating: 128 is stored as 0 and -1 as 127.
    const int v = value & 127;
    if (index == kCutoff) {
        cutoffIndex_.store(v, std::memory_order_relaxed);
    } else if (index == kResonance) {
        resonanceIndex_.store(v, std::memory_order_relaxed);
    } else {
        return 0;
    }
    // Both indexes are read back whichever one changed, so the staged set is always complete. It
    // is computed before Stage, which leaves only a copy to do under the lock.
    const Staged next{CutoffCoefficient(cutoffIndex_.load(std::memory_order_relaxed)),
                      ResonanceAmount(resonanceIndex_.load(std::memory_order_relaxed)), 1.0f};
    handOver_.Stage([&] { staged_ = next; });
    return v;
}

void OrvaneFxOrbiskFilter::ClearStates_() {
    band_ = {};
    low_ = {};
}

// The gain and damping ramps are not cleared, so the next segment starts from the last targets
// rather than from zero.
void OrvaneFxOrbiskFilter::Reset() {
    handOver_.MarkPending();
    ClearStates_();
}

void OrvaneFxOrbiskFilter::HandleEvent(int code) {
    if (code == kEventReset) {
        ClearStates_();
    }
}

void OrvaneFxOrbiskFilter::Process(float** channels, unsigned frames) {
    DueMessageReader due(midiMessages_);
    for (unsigned i = 0; i < frames; ++i) {
        // Handled before the sample is computed, so a reset takes effect on exactly the frame it
        // is due.
        if (due.TakeDue(i)) {
            HandleEvent(kEventReset);
        }
        // Segments are counted from the start of the block, so every call that has frames opens
        // one at frame 0.
        if (i % modfx::kHandOverInterval == 0) {
            handOver_.TakeIfPending([&] { active_ = staged_; });
            const Targets t = TargetsFor(active_.cutoff, active_.resonance);
            // The new segment starts from the old target itself, not from the summed steps, so
            // rounding in the additions cannot build up from one segment to the next. A ramp from
            // 0.20 to 0.84 moves by 0.01 per sample.
            damping_.current = damping_.target;
            damping_.step = (t.damping - damping_.target) * kSegmentStep;
            damping_.target = t.damping;
            gain_.current = gain_.target;
            gain_.step = (t.gain - gain_.target) * kSegmentStep;
            gain_.target = t.gain;
        }
        const float f = gain_.current;
        const float d = damping_.current;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float x = channels[ch][i];
            // The order matters: high uses the states of the previous sample, band adds the fresh
            // high, and low adds the fresh band. Computing low from the old band would change the
            // filter's response. Clamping each stage keeps the stored states within kLimit even at
            // strong resonance.
            const float high =
                std::clamp(active_.inputGain * x - (d * band_[ch] + low_[ch]), -kLimit, kLimit);
            const float band = std::clamp(f * high + band_[ch], -kLimit, kLimit);
            const float low = std::clamp(f * band + low_[ch], -kLimit, kLimit);
            band_[ch] = band;
            low_[ch] = low;
            const float out = mode_ == kLowPass ? low : (mode_ == kHighPass ? high : band);
            channels[ch][i] = std::clamp(out, -kLimit, kLimit);
        }
        gain_.current += gain_.step;
        damping_.current += damping_.step;
    }
    // Once per block is enough to keep decaying integrators from lingering at tiny values when the
    // input falls silent.
    for (std::size_t ch = 0; ch < 2; ++ch) {
        modfx::FlushTiny(band_[ch]);
        modfx::FlushTiny(low_[ch]);
    }
}

} // namespace vesk::bramel::effect
