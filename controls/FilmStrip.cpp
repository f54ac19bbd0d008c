/*
 * Maps a control's step to a frame number and cuts that frame from the strip, keeping cuts in a
 * cache with one slot per frame. Cutting relies on the frame size from updateSizeParam.
 * storeImages and setImageSorting only store, so after them updateSizeParam and clearCachedImages
 * must run before new frames show.
 */
#include "controls/FilmStrip.h"

#include <algorithm>

using orvane::platform::ui::Image;
using orvane::platform::ui::Rect;

void FilmStrip::setImages(const Image& strip) {
    if (strip.sameAs(m_strip))
        return;
    m_cache.reset();
    m_strip = strip;
    updateSizeParam();
}

void FilmStrip::setImageResolution(std::int64_t count) {
    if (count <= 0 || count == m_resolution)
        return;
    m_cache.reset();
    m_resolution = count;
    // The bounds are only ever lowered here: going from 128 frames to 60 turns 0..127 into 0..59,
    // but going back leaves 59 as the upper bound.
    m_boundMax = std::min(m_boundMax, count - 1);
    m_boundMin = std::min(m_boundMin, count - 1);
    updateSizeParam();
}

// Each bound is limited by the other, so order matters: to go from 0..59 to 70..90, set the
// maximum first, or the minimum stops at 59.
void FilmStrip::setImageBoundMin(std::int64_t v) {
    m_boundMin = std::clamp<std::int64_t>(v, 0, std::max<std::int64_t>(0, m_boundMax));
}

void FilmStrip::setImageBoundMax(std::int64_t v) {
    m_boundMax = std::clamp<std::int64_t>(v, m_boundMin, std::max(m_boundMin, m_resolution - 1));
}

void FilmStrip::setUseCachedImages(bool use) {
    m_useCache = use;
    m_cache.reset();
}

void FilmStrip::updateSizeParam() {
    m_width = m_height = 0;
    if (m_strip.isNull() || m_resolution <= 0)
        return;
    if (m_sorting == 0) {
        m_width = m_strip.pixelWidth();
        m_height = static_cast<double>(m_strip.pixelHeight() / m_resolution);
    } else if (m_sorting == 1) {
        m_width = static_cast<double>(m_strip.pixelWidth() / m_resolution);
        m_height = m_strip.pixelHeight();
    }
}

// Spreads the knob's steps evenly over the bounds. With bounds 0..59 and 128 steps, step 64 gives
// 64 * 59 / 127 = 29.7, so frame 29, and step 127 gives frame 59.
std::int64_t FilmStrip::calculateImageValue(std::int64_t intValue, std::int64_t knobResolution) const {
    const float span = static_cast<float>(m_boundMax - m_boundMin);
    const float steps = static_cast<float>(std::max<std::int64_t>(1, knobResolution - 1));
    const float f = static_cast<float>(intValue) * span / steps + static_cast<float>(m_boundMin);
    const auto frame = static_cast<std::int64_t>(f); // cut toward zero
    return std::clamp(frame, m_boundMin, std::max(m_boundMin, m_boundMax));
}

Image FilmStrip::createCropImage(std::int64_t i) const {
    if (m_strip.isNull() || m_width <= 0 || m_height <= 0)
        return {};
    if (m_sorting == 0)
        return m_strip.cropped(Rect(0, double(i) * m_height, m_width, m_height));
    if (m_sorting == 1)
        return m_strip.cropped(Rect(double(i) * m_width, 0, m_width, m_height));
    return {};
}

Image FilmStrip::retrieveKnobImage(std::int64_t i) {
    if (!m_useCache)
        return createCropImage(i);
    if (!m_cache || static_cast<std::int64_t>(m_cache->size()) != m_resolution)
        m_cache.emplace(static_cast<std::size_t>(std::max<std::int64_t>(0, m_resolution)));
    if (i < 0 || i >= static_cast<std::int64_t>(m_cache->size()))
        return {};
    auto& slot = (*m_cache)[static_cast<std::size_t>(i)];
    if (!slot) {
        Image cut = createCropImage(i);
        // A failed cut is not stored, so the next request tries again.
        if (cut.isNull())
            return {};
        slot = cut;
    }
    return *slot;
}
