// The perspective keyboard's geometry, in one place for the view that hit-tests touches and for the
// generator that draws its key pictures: the seven keyboard types (picture names, layer frames and
// heights, touch offsets), the white-key table, the key boundaries of the back zone and the mapping
// between view points and positions along the keyboard (in white-key widths from the left).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace Bramel3DKeyboardGeometry {

inline constexpr int kKeyCount = 37; // three octaves and the top C
inline constexpr int kWhiteKeyCount = 22;
inline constexpr int kLayerCount = 21;    // layer i shows white keys i and i + 1
inline constexpr int kVariationCount = 8; // three bits: even white key, odd white key, black key
inline constexpr int kImageSlotCount = kLayerCount * kVariationCount;
inline constexpr int kTypeCount = 7;
inline constexpr int kNoteCount = 128;

// Variation bits of a layer.
inline constexpr int kEvenWhiteBit = 1;
inline constexpr int kOddWhiteBit = 2;
inline constexpr int kBlackBit = 4;

// The hit geometry, in view points after the type's touch offset.
inline constexpr double kBackEdgeY = 17.5;
inline constexpr double kFrontEdgeY = 134.5;
inline constexpr double kDepthSpan = 117.0;
inline constexpr double kBackLeftX = 58.5, kBackRightX = 864.0;
inline constexpr double kFrontLeftX = 7.0, kFrontRightX = 921.5;
inline constexpr double kBlackKeyFrontY = 92.5; // in front of it only white keys are hit
inline constexpr double kPositionMax = 21.99;

// Velocity as a fraction of 127, computed in single precision (a black key at its back end must give 64).
inline constexpr float kWhiteVelocitySlope = 0.0059187235f, kWhiteVelocityOffset = -0.043544948f;
inline constexpr float kBlackVelocitySlope = 0.0058792657f, kBlackVelocityOffset = 0.40104985f;
inline constexpr float kVelocityMin = 0.503937f;  // 64 / 127
inline constexpr float kVelocityMax = 0.9448819f; // 120 / 127

// Key indices of the white keys, left to right.
inline constexpr std::array<int, kWhiteKeyCount> sm_whiteKeys{0,  2,  4,  5,  7,  9,  11, 12, 14, 16, 17,
                                                              19, 21, 23, 24, 26, 28, 29, 31, 33, 35, 36};

// Boundaries of the back zone: key k covers positions (B[k], B[k + 1]].
inline constexpr std::array<double, kKeyCount + 1> sm_boundaries = [] {
    constexpr double octave[12] = {0.0, 0.4, 1.4, 1.6, 2.6, 3.0, 3.4, 4.4, 4.6, 5.4, 5.6, 6.6};
    std::array<double, kKeyCount + 1> b{};
    for (int o = 0; o < 3; ++o)
        for (int s = 0; s < 12; ++s)
            b[o * 12 + s] = octave[s] + 7.0 * o;
    b[36] = 21.0;
    b[37] = 22.0;
    return b;
}();

// The touch offset applied before hit testing: x' = x * scaleX + dx, y' = y * scaleY + dy.
struct TouchOffset {
    double dx = 0, dy = 0;
    double scaleX = 1, scaleY = 1;
};

struct KeyboardType {
    const char* nameFormat; // filled with the left white key's letter, its octave and the variation
    const char* namePrefix; // the format up to the letter
    double layerHeight;
    TouchOffset offset;
    double viewWidth; // the size the owning panels give the view
    double viewHeight;
    std::array<int, kLayerCount> x;
    std::array<int, kLayerCount> width;
};

inline constexpr std::array<int, kLayerCount> sm_clavX{0,   63,  115, 138, 186, 232, 277, 301, 349, 400, 422,
                                                       467, 510, 550, 567, 614, 660, 676, 726, 771, 812};
inline constexpr std::array<int, kLayerCount> sm_clavWidth{120, 108, 70, 90, 83, 83, 57,  78, 74, 45, 70,
                                                           70,  74,  58, 92, 92, 70, 102, 97, 98, 120};

inline constexpr std::array<KeyboardType, kTypeCount> sm_types{{
    {"AP_Keyboard_%@%d_%d",
     "AP_Keyboard_",
     181,
     {},
     941,
     181,
     {0, 64, 115, 138, 187, 229, 275, 302, 348, 401, 424, 468, 509, 549, 569, 613, 658, 676, 722, 764, 805},
     {128, 109, 77, 96, 88, 89, 61, 80, 76, 46, 69, 70, 78, 61, 91, 96, 74, 102, 102, 109, 136}},
    {"EP_Keyboard_%@%d_%d",
     "EP_Keyboard_",
     188,
     {0, -7, 1, 1},
     941,
     188,
     {0, 63, 114, 137, 186, 228, 274, 301, 347, 400, 423, 467, 508, 548, 568, 612, 657, 675, 721, 763, 804},
     {127, 109, 77, 96, 88, 89, 61, 80, 76, 46, 69, 70, 78, 61, 91, 96, 74, 102, 102, 109, 137}},
    {"CL_Keyboard_%@%d_%d", "CL_Keyboard_", 175, {0, -4, 1, 1}, 932, 175, sm_clavX, sm_clavWidth},
    {"CL_Keyboard_Light_%@%d_%d", "CL_Keyboard_Light_", 175, {0, -4, 1, 1}, 932, 175, sm_clavX, sm_clavWidth},
    {"OR_Keyboard_%@%d_%d",
     "OR_Keyboard_",
     209,
     {3, -39, 1, 1},
     921,
     209,
     {0, 60, 111, 134, 183, 225, 271, 298, 344, 397, 420, 464, 505, 545, 565, 609, 654, 672, 718, 760, 801},
     {124, 109, 77, 96, 88, 89, 61, 80, 76, 46, 69, 70, 78, 61, 91, 96, 74, 102, 102, 109, 120}},
    {"SA_Keyboard_%@%d_%d",
     "SA_Keyboard_",
     177,
     {-2, 1, 1, 1},
     931,
     177,
     {0, 65, 116, 139, 187, 234, 279, 302, 351, 401, 424, 468, 510, 549, 570, 615, 662, 678, 728, 772, 813},
     {123, 107, 74, 92, 85, 82, 58, 80, 74, 47, 71, 71, 76, 61, 91, 94, 70, 102, 97, 100, 118}},
    {"VA_Keyboard_%@%d_%d",
     "VA_Keyboard_",
     144.5,
     {0, 0, 0.9495155365500199, 1.2249134715675813},
     980.5,
     144.5,
     {0, 68, 122, 146, 196, 246, 293, 318, 369, 422, 446, 492, 537, 578, 600, 647, 697, 714, 766, 813, 856},
     {129, 112, 77, 96, 89, 86, 61, 84, 77, 49, 74, 74, 80, 64, 95, 98, 73, 107, 102, 105, 124}},
}};

inline constexpr bool isValidType(int type) {
    return type >= 0 && type < kTypeCount;
}

// Letters of the layers' left white keys, C to B.
inline constexpr char sm_layerLetters[7] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
inline constexpr int kFirstLayerOctave = 3;

inline bool isWhiteKey(int keyIndex) {
    return std::find(sm_whiteKeys.begin(), sm_whiteKeys.end(), keyIndex) != sm_whiteKeys.end();
}

// The black key of a layer (between its two white keys), or -1 for the E-F and B-C layers.
inline constexpr int layerBlackKey(int layer) {
    return sm_whiteKeys[layer + 1] == sm_whiteKeys[layer] + 2 ? sm_whiteKeys[layer] + 1 : -1;
}

// Touch offset and its inverse (a point of the hit geometry back to view points).
inline void applyTouchOffset(int type, double& x, double& y) {
    const TouchOffset& o = sm_types[type].offset;
    x = x * o.scaleX + o.dx;
    y = y * o.scaleY + o.dy;
}
inline void removeTouchOffset(int type, double& x, double& y) {
    const TouchOffset& o = sm_types[type].offset;
    x = (x - o.dx) / o.scaleX;
    y = (y - o.dy) / o.scaleY;
}

// Left and right edges of the keyboard at height y of the hit geometry (the perspective).
inline double depthAt(double y) {
    return y / kDepthSpan - kBackEdgeY / kDepthSpan;
}
inline double leftEdgeAt(double y) {
    const double e = depthAt(y);
    return (1 - e) * kBackLeftX + e * kFrontLeftX;
}
inline double rightEdgeAt(double y) {
    const double e = depthAt(y);
    return (1 - e) * kBackRightX + e * kFrontRightX;
}
// The position of x at height y, in white-key widths from the left (not clamped).
inline double positionAt(double x, double y) {
    const double l = leftEdgeAt(y);
    return (x - l) * kWhiteKeyCount / (rightEdgeAt(y) - l);
}
// The x of a position at height y (the inverse of positionAt).
inline double xAt(double position, double y) {
    const double l = leftEdgeAt(y);
    return l + position * (rightEdgeAt(y) - l) / kWhiteKeyCount;
}

} // namespace Bramel3DKeyboardGeometry
