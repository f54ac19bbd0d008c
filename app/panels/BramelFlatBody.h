// The body of a flat instrument panel: a wooden floor behind everything, a shade from the top of the
// view down to the body, and the body itself, a 736 x 378 point design scaled as one piece, centred and
// standing on the bottom of the safe area. The scaled mini keyboard covers the whole body; touches on
// its empty area reach the controls below it. Main thread only.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class Bramel3DKeyboardViewDelegate;

namespace orvane::platform::ui {
class ViewController;
}
namespace orvane::app::widgets {
class ZX9MiniKeyboardViewController;
}
namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace vesk::bramel {

class BramelFlatBody {
public:
    static constexpr double kWidth = 736;
    static constexpr double kHeight = 378;
    static constexpr double kMinimumShade = 10;

    // The body's frame in a view of `bounds` with these safe-area insets.
    static orvane::platform::ui::Rect BodyFrame(const orvane::platform::ui::Rect& bounds,
                                                const orvane::platform::ui::EdgeInsets& safe);

    ~BramelFlatBody();

    // Floor and shade on the root view's layer, then the body showing `background` on the root view.
    void build(orvane::platform::ui::View& root, const std::string& background);
    // The mini keyboard as a child of `owner`, its view on the body (above what is there so far).
    void addMiniKeyboard(orvane::platform::ui::ViewController& owner,
                         std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate, int instrumentType,
                         vesk::zx9app::scale::ScaleHost* scaleHost);
    // Places floor, shade, body and keyboard for the root view's bounds and safe area.
    void layout(orvane::platform::ui::View& root);
    // Detaches the mini keyboard from its parent.
    void releaseKeyboard();

    const std::shared_ptr<orvane::platform::ui::View>& baseView() const { return m_baseView; }
    const std::shared_ptr<orvane::platform::ui::Layer>& floorLayer() const { return m_floorLayer; }
    const std::shared_ptr<orvane::platform::ui::GradientLayer>& shadowLayer() const { return m_shadowLayer; }
    const std::shared_ptr<orvane::app::widgets::ZX9MiniKeyboardViewController>&
    keyboardViewController() const {
        return m_keyboard;
    }

private:
    std::shared_ptr<orvane::platform::ui::Layer> m_floorLayer;
    std::shared_ptr<orvane::platform::ui::GradientLayer> m_shadowLayer;
    std::shared_ptr<orvane::platform::ui::View> m_baseView;
    std::shared_ptr<orvane::app::widgets::ZX9MiniKeyboardViewController> m_keyboard;
};

} // namespace vesk::bramel
