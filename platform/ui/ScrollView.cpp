/*
 * Scrolls by moving the origin of the view's own bounds: drags, wheel turns, pinches and program
 * calls all end in applyOffset_, which tells the subclass and then the delegate. One finger is
 * followed from touchesBegan to its end; once it passes the slop it becomes a drag here or is
 * handed to a scroll view further up, and otherwise it ends as a tap. Drag offsets are computed
 * from the values saved at the start of the touch, and pinch zoom from those saved at the start of
 * the pinch, so errors do not add up from event to event.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::ui {

ScrollView::ScrollView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    // The recogniser lives in this view, so it never outlives what its action points at.
    m_pinch = std::make_shared<PinchGestureRecognizer>(
        [this](GestureRecognizer& g) { pinched_(static_cast<PinchGestureRecognizer&>(g)); });
    // Both zoom limits start at 1, which leaves nothing to pinch; the limit setters switch the
    // recogniser on once the maximum exceeds the minimum.
    m_pinch->setEnabled(false);
    addGestureRecognizer(m_pinch);
}

// Both setters redo the comparison, so the limits can be set in either order. The current zoom is
// not changed until the next setZoomScale.
void ScrollView::setMinimumZoomScale(double s) {
    m_minZoom = s;
    m_pinch->setEnabled(m_maxZoom > m_minZoom);
}

void ScrollView::setMaximumZoomScale(double s) {
    m_maxZoom = s;
    m_pinch->setEnabled(m_maxZoom > m_minZoom);
}

// Keeps the content point under the fingers in place while zooming. With offset 100 and the
// fingers at content 150, at zoom 1, the visible position is 50 and the anchor 150; at zoom 2 that
// point lies at 300, so the offset becomes 250 and the fingers are still 50 from the edge, unless
// clamping holds the offset back.
void ScrollView::pinched_(PinchGestureRecognizer& pinch) {
    auto d = delegate();
    if (!d || m_maxZoom <= m_minZoom || !d->viewForZooming(*this))
        return;
    // Where the fingers are, in this view's visible area (its frame's size, from its top left).
    const Point offset = contentOffset();
    const Point inContent = pinch.locationInView(this);
    const Point visible{inContent.x - offset.x, inContent.y - offset.y};
    // The second test catches a pinch whose Began was turned away above, for want of a delegate or
    // a view to zoom: it starts at the first event that gets through.
    if (pinch.state() == GestureState::Began || !m_zooming) {
        m_zooming = true;
        m_zoomAtPinch = m_zoomScale;
        m_pinchAnchor = {inContent.x / m_zoomScale, inContent.y / m_zoomScale};
        d->scrollViewWillBeginZooming(*this, d->viewForZooming(*this).get());
    }
    if (pinch.state() == GestureState::Ended) {
        m_zooming = false;
        d->scrollViewDidEndZooming(*this, d->viewForZooming(*this).get(), m_zoomScale);
        return;
    }
    // The pinch scale multiplies the zoom saved at the start, not the current one, which would
    // compound with every event.
    setZoomScale(m_zoomAtPinch * pinch.scale());
    // Reads m_zoomScale back because setZoomScale may have limited the product; the raw product
    // would move the anchor at the zoom limits.
    applyOffset_(clampedOffset(
        {m_pinchAnchor.x * m_zoomScale - visible.x, m_pinchAnchor.y * m_zoomScale - visible.y}));
}

void ScrollView::setContentSize(Size size) {
    if (size == m_contentSize)
        return;
    m_contentSize = size;
    setNeedsLayout();
}

// Insets widen the range past the content: a top inset of 20 lets y go down to -20.
Point ScrollView::minimumContentOffset() const {
    return {-m_contentInset.left, -m_contentInset.top};
}

// Content 1000 high with a bottom inset of 10 in a view 400 high reaches 610. Shorter content
// would give a value below the minimum, so the minimum is used and the axis has no range.
// clampedOffset relies on this, since std::clamp needs its limits in order.
Point ScrollView::maximumContentOffset() const {
    const Rect b = bounds();
    const Point lo = minimumContentOffset();
    return {std::max(lo.x, m_contentSize.width + m_contentInset.right - b.width()),
            std::max(lo.y, m_contentSize.height + m_contentInset.bottom - b.height())};
}

Point ScrollView::clampedOffset(Point o) const {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

// An unchanged offset returns early, so observers hear only of real moves, and a delegate that
// sets the same offset again does not loop. didScroll runs before the delegate, which therefore
// sees a subclass that has already reacted.
void ScrollView::applyOffset_(Point offset) {
    const Rect b = bounds();
    if (b.origin == offset)
        return;
    setBounds({offset, b.size});
    didScroll();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point offset, bool) {
    applyOffset_(offset);
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    const Rect b = bounds();
    Point o = b.origin;
    if (r.maxX() > b.maxX())
        o.x += r.maxX() - b.maxX();
    // The left and top edges are tested last and against the moved offset, so they win when the
    // rectangle is larger than the view: 50 to 250 in a view 100 high at 0 first gives 150, then
    // 50.
    if (r.minX() < o.x)
        o.x = r.minX();
    if (r.maxY() > b.maxY())
        o.y += r.maxY() - b.maxY();
    if (r.minY() < o.y)
        o.y = r.minY();
    setContentOffset(clampedOffset(o), animated);
}

void ScrollView::setZoomScale(double scale, bool) {
    // The inner max keeps the limits in order when the maximum is below the minimum; the minimum
    // then wins.
    scale = std::clamp(scale, m_minZoom, std::max(m_minZoom, m_maxZoom));
    auto d = delegate();
    auto zoomed = d ? d->viewForZooming(*this) : nullptr;
    m_zoomScale = scale;
    if (zoomed) {
        // The zoomed view keeps its top-left corner at the content origin; the content grows with it.
        const Rect unscaled = zoomed->bounds();
        zoomed->setTransform(AffineTransform::scale(scale, scale));
        // Scaling works about the centre, so the centre moves to half the scaled size: bounds of
        // 200 by 100 at scale 2 put it at (200, 100), with a content size of 400 by 200. The
        // bounds stay unscaled, so repeated calls do not compound.
        zoomed->setCenter({unscaled.width() * scale / 2, unscaled.height() * scale / 2});
        setContentSize({unscaled.width() * scale, unscaled.height() * scale});
        // Zooming out shrinks the content, which can leave the old offset beyond its end.
        applyOffset_(clampedOffset(contentOffset()));
    }
    if (d)
        d->scrollViewDidZoom(*this);
}

void ScrollView::scrollByWheel(double dx, double dy) {
    if (!m_scrollEnabled)
        return;
    const Point o = contentOffset();
    Point next = clampedOffset({o.x + dx, o.y + dy});
    if (m_paging) {
        // A wheel step turns a whole page in its direction.
        const Rect b = bounds();
        if (std::fabs(dy) > std::fabs(dx) && dy != 0)
            next.y = o.y + (dy > 0 ? b.height() : -b.height());
        else if (dx != 0)
            next.x = o.x + (dx > 0 ? b.width() : -b.width());
        next = clampedOffset(next);
    }
    applyOffset_(next);
}

// Insets count as room: content exactly as wide as the view still scrolls when it has a positive
// side inset.
bool ScrollView::scrollsAlongX() const {
    return maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::scrollsAlongY() const {
    return maximumContentOffset().y > minimumContentOffset().y;
}

// Room is judged by the limits and not by the current position, so a turn at the very end of the
// content still returns true. An equal dx and dy counts as up or down.
bool ScrollView::wheelTurned(double dx, double dy) {
    if (!m_scrollEnabled)
        return false;
    if (std::fabs(dy) >= std::fabs(dx)) {
        if (scrollsAlongY()) {
            scrollByWheel(dx, dy);
            return true;
        }
        if (scrollsAlongX()) {
            scrollByWheel(dy, 0);
            return true;
        }
        return false;
    }
    if (!scrollsAlongX())
        return false;
    scrollByWheel(dx, dy);
    return true;
}

bool ScrollView::handOver_(const std::shared_ptr<Touch>& touch, double dx, double dy,
                           const TouchEvent& event) {
    const bool sideways = std::fabs(dx) > std::fabs(dy);
    // The larger movement decides the axis. If this view can move along it, or no scroll view is
    // found further up, the drag stays here.
    if (sideways ? scrollsAlongX() : scrollsAlongY())
        return false;
    bool held = false;
    for (View* v = superview(); v != nullptr && !held; v = v->superview())
        held = dynamic_cast<ScrollView*>(v) != nullptr;
    if (!held)
        return false;
    // Both flags change before the touch is passed on, so its later phases take the forwarding
    // branches.
    m_tracking = false;
    m_handedOver = true;
    // The scroll view above starts where the finger came down, then follows it.
    auto began = std::make_shared<Touch>(*touch);
    // The phase and place are changed on a copy, as the caller's touch is still needed for the
    // Moved that follows. Starting at m_touchStart lets the other view count the distance already
    // covered.
    began->phase = TouchPhase::Began;
    began->windowLocation = began->previousWindowLocation = m_touchStart;
    View::touchesBegan({began}, event);
    View::touchesMoved({touch}, event);
    return true;
}

void ScrollView::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    // Only one finger is followed; others are ignored until it ends, also while it is handed over.
    if (m_tracking || m_handedOver || touches.empty())
        return;
    m_tracking = true;
    m_dragging = false;
    m_touchId = touches.front()->id;
    m_touchStart = touches.front()->windowLocation;
    m_offsetAtStart = contentOffset();
}

void ScrollView::touchesMoved(const TouchSet& touches, const TouchEvent& event) {
    if (m_handedOver) {
        View::touchesMoved(touches, event);
        return;
    }
    if (!m_tracking)
        return;
    for (auto& t : touches) {
        if (t->id != m_touchId)
            continue;
        // Window movement in this view's axes (the view may be scaled or turned).
        const Point a = convertPointFrom(m_touchStart, nullptr), b = t->locationInView(this);
        // Both points are converted with the same current bounds, so the scroll offset cancels out
        // and only the finger's movement remains.
        const double dx = b.x - a.x, dy = b.y - a.y;
        if (!m_dragging) {
            if (std::hypot(dx, dy) < kDragSlop || !m_scrollEnabled)
                return;
            if (handOver_(t, dx, dy, event))
                return;
            m_dragging = true;
            if (auto d = delegate())
                d->scrollViewWillBeginDragging(*this);
        }
        // Content follows the finger, so the offset moves the other way: from 100, a finger 30
        // points further up gives 130.
        Point next{m_offsetAtStart.x - dx, m_offsetAtStart.y - dy};
        // Content no wider than the view keeps its x, so a slanted drag down a list does not shift
        // it sideways.
        if (m_contentSize.width <= bounds().width())
            next.x = m_offsetAtStart.x;
        applyOffset_(clampedOffset(next));
    }
}

void ScrollView::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    if (m_handedOver) {
        // The flag drops only when the followed finger is among the ended touches. The event is
        // forwarded either way.
        for (auto& t : touches)
            m_handedOver = m_handedOver && t->id != m_touchId;
        View::touchesEnded(touches, event);
        return;
    }
    if (!m_tracking)
        return;
    for (auto& t : touches) {
        if (t->id != m_touchId)
            continue;
        m_tracking = false;
        if (!m_dragging) {
            tapped(t->locationInView(this));
            return;
        }
        m_dragging = false;
        if (m_paging) {
            // The page the drag moved towards: past a quarter page it turns.
            const Rect b = bounds();
            const Point o = contentOffset();
            // Starting from the page nearest the drag's start, at most one page is turned: with a
            // size of 300 and a start at 300, ending at 390 is 0.3 of a page and goes to 600,
            // while 360 is 0.2 and returns to 300. A size of zero would divide by zero, so the
            // offset is kept.
            auto page = [](double start, double now, double size) {
                if (size <= 0)
                    return now;
                const double from = std::round(start / size);
                const double moved = (now - start) / size;
                const double to = moved > 0.25 ? from + 1 : moved < -0.25 ? from - 1 : from;
                return to * size;
            };
            applyOffset_(clampedOffset(
                {page(m_offsetAtStart.x, o.x, b.width()), page(m_offsetAtStart.y, o.y, b.height())}));
        }
        // Told after the page has settled, so the delegate reads the final offset; false because
        // no movement follows.
        if (auto d = delegate())
            d->scrollViewDidEndDragging(*this, false);
    }
}

void ScrollView::touchesCancelled(const TouchSet& touches, const TouchEvent& event) {
    if (m_handedOver) {
        for (auto& t : touches)
            m_handedOver = m_handedOver && t->id != m_touchId;
        View::touchesCancelled(touches, event);
        return;
    }
    // A cancelled touch is no tap: tracking stops and the offset stays where it is.
    for (auto& t : touches)
        if (t->id == m_touchId)
            m_tracking = m_dragging = false;
}

} // namespace orvane::platform::ui
