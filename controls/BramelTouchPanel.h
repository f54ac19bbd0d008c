// A transparent control laid over a picture of an instrument's front panel: it hands every touch with
// its location to a delegate, which decides what was hit. It sends no control events, keeps no touch
// state and does not pass touches on.
#pragma once

#include "platform/ui/Control.h"

#include <cstdint>
#include <memory>

class BramelTouchPanel;

class BramelTouchPanelDelegate {
public:
    virtual ~BramelTouchPanelDelegate() = default;
    // touchType: 1 began, 0 moved, 2 ended or cancelled.
    virtual void touchPanelTouched(BramelTouchPanel& panel, orvane::platform::ui::Point location,
                                   std::uint32_t touchType) = 0;
};

class BramelTouchPanel : public orvane::platform::ui::Control {
public:
    static constexpr std::uint32_t kTouchMoved = 0;
    static constexpr std::uint32_t kTouchBegan = 1;
    static constexpr std::uint32_t kTouchEnded = 2;

    explicit BramelTouchPanel(const orvane::platform::ui::Rect& frame);
    void setDelegate(std::weak_ptr<BramelTouchPanelDelegate> d) { m_delegate = std::move(d); }

    void touchesBegan(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesMoved(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesEnded(const orvane::platform::ui::TouchSet& touches,
                      const orvane::platform::ui::TouchEvent& event) override;
    void touchesCancelled(const orvane::platform::ui::TouchSet& touches,
                          const orvane::platform::ui::TouchEvent& event) override;

private:
    void report_(const orvane::platform::ui::TouchSet& touches, std::uint32_t type);
    std::weak_ptr<BramelTouchPanelDelegate> m_delegate;
};

// The root view of screens shown in popovers: lays itself out again when its safe-area insets change.
class BramelPopoverRootView : public orvane::platform::ui::View {
public:
    using View::View;
    void safeAreaInsetsDidChange() override { setNeedsLayout(); }
};
