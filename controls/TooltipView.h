// Value pop-ups: while a knob turns, a small bubble above it shows an optional description line over
// the value text. TooltipView places bubbles over controls of one screen, fills in their texts and
// throws away faded ones; each TooltipSubView fades and scales in when shown and fades out on its own
// after a hold time without updates. A bubble placed over a control (through convertFrame) stays while
// a touch holds that control, and its hold time runs from the release.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>
#include <vector>

struct TooltipStyle {
    orvane::platform::ui::Color textColor{0, 0, 0, 1};
    orvane::platform::ui::Color textBackgroundColor = orvane::platform::ui::Color::white(1, 0.8);
    orvane::platform::ui::Color borderColor = orvane::platform::ui::Color::white(1, 0.95);
    orvane::platform::ui::Font textFont;
    orvane::platform::ui::Font descriptionFont;
    double holdTime = 0.5; // seconds a bubble stays after its last update
    orvane::platform::ui::EdgeInsets textEdgeInsets;
    double textHeightMargin = 0;
};

class TooltipSubView : public orvane::platform::ui::View {
public:
    static constexpr double kFadeInSeconds = 0.15;
    static constexpr double kFadeOutSeconds = 0.1;
    // How often a bubble whose control is held looks whether the touch has ended.
    static constexpr double kReleaseCheckSeconds = 0.1;

    TooltipSubView(const orvane::platform::ui::Rect& frame, const TooltipStyle& style);
    ~TooltipSubView() override;

    void setValueDisplay(const std::string& value, const std::string* description);
    void applyStyle(const TooltipStyle& style);
    void invalidateTimer();
    // Stops the timer, marks the bubble hidden, stops its animations, makes it transparent and takes it
    // out of its parent.
    void dismiss();
    void hideTooltipWithAnimation();

    bool isTooltipHidden() const { return m_hiddenFlag; }
    orvane::platform::ui::View& backgroundView() { return *m_bubble; }
    orvane::platform::ui::Label& valueLabel() { return *m_valueLabel; }
    orvane::platform::ui::Label& descriptionLabel() { return *m_descLabel; }
    const std::string& valueStr() const { return m_valueStr; }
    const std::string& descStr() const { return m_descStr; }

    void updateLabelFrame();
    void presentTooltip();
    // The control the bubble stands over (none: the bubble fades after its hold time in any case).
    void setSource(std::weak_ptr<const orvane::platform::ui::View> source) { m_source = std::move(source); }
    bool pointInside(orvane::platform::ui::Point, const orvane::platform::ui::TouchEvent*) const override {
        return false;
    }

private:
    void scheduleHide_(double seconds);
    void holdTimeOver_();
    bool sourceHeld_() const;

    TooltipStyle m_style;
    bool m_hiddenFlag = true;
    bool m_waitingForRelease = false;
    std::weak_ptr<const orvane::platform::ui::View> m_source;
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
    std::string m_valueStr;
    std::string m_descStr;
    std::shared_ptr<orvane::platform::ui::View> m_bubble;
    std::shared_ptr<orvane::platform::ui::Label> m_descLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_valueLabel;
};

class TooltipView {
public:
    explicit TooltipView(const std::shared_ptr<orvane::platform::ui::View>& targetView);
    ~TooltipView();
    TooltipView(const TooltipView&) = delete;
    TooltipView& operator=(const TooltipView&) = delete;

    // The control's bounds in the target view's coordinates; the next setFrame places the bubble over
    // that control, which then holds it while touched.
    orvane::platform::ui::Rect convertFrame(const orvane::platform::ui::View& control);
    // Chooses the bubble for a control at `rect` (the bubble is the rectangle grown by 5 points).
    void setFrame(const orvane::platform::ui::Rect& rect);
    void setValueDisplay(const std::string& value, const std::string& description);
    void setValueDisplay(const std::string& value);
    void hide();

    void setHoldTime(double seconds);
    void setTextEdgeInsets(const orvane::platform::ui::EdgeInsets& insets);
    void setTextHeightMargin(double margin);
    void setTextColor(const orvane::platform::ui::Color& c);
    void setTextBackgroundColor(const orvane::platform::ui::Color& c);
    void setTextFont(const orvane::platform::ui::Font& f);
    void setDescriptionFont(const orvane::platform::ui::Font& f);
    void setBorderColor(const orvane::platform::ui::Color& c);

    const std::vector<std::shared_ptr<TooltipSubView>>& views() const { return m_views; }
    std::shared_ptr<TooltipSubView> currentView() const { return m_current.lock(); }
    const TooltipStyle& style() const { return m_style; }

private:
    void setDisplay_(const std::string& value, const std::string* description);
    void removeHiddenViews_();
    void restyle_();

    std::weak_ptr<orvane::platform::ui::View> m_target;
    std::vector<std::shared_ptr<TooltipSubView>> m_views;
    std::weak_ptr<TooltipSubView> m_current;
    std::weak_ptr<const orvane::platform::ui::View> m_pendingSource;
    TooltipStyle m_style;
};
