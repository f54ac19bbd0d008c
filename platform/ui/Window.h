// The root of a view tree shown by a host: it holds the root view controller, the presented screens
// (full screen, overlays and popovers) and turns raw touches into touch phases delivered to the views
// they began in.
#pragma once

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <vector>

namespace orvane::platform::ui {

class ViewController;
class GestureRecognizer;
class HoverGestureRecognizer;

struct TouchInput {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    Point location; // window coordinates
    TouchType type = TouchType::Direct;
};

class Window : public View {
public:
    explicit Window(const Rect& frame);
    ~Window() override;
    // Every window of the process that exists now, oldest first (main thread only).
    static std::vector<Window*> allWindows();

    void setRootViewController(std::shared_ptr<ViewController> vc);
    const std::shared_ptr<ViewController>& rootViewController() const { return m_root; }

    // One batch of touch changes at one time stamp (several fingers may change at once). Touches that
    // begin are hit-tested; every later phase goes to the view the touch began in. A view that does not
    // take several touches gets only its first.
    void dispatchTouches(const std::vector<TouchInput>& batch, double timestamp);
    // Ends every live touch as cancelled (the host lost its input).
    void cancelAllTouches(double timestamp);
    std::size_t liveTouchCount() const { return m_touches.size(); }

    // Typed keys go to the first responder; an Escape it does not take goes to the topmost presented
    // screen (see ViewController::escapePressed). False when nothing took the key.
    bool dispatchKey(const KeyInput& key);
    // A wheel turn at a window location scrolls the innermost scroll view there (points; positive dy
    // towards the content's end); false when there is none.
    bool dispatchWheel(Point location, double dx, double dy);
    // The mouse pointer moved to a window location with no button held: the hover recognisers of the
    // view under it and of the views above that one follow it; those it left end.
    void dispatchHover(Point location);
    // The pointer left the window (or a button went down): every hover ends.
    void endHover();
    View* firstResponder() const;
    // Gives `view` the keyboard focus (null: none); the previous one is told first.
    bool setFirstResponder_(View* view);

    void layoutSubviews() override;

    // Presentation (ViewController::present and dismiss call these).
    bool presentFrom_(ViewController& presenter, std::shared_ptr<ViewController> vc, bool animated = false);
    void dismissFrom_(ViewController& presenter, bool animated = false);

private:
    std::shared_ptr<ViewController> m_root;
    std::map<int, std::shared_ptr<Touch>> m_touches;
    // The recognisers watching each live touch, and whether one of them took the touch from its view.
    struct Watchers {
        std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
        bool claimed = false;
    };
    std::map<int, Watchers> m_watchers;
    void claimTouches_(GestureRecognizer& recognizer, double timestamp);
    std::weak_ptr<View> m_firstResponder;
    std::vector<std::weak_ptr<HoverGestureRecognizer>> m_hovering;
};

} // namespace orvane::platform::ui
