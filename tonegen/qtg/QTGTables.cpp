/*
 * Computes the lookup tables from closed formulas and from short lists of anchor points that
 * fillMonotone joins with smooth curves. The private constructor does all the filling, and Get
 * hands out one shared const object, so a voice pays for a table read and not for pow or exp. The
 * cutoff table is made in two parts, a geometric run and a fitted upper end, which have to meet at
 * index 72.
 */
#include "tonegen/qtg/QTGTables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vesk::bramel::plugin::QTG {
namespace {

struct Anchor {
    int index;
    double value;
};

// Monotone cubic (Fritsch-Carlson) through the anchors, evaluated at every index of the output.
template <std::size_t N, std::size_t M>
void fillMonotone(std::array<float, N>& out, const Anchor (&a)[M], bool logDomain) {
    double x[M], y[M], slope[M - 1], tangent[M];
    for (std::size_t k = 0; k < M; ++k) {
        x[k] = a[k].index;
        y[k] = logDomain ? std::log(a[k].value) : a[k].value;
    }
    for (std::size_t k = 0; k + 1 < M; ++k) {
        slope[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
    }
    tangent[0] = slope[0];
    tangent[M - 1] = slope[M - 2];
    for (std::size_t k = 1; k + 1 < M; ++k) {
        // At a peak, a dip or a flat stretch the neighbouring slopes have a product of zero or
        // less; a zero tangent there keeps the curve from overshooting the anchor.
        tangent[k] = slope[k - 1] * slope[k] <= 0 ? 0.0 : (slope[k - 1] + slope[k]) / 2;
    }
    for (std::size_t k = 0; k + 1 < M; ++k) {
        if (slope[k] == 0) {
            tangent[k] = tangent[k + 1] = 0;
            continue;
        }
        const double al = tangent[k] / slope[k], be = tangent[k + 1] / slope[k];
        const double s = al * al + be * be;
        // Tangents too steep for the segment are scaled back to a circle of radius 3. With al = be
        // = 3, s is 18 and t is 0.707, so both ratios become about 2.12 and the segment stays
        // monotone.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            tangent[k] = t * al * slope[k];
            tangent[k + 1] = t * be * slope[k];
        }
    }
    std::size_t seg = 0;
    for (int i = a[0].index; i <= a[M - 1].index; ++i) {
        // The strict comparison puts an anchor's own index at the end of its segment, t = 1, which
        // gives back the anchor's value. seg stops at M - 2, the last segment.
        while (seg + 2 < M && i > x[seg + 1]) {
            ++seg;
        }
        const double h = x[seg + 1] - x[seg];
        const double t = (i - x[seg]) / h;
        const double t2 = t * t, t3 = t2 * t;
        const double v = (2 * t3 - 3 * t2 + 1) * y[seg] + (t3 - 2 * t2 + t) * h * tangent[seg] +
                         (-2 * t3 + 3 * t2) * y[seg + 1] + (t3 - t2) * h * tangent[seg + 1];
        out[static_cast<std::size_t>(i)] = static_cast<float>(logDomain ? std::exp(v) : v);
    }
}

} // namespace

QTGTables::QTGTables() {
    for (int s = kPitchTableLow; s <= kPitchTableHigh; ++s) {
        pcmPitchTable_[static_cast<std::size_t>(s - kPitchTableLow)] =
            static_cast<std::int32_t>(std::floor(8192.0 * std::exp2(s / 12.0)));
    }
    for (int k = 0; k < kCentTableSize; ++k) {
        // One whole semitone, k + kCentTableLow = 256, gives 32768 * 0.05946 = 1948 after
        // truncation; Increment adds that fraction of the pitch entry with a shift by 15.
        const float v = 32768.0f * (std::exp2(static_cast<float>(k + kCentTableLow) / 3072.0f) - 1.0f);
        pcmCentTable_[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(v);
    }

    // Cutoff: semitone steps from the lowest coefficient up to index 72, then flattening toward 1.
    static const Anchor fc[] = {{0, 0.0011671730}, {72, 0.0746299},  {84, 0.1488450}, {96, 0.2943850},
                                {108, 0.5627666},  {120, 0.8752185}, {127, 0.9863886}};
    const double lowRatio = std::pow(fc[1].value / fc[0].value, 1.0 / 72.0);
    for (int i = 0; i <= 72; ++i) {
        vcfFcTable_[static_cast<std::size_t>(i)] = static_cast<float>(fc[0].value * std::pow(lowRatio, i));
    }
    // The extra anchor at 60 lies on the geometric run, so the tangent at 72 takes in the slope
    // below it and the two parts join without a sharp bend. Entries up to 72 of this array are not
    // copied.
    std::array<float, kFilterTableSize + 1> upper{};
    static const Anchor fcUpper[] = {
        {60, 0.0011671730 * std::pow(lowRatio, 60)}, fc[1], fc[2], fc[3], fc[4], fc[5], fc[6]};
    fillMonotone(upper, fcUpper, true);
    for (int i = 73; i < kFilterTableSize; ++i) {
        vcfFcTable_[static_cast<std::size_t>(i)] = upper[static_cast<std::size_t>(i)];
    }
    // CutoffCoefficient reads this entry at index 127, where its weight is zero.
    vcfFcTable_[kFilterTableSize] = 0.0f;

    static const Anchor res[] = {{0, 0.0}, {32, 0.41645}, {64, 0.72142}, {96, 0.91490}, {127, 0.99603}};
    fillMonotone(vcfResonanceTable_, res, false);
    static const Anchor trim[] = {{0, 1.0}, {32, 0.85397}, {64, 0.70795}, {96, 0.56192}, {127, 0.24998}};
    fillMonotone(vcfTrimTable_, trim, false);

    constexpr double floorAmp = 240.0 / 65536.0;
    for (int i = 0; i < kVelocityAmpTableSize; ++i) {
        const double x = i / 255.0;
        // The cube runs from floorAmp at i = 0, so the softest entry is not silent, up to 1 at i =
        // 255.
        const double a = floorAmp + (1.0 - floorAmp) * x * x * x;
        veloToAmpTbl_[static_cast<std::size_t>(i)] = static_cast<float>(std::round(a * 65536.0) / 65536.0);
    }

    // Both scales are rows 2 and 3 of m_aiTuningScaleInitMicroTunes divided by 99, as in -30 / 99
    // = -0.3030303. A change to one place has to be made in the other for them to agree.
    pureMajor_ = {0.0f,         -0.3030303f, 0.04040404f,  0.15151516f,  -0.14141414f, -0.02020202f,
                  -0.32323232f, 0.02020202f, -0.28282827f, -0.16161616f, 0.17171717f,  -0.12121212f};
    pureMinor_ = {0.0f,       0.33333334f, 0.04040404f, 0.16161616f,  -0.14141414f, -0.02020202f,
                  0.3131313f, 0.02020202f, 0.14141414f, -0.16161616f, 0.18181819f,  -0.12121212f};
}

const QTGTables& QTGTables::Get() {
    // Initialisation of a local static is thread-safe, so concurrent first calls still build the
    // tables once.
    static const QTGTables tables;
    return tables;
}

} // namespace vesk::bramel::plugin::QTG
