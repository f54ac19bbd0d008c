// A row of segments with titles; touching up inside a segment selects it and sends value-changed.
// No segment is selected at index -1. A momentary control selects nothing lasting.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

#include <string>
#include <vector>

namespace orvane::platform::ui {

class SegmentedControl : public Control {
public:
    static constexpr long kNoSegment = -1;
    explicit SegmentedControl(std::vector<std::string> titles = {}, const Rect& frame = {});

    long numberOfSegments() const { return static_cast<long>(m_titles.size()); }
    void insertSegment(const std::string& title, long index);
    void removeAllSegments();
    std::string titleForSegment(long index) const;
    void setTitle(const std::string& title, long index);
    long selectedSegmentIndex() const { return m_selected; }
    // Selects without an event; out-of-range indexes select nothing.
    void setSelectedSegmentIndex(long index);
    void setEnabledForSegment(bool enabled, long index);
    bool isEnabledForSegment(long index) const;
    void setMomentary(bool m) { m_momentary = m; }
    void setSelectedSegmentTintColor(const Color& c) {
        m_tint = c;
        setNeedsDisplay();
    }
    void setTitleFont(const Font& f) {
        m_font = f;
        setNeedsDisplay();
    }
    // The segment under a point of the bounds, or -1.
    long segmentAt(Point p) const;
    Rect rectForSegment(long index) const;

    std::string displayedText() const override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& context, const Rect& rect) override;

private:
    std::vector<std::string> m_titles;
    std::vector<bool> m_enabled;
    long m_selected = kNoSegment;
    bool m_momentary = false;
    Color m_tint = Color::rgb255(0, 122, 255);
    Font m_font = Font::system(13);
};

} // namespace orvane::platform::ui
