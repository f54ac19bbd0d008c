// A view that shows a part of a larger content: the content offset is the origin of its bounds, so
// subviews are placed in content coordinates. A finger drag (or the mouse wheel) moves the offset
// within the content size plus insets; with paging, a drag ends on a whole page. A drag or a wheel turn
// along an axis the content has no room on goes on to a scroll view that holds this one. A view for zooming
// is scaled between the minimum and maximum zoom scale, by the program or by pinching two fingers (the
// content point between the fingers stays under them). Main thread only.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace orvane::platform::ui {

class ScrollView;
class PinchGestureRecognizer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewDidZoom(ScrollView&) {}
    // A pinch begins to zoom `view`, and ends at `scale`.
    virtual void scrollViewWillBeginZooming(ScrollView&, View* /*view*/) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
    virtual std::shared_ptr<View> viewForZooming(ScrollView&) { return nullptr; }
};

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});

    Point contentOffset() const { return bounds().origin; }
    // Moves the offset (not clamped: programs may place it anywhere; drags stay in range).
    void setContentOffset(Point offset, bool animated = false);
    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    const EdgeInsets& contentInset() const { return m_contentInset; }
    void setContentInset(const EdgeInsets& inset) { m_contentInset = inset; }
    // The smallest and largest offsets a drag reaches.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Point clampedOffset(Point offset) const;

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p) { m_paging = p; }
    bool isDragging() const { return m_dragging; }
    // Scrolls so that `rect` (content coordinates) is visible, moving as little as possible.
    void scrollRectToVisible(const Rect& rect, bool animated = false);

    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minZoom; }
    double maximumZoomScale() const { return m_maxZoom; }
    // Two fingers zoom only while the maximum is above the minimum.
    void setMinimumZoomScale(double s);
    void setMaximumZoomScale(double s);
    bool isZooming() const { return m_zooming; }
    // The recogniser that zooms under two fingers.
    const std::shared_ptr<PinchGestureRecognizer>& pinchGestureRecognizer() const { return m_pinch; }

    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }

    // A wheel turn over the view, in points (positive dy scrolls the content up, towards its end).
    virtual void scrollByWheel(double dx, double dy);
    // A wheel turn that reached the view from the window: scrolled where the content has room along the
    // turn; a turn up or down over content that only has room sideways scrolls it sideways (a row of
    // cards). False when the content has no room along the turn: a scroll view holding this one may take it.
    bool wheelTurned(double dx, double dy);
    // Whether the content has room to move along x (or y).
    bool scrollsAlongX() const;
    bool scrollsAlongY() const;

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override;
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override;
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override;

    // Distance a touch moves before it counts as a drag rather than a tap.
    static constexpr double kDragSlop = 8.0;

protected:
    // A touch that began and ended without dragging (tables select their row with it).
    virtual void tapped(Point /*contentPoint*/) {}
    // The offset changed (tables lay out their visible rows here).
    virtual void didScroll() {}

private:
    void applyOffset_(Point offset);
    void pinched_(PinchGestureRecognizer& pinch);
    // A drag along an axis this view has no room on goes to a scroll view that holds it (a list of
    // songs inside a card of a sideways row); true when handed over.
    bool handOver_(const std::shared_ptr<Touch>& touch, double dx, double dy, const TouchEvent& event);

    Size m_contentSize;
    EdgeInsets m_contentInset;
    bool m_scrollEnabled = true;
    bool m_paging = false;
    bool m_dragging = false;
    bool m_tracking = false;
    // The touch went on to the scroll view above: its later phases follow it there.
    bool m_handedOver = false;
    int m_touchId = 0;
    Point m_touchStart;
    Point m_offsetAtStart;
    double m_zoomScale = 1.0;
    double m_minZoom = 1.0;
    double m_maxZoom = 1.0;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    std::shared_ptr<PinchGestureRecognizer> m_pinch;
    bool m_zooming = false;
    double m_zoomAtPinch = 1.0;
    Point m_pinchAnchor; // the unzoomed content point under the fingers when the pinch began
};

} // namespace orvane::platform::ui
