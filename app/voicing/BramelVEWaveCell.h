// The sub-oscillator sample cell of the synthesizer's grid: a parameter cell bound to the sample's file
// number (384) that also draws the sample's waveform beside its knob. The waveform can be zoomed
// (1 to 50) and scrolled; the part of the sample that plays (start, loop start, end from parameters
// 376 to 378, mirrored when 375 plays it in reverse) is shown unmasked, and a line follows the playing
// position 30 times a second. `PXPelleonSampleRegionEditView` draws the markers and lets them be
// dragged; the drags are shown only, never written to the instance (the next refresh puts the markers
// back on the parameter values). Main thread only, including the decoding of the sample file.
#pragma once

#include "app/voicing/BramelVECell.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::selvan {
class SelvanPCMSample;
}

namespace vesk::voicing {

// The bars of a waveform image w x h points wide and high, for a scroll offset z (points), zoom s and
// the sample's interleaved 16-bit frames: one bar per point column from the minimum to the maximum of
// the frames the column covers. None when the sample has fewer than 2 frames or w is not positive.
std::vector<orvane::platform::ui::Rect> waveformBars(const std::int16_t* data, std::size_t samples,
                                                     std::uint32_t frames, std::uint32_t channels, double w,
                                                     double h, double z, double s);
// The picture of those bars in `color`, mirrored left to right when `mirrored`.
orvane::platform::ui::Image waveformImage(const std::vector<orvane::platform::ui::Rect>& bars,
                                          orvane::platform::ui::Size size,
                                          const orvane::platform::ui::Color& color, bool mirrored);

class WaveformHolderView : public orvane::platform::ui::View {
public:
    explicit WaveformHolderView(const orvane::platform::ui::Rect& frame = {});
    void setOnImage(const orvane::platform::ui::Image& image) { m_active->setImage(image); }
    void setOffImage(const orvane::platform::ui::Image& image) { m_inactive->setImage(image); }
    const orvane::platform::ui::Image& getActiveImage() const { return m_active->image(); }
    const orvane::platform::ui::Image& getOffImage() const { return m_inactive->image(); }
    // The part of the active image that shows (the rest shows the inactive one).
    void updateMask(const orvane::platform::ui::Rect& r);
    const orvane::platform::ui::Rect& maskRect() const { return m_maskRect; }
    double zoomScale = 1;
    double scrollOffset = 1;
    void layoutSubviews() override;

private:
    std::shared_ptr<orvane::platform::ui::ImageView> m_inactive;
    std::shared_ptr<orvane::platform::ui::ImageView> m_active;
    std::shared_ptr<orvane::platform::ui::ShapeLayer> m_mask;
    orvane::platform::ui::Rect m_maskRect;
};

class PXPelleonSampleRegionEditView : public orvane::platform::ui::Control {
public:
    explicit PXPelleonSampleRegionEditView(const orvane::platform::ui::Rect& frame = {});

    float startValue() const { return m_start; }
    float loopValue() const { return m_loop; }
    float lengthValue() const { return m_length; }
    void setStartValue(float v);
    void setLoopValue(float v);
    void setLengthValue(float v);
    std::uint64_t startSampleValue() const { return m_startFrames; }
    std::uint64_t loopSampleValue() const { return m_loopFrames; }
    std::uint64_t lengthSampleValue() const { return m_lengthFrames; }
    std::uint64_t numberOfFrames() const { return m_frames; }
    void setNumberOfFrames(std::uint64_t n);
    double zoom() const { return m_zoom; }
    void setZoom(double z);
    double scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(double o);
    double playbackLocationValue() const { return m_playback; }
    void setPlaybackLocationValue(double v);
    bool reverse() const { return m_reverse; }
    void setReverse(bool r);
    const orvane::platform::ui::Rect& activeRect() const { return m_activeRect; }
    std::int32_t trackingLineNumber() const { return m_trackingNumber; }
    bool isTracking() const override { return m_trackingLine; }

    // The lines, handles, loop region and playback line (for tests and screenshots).
    orvane::platform::ui::View& startLine() { return *m_lines[0]; }
    orvane::platform::ui::View& loopLine() { return *m_lines[1]; }
    orvane::platform::ui::View& endLine() { return *m_lines[2]; }
    orvane::platform::ui::View& loopHandle() { return *m_handles[1]; }
    orvane::platform::ui::View& highlightView() { return *m_highlight; }
    orvane::platform::ui::View& playbackLocationLine() { return *m_playbackLine; }
    // The rectangle in which a touch takes line `n` (0 start, 1 loop, 2 end).
    orvane::platform::ui::Rect hitArea(int n) const;

    bool pointInside(orvane::platform::ui::Point p,
                     const orvane::platform::ui::TouchEvent* event) const override;
    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;
    // The same steps by a point of the view.
    void beginTrackingAt(orvane::platform::ui::Point p);
    void trackTo(orvane::platform::ui::Point p);
    void resetTrackingStatus();
    void layoutViews();
    void layoutSubviews() override { layoutViews(); }

private:
    void recompute_();
    void paintHandles_();

    float m_start = 0, m_loop = 0, m_length = 0;
    std::uint64_t m_startFrames = 0, m_loopFrames = 0, m_lengthFrames = 0, m_frames = 0;
    double m_zoom = 1, m_scrollOffset = 0, m_playback = -1;
    bool m_reverse = false;
    bool m_trackingLine = false;
    std::int32_t m_trackingNumber = -1;
    orvane::platform::ui::Rect m_activeRect;
    std::shared_ptr<orvane::platform::ui::View> m_highlight;
    std::shared_ptr<orvane::platform::ui::View> m_playbackLine;
    std::shared_ptr<orvane::platform::ui::View> m_lines[3];
    std::shared_ptr<orvane::platform::ui::ImageView> m_handles[3];
};

class BramelVEWaveCell : public BramelVEParameterCell {
public:
    explicit BramelVEWaveCell(const orvane::platform::ui::Rect& frame = {0, 0, 600, 140});
    ~BramelVEWaveCell() override;

    void updateUI() override;
    void updateWaveform();
    void updatePlaybackRegion();
    void setCurrentSamplePath(const std::string& path);
    void setupWaveformImage();
    void updateWaveformImage();
    // Starts and stops the 1/30 s refresh of the playback line.
    void startUpdating();
    void stopUpdating();
    bool isUpdating() const;
    // The path the instance's parameters name now, and the one shown.
    std::string samplePath() const;
    const std::string& currentSamplePath() const { return m_currentPath; }
    bool reverse() const;
    std::uint32_t sampleFrames() const;

    WaveformHolderView& waveformView() { return *m_holder; }
    orvane::platform::ui::ScrollView& waveformScrollView() { return *m_scroll; }
    PXPelleonSampleRegionEditView& sampleRegion() { return *m_region; }
    // One zoom step as a pinch gives it (the scroll view's scale, then the images redrawn).
    void setZoomScale(double scale);

    void layoutSubviews() override;

private:
    class ScrollDelegate;
    void scrolled_();
    void zoomed_();
    float macroValue_(std::int32_t parameter) const;

    std::shared_ptr<WaveformHolderView> m_holder;
    std::shared_ptr<orvane::platform::ui::ScrollView> m_scroll;
    std::shared_ptr<PXPelleonSampleRegionEditView> m_region;
    std::shared_ptr<orvane::platform::ui::View> m_zoomView;
    std::shared_ptr<ScrollDelegate> m_scrollDelegate;
    std::unique_ptr<vesk::selvan::SelvanPCMSample> m_sample;
    std::string m_currentPath;
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
};

} // namespace vesk::voicing
