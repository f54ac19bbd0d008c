// A film strip: one picture holding a control's look at successive positions as equal frames stacked
// top to bottom (sorting 0) or side by side (sorting 1), the frame for a step, lazy cutting and the
// frame cache.
#pragma once

#include "platform/ui/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

class FilmStrip {
public:
    const orvane::platform::ui::Image& images() const { return m_strip; }
    // Stores another picture (emptying the cache) and recomputes the frame size; the same one does nothing.
    void setImages(const orvane::platform::ui::Image& strip);
    // Stores only (the plain property setter).
    void storeImages(const orvane::platform::ui::Image& strip) { m_strip = strip; }

    std::int64_t imageResolution() const { return m_resolution; }
    // Ignores 0 or less and the current count; lowers the bounds to the new count.
    void setImageResolution(std::int64_t count);
    std::int64_t imageSorting() const { return m_sorting; }
    void setImageSorting(std::int64_t sorting) { m_sorting = sorting; }
    std::int64_t imageBoundMin() const { return m_boundMin; }
    void setImageBoundMin(std::int64_t v);
    std::int64_t imageBoundMax() const { return m_boundMax; }
    void setImageBoundMax(std::int64_t v);
    double imageWidth() const { return m_width; }
    double imageHeight() const { return m_height; }
    bool useCachedImages() const { return m_useCache; }
    void setUseCachedImages(bool use);

    // Frame size in pixels of the strip from the picture, the count and the sorting.
    void updateSizeParam();
    // The frame that shows step `intValue` of `knobResolution` steps.
    std::int64_t calculateImageValue(std::int64_t intValue, std::int64_t knobResolution) const;
    // Cuts frame `index` out of the strip; empty when it cannot be cut.
    orvane::platform::ui::Image createCropImage(std::int64_t index) const;
    // The frame through the cache (or cut again when caching is off); empty outside the strip.
    orvane::platform::ui::Image retrieveKnobImage(std::int64_t index);
    void clearCachedImages() { m_cache.reset(); }
    // The cache slots: nullopt for a placeholder (for tests).
    const std::optional<std::vector<std::optional<orvane::platform::ui::Image>>>& croppedImages() const {
        return m_cache;
    }

private:
    orvane::platform::ui::Image m_strip;
    std::int64_t m_resolution = 128;
    std::int64_t m_sorting = 0;
    std::int64_t m_boundMin = 0;
    std::int64_t m_boundMax = 127;
    double m_width = 0;
    double m_height = 0;
    bool m_useCache = true;
    std::optional<std::vector<std::optional<orvane::platform::ui::Image>>> m_cache;
};
