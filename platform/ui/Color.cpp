/*
 * Hands colours to Qt with each component clamped to 0..1, so a red of 1.2 goes over as 1.0.
 */
#include "platform/ui/Color.h"

#include <QColor>
#include <algorithm>

namespace orvane::platform::ui {

QColor Color::toQColor() const {
    auto c = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(c(red)), static_cast<float>(c(green)),
                            static_cast<float>(c(blue)), static_cast<float>(c(alpha)));
}

} // namespace orvane::platform::ui
