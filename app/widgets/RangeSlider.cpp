/*
 * Turns drags of two thumbs along a track into a pair of fractions. Setters and layout go from the
 * stored fractions to thumb frames through placeThumbs_, while a drag moves the frames first,
 * derives the fractions from them and sends ValueChanged when either differs. Both directions
 * share one mapping: min thumb x = travel * min, max thumb x = height + travel * max. Both end by
 * fitting the in-range strip to the thumbs, which reads the track's frame, so that frame has to be
 * set first.
 */
#include "app/widgets/RangeSlider.h"

#include <algorithm>
#include <cmath>

using namespace orvane::platform::ui;

namespace {

// Applied in the base initializer, so bounds() already has the fixed height when the constructor
// body sizes its views.
Rect withHeight(Rect frame) {
    frame.size.height = RangeSlider::kHeight;
    return frame;
}

} // namespace

RangeSlider::RangeSlider(const Rect& frame) : Control(withHeight(frame)) {
    setClipsToBounds(false);
    const double h = kHeight;
    m_backgroundImageView = std::make_shared<ImageView>(Image{}, bounds());
    m_trackImageView = std::make_shared<ImageView>();
    m_inRangeTrackImageView = std::make_shared<ImageView>();
    m_minSlider = std::make_shared<ImageView>(Image{}, Rect(0, 0, h, h));
    m_maxSlider = std::make_shared<ImageView>(Image{}, Rect(0, 0, h, h));
    for (auto& thumb : {m_minSlider, m_maxSlider}) {
        thumb->setBackgroundColor(Color::white(1));
        thumb->setContentMode(ContentMode::ScaleToFill);
    }
    for (auto& v :
         {m_backgroundImageView, m_trackImageView, m_inRangeTrackImageView, m_minSlider, m_maxSlider}) {
        // The image views take no touches themselves; touchesBegan tests the thumb frames in the
        // control's own coordinates.
        v->setUserInteractionEnabled(false);
        addSubview(v);
    }
    placeThumbs_();
}

// Each thumb takes one height off the width, so equal values leave the thumbs side by side: 300 by
// 30 gives 240.
double RangeSlider::travel_() const {
    return bounds().width() - 2 * bounds().height();
}

void RangeSlider::setMin(double value) {
    m_min = std::clamp(value, 0.0, 1.0);
    placeThumbs_();
}

void RangeSlider::setMax(double value) {
    m_max = std::clamp(value, 0.0, 1.0);
    placeThumbs_();
}

void RangeSlider::setMinimumRangeLength(double value) {
    m_minimumRangeLength = std::clamp(value, 0.0, 1.0);
    placeThumbs_();
}

void RangeSlider::setMinThumbImage(const Image& image) {
    // The white placeholder would otherwise show through transparent parts of the image.
    m_minSlider->setBackgroundColor(Color::clear());
    m_minSlider->setImage(image);
}

void RangeSlider::setMaxThumbImage(const Image& image) {
    m_maxSlider->setBackgroundColor(Color::clear());
    m_maxSlider->setImage(image);
}

void RangeSlider::frameTrack_(double imageHeight) {
    const Rect b = bounds();
    // Centred, and cut to the control's height: in 30 points, an image 10 high gets y 10, one 40
    // high gets y 0 and height 30.
    m_trackImageView->setFrame({kTrackInset, std::max((b.height() - imageHeight) / 2, 0.0),
                                b.width() - 2 * kTrackInset, std::min(b.height(), imageHeight)});
    Rect inRange = m_inRangeTrackImageView->frame();
    inRange.origin.y = m_trackImageView->frame().minY();
    inRange.size.height = m_trackImageView->frame().height();
    m_inRangeTrackImageView->setFrame(inRange);
}

void RangeSlider::setTrackImage(const Image& image) {
    m_trackImageView->setImage(image);
    frameTrack_(image.size().height);
}

void RangeSlider::setInRangeTrackImage(const Image& image) {
    Rect inRange = m_inRangeTrackImageView->frame();
    inRange.origin.y = m_trackImageView->frame().minY();
    inRange.size.height = m_trackImageView->frame().height();
    m_inRangeTrackImageView->setFrame(inRange);
    // Stretchable: the caps keep their size, the middle column and row stretch.
    const Size s = image.size();
    // A 12 by 10 image gives caps 4 and 8, so the stretching cell is {4/12, 8/10, 1/12, 1/10}.
    // Tiny images would give negative caps, hence the max with 0 below.
    const double leftCap = std::trunc(s.width / 2 - 2), topCap = std::trunc(s.height - 2);
    if (s.width > 0 && s.height > 0)
        m_inRangeTrackImageView->layer().setContentsCenter({std::max(leftCap, 0.0) / s.width,
                                                            std::max(topCap, 0.0) / s.height, 1.0 / s.width,
                                                            1.0 / s.height});
    m_inRangeTrackImageView->setImage(image);
}

void RangeSlider::layoutSubviews() {
    // Passing the current height back keeps it, while the width follows the new bounds.
    frameTrack_(m_trackImageView->frame().height());
    placeThumbs_();
}

void RangeSlider::placeThumbs_() {
    const double h = bounds().height(), t = travel_();
    const double y = kHeight / 2 - h / 2;
    const double upper = h + t * m_max;
    // The max thumb has priority: the min thumb is drawn further left if the two would come closer
    // than the minimum length. m_min itself is not changed.
    const double lower = std::min(t * m_min, upper - h - t * m_minimumRangeLength);
    m_maxSlider->setFrame({upper, y, h, h});
    m_minSlider->setFrame({lower, y, h, h});
    placeInRangeTrack_();
}

void RangeSlider::placeInRangeTrack_() {
    const double h = bounds().height();
    const Rect lower = m_minSlider->frame(), upper = m_maxSlider->frame(), track = m_trackImageView->frame();
    // Runs from the middle of one thumb to the middle of the other: thumbs at 60 and 210, 30 wide,
    // give x 75 and width 150.
    m_inRangeTrackImageView->setFrame(
        {lower.minX() + h / 2, track.minY(), upper.minX() - lower.minX(), track.height()});
}

void RangeSlider::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    const Point p = touches.front()->locationInView(this);
    m_lastX = p.x;
    m_trackingSlider = nullptr;
    if (m_minSlider->frame().contains(p))
        m_trackingSlider = m_minSlider.get();
    else if (m_maxSlider->frame().contains(p))
        m_trackingSlider = m_maxSlider.get();
}

void RangeSlider::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    const double x = touches.front()->locationInView(this).x;
    const double d = x - m_lastX;
    m_lastX = x;
    if (m_trackingSlider == nullptr)
        return;
    const double w = bounds().width(), h = bounds().height(), t = travel_(), gap = t * m_minimumRangeLength;
    Rect lower = m_minSlider->frame(), upper = m_maxSlider->frame();
    if (m_trackingSlider == m_minSlider.get()) {
        // The inner max keeps the upper bound from falling below 0, as std::clamp requires low <=
        // high.
        lower.origin.x = std::clamp(lower.minX() + d, 0.0, std::max(0.0, t * (1 - m_minimumRangeLength)));
        // A thumb that comes too close pushes the other along. With travel 240 and minimum length
        // 0.25, a min thumb at 120 pushes the max thumb to at least 210, giving 0.5 and 0.75.
        upper.origin.x = std::max(upper.minX(), lower.minX() + h + gap);
    } else {
        upper.origin.x = std::clamp(upper.minX() + d, h + gap, std::max(h + gap, w - h));
        lower.origin.x = std::min(lower.minX(), upper.minX() - h - gap);
    }
    m_minSlider->setFrame(lower);
    m_maxSlider->setFrame(upper);
    const double newMin = t > 0 ? std::max(lower.minX() / t, 0.0) : 0.0;
    const double newMax = t > 0 ? std::min((upper.minX() - h) / t, 1.0) : 1.0;
    // Both values are stored before the event goes out, so a handler reads a matching pair.
    if (newMin != m_min || newMax != m_max) {
        m_min = newMin;
        m_max = newMax;
        sendActions(ControlEvent::ValueChanged);
    }
    placeInRangeTrack_();
}

void RangeSlider::touchesEnded(const TouchSet&, const TouchEvent&) {
    // Cleared before the event, so isTracking() is already false in a handler.
    m_trackingSlider = nullptr;
    sendActions(ControlEvent::TouchUpInside);
}

void RangeSlider::touchesCancelled(const TouchSet&, const TouchEvent&) {
    m_trackingSlider = nullptr;
    sendActions(ControlEvent::TouchCancel);
}
