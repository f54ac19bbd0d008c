/*
 * Gives the editor null-tolerant access to a plugin's parameters, parses typed numbers and draws a
 * pencil image. describe returns a zeroed description for a null plugin or an index out of range,
 * and nameOf and steps build on it. macroStep quantizes the value from veParameterValue, while
 * storedStep quantizes what the generator itself holds.
 */
#include "app/voicing/VoicingContentSupport.h"

#include "core/param/CParameter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vesk::voicing::content {

vesk::morv::ParameterDescription describe(const VEPlugin* plugin, std::int32_t p) {
    vesk::morv::ParameterDescription d{};
    if (plugin == nullptr || !plugin->generator || p < 0 || p >= plugin->generator->numParameters())
        return d;
    plugin->generator->getParameterDescription(p, d);
    return d;
}

std::string nameOf(const VEPlugin* plugin, std::int32_t p) {
    const auto d = describe(plugin, p);
    // The length is bounded by the array, so a name without a terminator is still read correctly.
    return std::string(d.name, strnlen(d.name, sizeof d.name));
}

std::int32_t steps(const VEPlugin* plugin, std::int32_t p) {
    return veStepCount(describe(plugin, p).step);
}

float macroValue(const VEPlugin* plugin, std::int32_t p) {
    if (plugin == nullptr)
        return 0;
    return veParameterValue(*plugin, p);
}

std::int32_t macroStep(const VEPlugin* plugin, std::int32_t p) {
    return CParameter::QuantizeToInt(macroValue(plugin, p), steps(plugin, p), 0);
}

std::int32_t storedStep(const VEPlugin* plugin, std::int32_t p) {
    // The guard in describe covers only the step count, so the direct getParameter call needs its
    // own.
    if (plugin == nullptr || !plugin->generator || p < 0 || p >= plugin->generator->numParameters())
        return 0;
    return CParameter::QuantizeToInt(plugin->generator->getParameter(p), steps(plugin, p), 0);
}

void post(VEPlugin* plugin, std::int32_t p, float v) {
    if (plugin == nullptr || p < 0)
        return;
    vePostParameterValue(*plugin, p, v);
}

float typedFloat(const std::string& text) {
    // Reads a leading number, so "12abc" gives 12 and text without a number gives 0. "inf", "nan"
    // and an overflowing "1e99" also end as 0.
    const float v = std::strtof(text.c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0f;
}

std::int32_t typedInt(const std::string& text) {
    // Parsing in 64 bits first lets "5000000000" be clamped to 2147483647 instead of wrapping.
    const long long n = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

} // namespace vesk::voicing::content

namespace vesk::voicing {

orvane::platform::ui::Image vePencilTipImage() {
    using namespace orvane::platform::ui;
    // Drawn on the first call only; later calls return the same stored image.
    static const Image image = renderImage({20, 20}, 2.0, [](GraphicsContext& g) {
        // A pencil lying from the top right to the bottom left, its tip dark.
        QPainterPath body;
        body.moveTo(15, 2);
        body.lineTo(18, 5);
        body.lineTo(7, 16);
        body.lineTo(4, 13);
        body.closeSubpath();
        g.painter().fillPath(body, Color::rgb255(90, 90, 96).toQColor());
        QPainterPath tip;
        // The tip shares the edge from (4, 13) to (7, 16) with the body, so both must move
        // together.
        tip.moveTo(4, 13);
        tip.lineTo(7, 16);
        tip.lineTo(2, 18);
        tip.closeSubpath();
        g.painter().fillPath(tip, Color::rgb255(30, 30, 34).toQColor());
    });
    return image;
}

} // namespace vesk::voicing
