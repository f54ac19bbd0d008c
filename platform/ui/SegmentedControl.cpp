/*
 * Shows a row of equally wide titled segments and lets a tap choose one. Titles and enabled flags
 * sit in two vectors that share an index and must change together. rectForSegment gives the
 * geometry for both drawing and hit testing, so a tap lands on the segment seen under it. A tap
 * goes from touchesEnded through segmentAt to the selection and then to a ValueChanged action,
 * while changes made by the program send no action.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace orvane::platform::ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles, const Rect& frame)
    : Control(frame), m_titles(std::move(titles)), m_enabled(m_titles.size(), true) {
    setBackgroundColor(Color::clear());
}

void SegmentedControl::insertSegment(const std::string& title, long index) {
    // An index out of range goes to the nearest end: with three segments, -1 inserts at 0 and 99
    // appends at 3.
    index = std::clamp(index, 0L, numberOfSegments());
    m_titles.insert(m_titles.begin() + index, title);
    m_enabled.insert(m_enabled.begin() + index, true);
    // The selection stays with its segment: inserting at 1 while 2 is selected makes it 3.
    if (m_selected >= index)
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    m_titles.clear();
    m_enabled.clear();
    m_selected = kNoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(long i) const {
    return i >= 0 && i < numberOfSegments() ? m_titles[static_cast<std::size_t>(i)] : std::string();
}

void SegmentedControl::setTitle(const std::string& title, long i) {
    if (i < 0 || i >= numberOfSegments())
        return;
    m_titles[static_cast<std::size_t>(i)] = title;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(long i) {
    // An index out of range clears the selection instead of being ignored, as it is in the other
    // setters.
    const long next = i >= 0 && i < numberOfSegments() ? i : kNoSegment;
    if (next == m_selected)
        return;
    m_selected = next;
    setNeedsDisplay();
}

void SegmentedControl::setEnabledForSegment(bool e, long i) {
    if (i < 0 || i >= numberOfSegments())
        return;
    m_enabled[static_cast<std::size_t>(i)] = e;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(long i) const {
    return i >= 0 && i < numberOfSegments() && m_enabled[static_cast<std::size_t>(i)];
}

// Three segments in a width of 300 are 100 wide each, so segment 1 starts 100 from the left. The
// index is not checked here; with no segments the width is 0, which avoids a division by zero.
Rect SegmentedControl::rectForSegment(long i) const {
    const Rect b = bounds();
    const double w = numberOfSegments() > 0 ? b.width() / static_cast<double>(numberOfSegments()) : 0;
    return {b.minX() + w * static_cast<double>(i), b.minY(), w, b.height()};
}

long SegmentedControl::segmentAt(Point p) const {
    if (!bounds().contains(p))
        return kNoSegment;
    for (long i = 0; i < numberOfSegments(); ++i)
        if (rectForSegment(i).contains(p))
            return i;
    return kNoSegment;
}

// Joins the titles with bars: "Day" and "Week" give "Day|Week".
std::string SegmentedControl::displayedText() const {
    std::string all;
    for (auto& t : m_titles)
        all += (all.empty() ? "" : "|") + t;
    return all;
}

void SegmentedControl::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    // Read before the base class handles the end of the touch, as that may clear the tracking
    // state.
    const bool tracking = isTracking();
    Control::touchesEnded(touches, event);
    if (!tracking || touches.empty())
        return;
    const long i = segmentAt(touches.front()->locationInView(this));
    if (i == kNoSegment || !isEnabledForSegment(i))
        return;
    // A momentary control works like a row of buttons: each tap on an enabled segment sends the
    // action and leaves the selection alone.
    if (m_momentary) {
        sendActions(ControlEvent::ValueChanged);
        return;
    }
    if (i == m_selected)
        return;
    // The selection is stored first, so action handlers read the new index. Tapping the selected
    // segment again sends nothing.
    setSelectedSegmentIndex(i);
    sendActions(ControlEvent::ValueChanged);
}

void SegmentedControl::draw(GraphicsContext& ctx, const Rect&) {
    const Rect b = bounds().insetBy(0.5, 0.5);
    Path outline;
    outline.addRoundedRect(b, 6);
    ctx.fillPath(outline, Color::white(0.47, 0.2));
    for (long i = 0; i < numberOfSegments(); ++i) {
        const Rect r = rectForSegment(i);
        if (i == m_selected && !m_momentary) {
            Path sel;
            sel.addRoundedRect(r.insetBy(2, 2), 5);
            ctx.fillPath(sel, m_tint);
        } else if (i > 0 && i != m_selected + 1) {
            // Each line belongs to the left edge of its segment and is left out on both sides of
            // the highlight: with 1 selected out of four, only segment 3 draws one.
            ctx.drawLine({r.minX(), r.minY() + 6}, {r.minX(), r.maxY() - 6}, Color::white(0.6, 0.5), 1);
        }
        // Text is dimmed when either the whole control or just this segment is disabled.
        const bool enabled = isEnabled() && isEnabledForSegment(i);
        ctx.drawText(m_titles[static_cast<std::size_t>(i)], r.insetBy(4, 0), m_font,
                     Color::white(1, enabled ? 1 : 0.4), TextAlignment::Center);
    }
}

} // namespace orvane::platform::ui
