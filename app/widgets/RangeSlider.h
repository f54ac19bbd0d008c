// A two-thumb slider selecting a sub-range of 0..1 (the developer macro screens): always 30 points
// high, thumbs as high as the control, travel W - 2H, and the ends kept at least `minimumRangeLength`
// of the travel apart. Main thread only.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"

#include <memory>

// Holds the selection as fractions and the thumb frames as their picture. A new way of changing
// m_min or m_max has to call placeThumbs_ afterwards, as the setters do, or the thumbs and the
// strip between them stay where they were.
class RangeSlider : public orvane::platform::ui::Control {
public:
    static constexpr double kHeight = 30.0;
    // Left and right margin of the track inside the bounds.
    static constexpr double kTrackInset = 5.0;

    explicit RangeSlider(const orvane::platform::ui::Rect& frame = {});

    double min() const { return m_min; }
    double max() const { return m_max; }
    double minimumRangeLength() const { return m_minimumRangeLength; }
    // Clamped to 0..1; no event.
    void setMin(double value);
    void setMax(double value);
    // A fraction of the travel, not points: 0.25 on a travel of 240 keeps the thumbs 60 points
    // further apart than touching.
    void setMinimumRangeLength(double value);
    void setMinThumbImage(const orvane::platform::ui::Image& image);
    void setMaxThumbImage(const orvane::platform::ui::Image& image);
    void setTrackImage(const orvane::platform::ui::Image& image);
    void setInRangeTrackImage(const orvane::platform::ui::Image& image);

    // These references point into views the slider shares ownership of, so they must not outlive
    // it unless the view is kept alive elsewhere.
    orvane::platform::ui::ImageView& minSlider() { return *m_minSlider; }
    orvane::platform::ui::ImageView& maxSlider() { return *m_maxSlider; }
    orvane::platform::ui::ImageView& trackImageView() { return *m_trackImageView; }
    orvane::platform::ui::ImageView& inRangeTrackImageView() { return *m_inRangeTrackImageView; }

    void layoutSubviews() override;
    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;
    // True only while a thumb is held; a touch that began beside both thumbs does not count.
    bool isTracking() const override { return m_trackingSlider != nullptr; }

private:
    double travel_() const;
    void placeThumbs_();
    void placeInRangeTrack_();
    // Sets the track's whole frame but just the vertical part of the in-range strip;
    // placeInRangeTrack_ supplies the rest.
    void frameTrack_(double imageHeight);
    double m_min = 0;
    double m_max = 1;
    double m_minimumRangeLength = 0;
    std::shared_ptr<orvane::platform::ui::ImageView> m_backgroundImageView;
    std::shared_ptr<orvane::platform::ui::ImageView> m_trackImageView;
    std::shared_ptr<orvane::platform::ui::ImageView> m_inRangeTrackImageView;
    std::shared_ptr<orvane::platform::ui::ImageView> m_minSlider;
    std::shared_ptr<orvane::platform::ui::ImageView> m_maxSlider;
    // Not owned: points at m_minSlider's or m_maxSlider's view during a drag, and is null
    // otherwise.
    orvane::platform::ui::View* m_trackingSlider = nullptr;
    // The last touch x in the control's coordinates; touchesMoved works from differences to it.
    double m_lastX = 0;
};
