// The app's integer value slider: a bar lit from the value to its right end, a square handle at the
// value with an optional value label, and a strip of traveler markers over the bar. Dragged by its
// handle only, it follows the finger's speed, and a quick flick moves it by one step. Main thread only.
#pragma once

#include "controls/KnobValueFormatter.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <vector>

class IZTTravelerIndicatorViewDataSource {
public:
    virtual ~IZTTravelerIndicatorViewDataSource() = default;
    // The rectangle to fill for marker `value`, in the indicator's coordinates.
    virtual orvane::platform::ui::Rect rectForValue(int value) const = 0;
};

// A transparent strip that fills the rectangle of every marker that is on.
class IZTTravelerIndicatorView : public orvane::platform::ui::View {
public:
    using View::View;
    std::int64_t numMaxInputs() const { return static_cast<std::int64_t>(m_inputs.size()); }
    // A new count replaces the markers by as many that are off.
    void setNumMaxInputs(std::int64_t count);
    // Markers outside 0..numMaxInputs-1 are ignored. Neither redraws by itself.
    void addInput(int index);
    void removeInput(int index);
    const std::vector<int>& inputs() const { return m_inputs; }
    // Held weakly: `lifetime` is the data source's own lifetime guard.
    void setDataSource(const IZTTravelerIndicatorViewDataSource* source, std::weak_ptr<const void> lifetime);

    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    std::vector<int> m_inputs;
    const IZTTravelerIndicatorViewDataSource* m_dataSource = nullptr;
    std::weak_ptr<const void> m_dataSourceLife;
};

class OVSlider : public orvane::platform::ui::Control, public IZTTravelerIndicatorViewDataSource {
public:
    static constexpr double kFlickSeconds = 0.12; // moves until then are ignored; a release before is a flick
    static constexpr double kFlickDistance = 10.0; // points a flick must travel (strictly more)
    static constexpr float kSpeedDivisor = 256.0f; // points per second for one value

    explicit OVSlider(const orvane::platform::ui::Rect& frame = {});

    int minValue() const { return m_minValue; }
    void setMinValue(int value);
    int resolution() const { return m_resolution; }
    void setResolution(int resolution);
    int maxValue() const { return m_minValue + m_resolution - 1; }
    int lowerValue() const { return m_lowerValue; }
    // Not clamped: a value outside the range keeps its number and draws the handle at the bar's end.
    void setLowerValue(int value) { setValue(value, false); }
    void setValue(int value, bool animated);
    float fValue() const { return m_fValue; }
    int knobStepSize() const { return 1; }

    orvane::platform::ui::EdgeInsets sliderInsets() const { return m_insets; }
    // Left and right are stored increased by half the handle's width.
    void setSliderInsets(const orvane::platform::ui::EdgeInsets& insets);
    orvane::platform::ui::Color sliderColor() const { return m_lightView->backgroundColor(); }
    void setSliderColor(const orvane::platform::ui::Color& c) { m_lightView->setBackgroundColor(c); }
    orvane::platform::ui::Color sliderBackgroundColor() const { return m_backgroundView->backgroundColor(); }
    void setSliderBackgroundColor(const orvane::platform::ui::Color& c) {
        m_backgroundView->setBackgroundColor(c);
    }
    void setFormatter(std::shared_ptr<const KnobValueFormatter> formatter);
    orvane::platform::ui::Label& valueLabel();

    // Clamped; value-changed when the value changed (returns whether it did).
    bool applyValue(int value);
    void changeValueByFlick(int value);
    void addInput(int index) { m_indicatorView->addInput(index); }
    void removeInput(int index) { m_indicatorView->removeInput(index); }
    orvane::platform::ui::Rect rectForValue(int value) const override;

    IZTTravelerIndicatorView& indicatorView() { return *m_indicatorView; }
    orvane::platform::ui::View& valueHandle() { return *m_valueHandle; }
    orvane::platform::ui::View& lightView() { return *m_lightView; }
    orvane::platform::ui::View& backgroundView() { return *m_backgroundView; }

    void layoutSubviews() override;
    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;
    bool isTracking() const override { return m_trackingKnob; }

private:
    orvane::platform::ui::Rect spanFrame_(int from, int to) const;
    orvane::platform::ui::Rect litFrame_() const;
    void placeBars_();
    void updateValueText_();

    int m_minValue = 0;
    int m_resolution = 128;
    int m_lowerValue = 32;
    float m_fValue = 32;
    orvane::platform::ui::Size m_handleSize{44, 44};
    orvane::platform::ui::EdgeInsets m_insets;
    std::shared_ptr<const KnobValueFormatter> m_formatter;
    std::shared_ptr<orvane::platform::ui::View> m_backgroundView;
    std::shared_ptr<orvane::platform::ui::View> m_lightView;
    std::shared_ptr<IZTTravelerIndicatorView> m_indicatorView;
    std::shared_ptr<orvane::platform::ui::View> m_valueHandle;
    std::shared_ptr<orvane::platform::ui::Label> m_upperLabel;
    double m_initialTime = 0;
    double m_trackingTime = 0;
    orvane::platform::ui::Point m_initialPosition;
    orvane::platform::ui::Point m_trackingPosition;
    bool m_isFirstMoveTracking = false;
    bool m_trackingKnob = false;
};
