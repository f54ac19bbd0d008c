/*
 * Builds the shared colours and fonts from fixed components on each call and keeps no state.
 * Colours take red, green and blue on a 0 to 255 scale with alpha from 0 to 1; the fonts differ
 * only in the face they name.
 */
#include "controls/BramelPalette.h"

using orvane::platform::ui::Color;
using orvane::platform::ui::Font;

namespace BramelColor {
Color touchViewColor() {
    return Color::rgb255(54, 58, 78, 0.8);
}
Color touchViewHiliteColor() {
    return Color::rgb255(109, 70, 84, 0.8);
}
Color backgroundColor() {
    return Color::rgb255(27, 33, 49, 0.95);
}
// backgroundColor() repeats these three components, so a change to the tone has to be made in
// both; sheetBackgroundColor() follows by itself.
Color backgroundColorWithAlpha(double a) {
    return Color::rgb255(27, 33, 49, a);
}
Color sheetBackgroundColor() {
    return backgroundColorWithAlpha(1.0);
}
// Each component is 11 below that of the normal background.
Color darkerBackgroundColorWithAlpha(double a) {
    return Color::rgb255(16, 22, 38, a);
}
Color buttonColor() {
    return Color::rgb255(101, 86, 128, 0.8);
}
Color touchLabelColor() {
    return Color::rgb255(193, 172, 228, 1);
}
Color touchLabelHiliteColor() {
    return Color::rgb255(122, 78, 476, 1);
}
Color buttonTintColor() {
    return Color::rgb255(91, 58, 68, 1);
}
Color normalLabelColor() {
    return Color::white(1, 1);
}
Color dimmedLabelColor() {
    return Color::white(1, 0.4);
}
Color splitPart1KeyColor() {
    return Color::rgb255(170, 220, 210, 1);
}
Color splitPart2KeyColor() {
    return Color::rgb255(140, 140, 200, 1);
}
} // namespace BramelColor

namespace BramelFont {
Font defaultLightFontOfSize(double size) {
    return Font::named("HelveticaNeue-Thin", size);
}
Font defaultFontOfSize(double size) {
    return Font::named("HelveticaNeue-Light", size);
}
Font defaultMediumFontOfSize(double size) {
    return Font::named("HelveticaNeue", size);
}
} // namespace BramelFont
