/*
 * Formats in integers after one rounding: the value becomes a whole number of 1/stepDenominator
 * units, which is split into an integer part and decimal digits. The step denominator alone
 * decides how many decimals appear.
 */
#include "core/param/FloatParameterFormatter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/param/CParameter.h"
#include "core/param/ParamConstants.h"

namespace vesk {

namespace {

struct DecimalLayout {
    int decimals;        // 0: no text at all
    std::int64_t factor; // multiplies the remainder of n / d into the decimals
};

// One, two or three decimals, whichever is the first power of ten that d divides.
DecimalLayout LayoutFor(std::int64_t d) {
    if (d == 0) {
        return {0, 0};
    }
    std::int64_t power = 10;
    for (int decimals = 1; decimals <= 3; ++decimals, power *= 10) {
        // True when d divides the power exactly. For d = 4, 10 fails and 100 succeeds, giving two
        // decimals and factor 25; d = 3 never succeeds and yields no text.
        if ((power / d) * d == power) {
            return {decimals, power / d};
        }
    }
    return {0, 0};
}

} // namespace

FloatParameterFormatter::FloatParameterFormatter(std::int32_t minimumNumerator_,
                                                 std::int32_t minimumDenominator_,
                                                 std::int32_t maximumNumerator_,
                                                 std::int32_t maximumDenominator_,
                                                 std::int32_t stepNumerator_, std::int32_t stepDenominator_)
    : minimumNumerator(minimumNumerator_), minimumDenominator(minimumDenominator_),
      maximumNumerator(maximumNumerator_), maximumDenominator(maximumDenominator_),
      stepNumerator(stepNumerator_), stepDenominator(stepDenominator_) {}

std::string FloatParameterFormatter::FormatValue(float value) const {
    const std::int64_t d = stepDenominator;
    const DecimalLayout layout = LayoutFor(d);
    // Also keeps a zero denominator away from the division below.
    if (layout.decimals == 0) {
        return {};
    }

    const float low = static_cast<float>(minimumNumerator) / static_cast<float>(minimumDenominator);
    const float high = static_cast<float>(maximumNumerator) / static_cast<float>(maximumDenominator);
    const float v = std::fma(value, high - low, low);
    // Nearest integer, halves away from zero; out-of-range and NaN products saturate like a truncation.
    const std::int64_t n = CParameter::Truncate(std::round(v * static_cast<float>(stepDenominator)));

    // Division truncates toward zero, so the remainder keeps the sign of n. In the range -1..1
    // with denominator 4, a value of 0.2 gives -0.6, n = -2, whole 0 and fraction -50.
    const std::int64_t whole = n / d;
    const std::int64_t fraction = (n - whole * d) * layout.factor;

    static const char* const kNegative[] = {"-%lld.%01lld", "-%lld.%02lld", "-%lld.%03lld"};
    static const char* const kSigned[] = {"+%lld.%01lld", "+%lld.%02lld", "+%lld.%03lld"};
    static const char* const kPlain[] = {"%lld.%01lld", "%lld.%02lld", "%lld.%03lld"};
    static const char* const kZero[] = {"0.0", "0.00", "0.000"};
    const int form = layout.decimals - 1;

    // With a positive denominator the longest text is 14 characters, -268435456.000 at denominator
    // 8.
    char text[param::kFormatBufferSize];
    // The fraction must be tested too: in -0.50 the whole part is 0 and carries no sign.
    if (whole < 0 || fraction < 0) {
        std::snprintf(text, sizeof text, kNegative[form], static_cast<long long>(std::llabs(whole)),
                      static_cast<long long>(std::llabs(fraction)));
    } else if (whole == 0 && fraction == 0) {
        return kZero[form];
    } else {
        // Ranges starting below zero mark positive values with a plus; zero has already returned
        // unsigned.
        const char* format = minimumNumerator < 0 ? kSigned[form] : kPlain[form];
        std::snprintf(text, sizeof text, format, static_cast<long long>(whole),
                      static_cast<long long>(fraction));
    }
    return text;
}

} // namespace vesk
