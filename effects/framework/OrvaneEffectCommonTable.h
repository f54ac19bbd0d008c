// Value curves shared by the effect units: each maps an edit value 0..127 to a 15-bit number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk::bramel::effect {

namespace curve_detail {

inline constexpr int kSize = 128;
inline constexpr std::int32_t kFullScale = 32767;

constexpr std::int32_t Linear(int v) {
    return v >= 127 ? kFullScale : 258 * v;
}
constexpr std::int32_t Square(int v) {
    return kFullScale * v * v / (127 * 127);
}
constexpr std::int32_t InverseSquare(int v) {
    return kFullScale * v * (254 - v) / (127 * 127);
}

template <std::int32_t (*Curve)(int)> constexpr std::array<std::int32_t, kSize> Tabulate() {
    std::array<std::int32_t, kSize> table{};
    for (int v = 0; v < kSize; ++v) {
        table[static_cast<std::size_t>(v)] = Curve(v);
    }
    return table;
}

} // namespace curve_detail

class OrvaneEffectCommonTable {
public:
    static constexpr int kSize = curve_detail::kSize;
    static constexpr std::int32_t kFullScale = curve_detail::kFullScale;

    // Linear curve L(v) = 258 * v for v < 127, L(127) = 32767.
    static constexpr std::int32_t LinearCurve(int v) { return curve_detail::Linear(v); }
    // Square curve S(v) = floor(32767 * v^2 / 16129).
    static constexpr std::int32_t SquareCurve(int v) { return curve_detail::Square(v); }
    // Curve C(v) = floor(32767 * (1 - (1 - v/127)^2)) = floor(32767 * v * (254 - v) / 16129).
    static constexpr std::int32_t InverseSquareCurve(int v) { return curve_detail::InverseSquare(v); }

    // The shared linear curve, LinearCurve(v) for v = 0..127.
    static constexpr std::array<std::int32_t, kSize> CurveB = curve_detail::Tabulate<&curve_detail::Linear>();
    // The shared curve C, InverseSquareCurve(v) for v = 0..127.
    static constexpr std::array<std::int32_t, kSize> CurveC =
        curve_detail::Tabulate<&curve_detail::InverseSquare>();
};

static_assert(OrvaneEffectCommonTable::CurveB[126] == 32508);
static_assert(OrvaneEffectCommonTable::CurveB[127] == 32767);
static_assert(OrvaneEffectCommonTable::SquareCurve(127) == 32767);
static_assert(OrvaneEffectCommonTable::CurveC[0] == 0 && OrvaneEffectCommonTable::CurveC[127] == 32767);

} // namespace vesk::bramel::effect
