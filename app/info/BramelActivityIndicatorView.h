// The loading spinner: twelve spokes, one brighter, turning while it animates; hidden when stopped.
#pragma once

#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

#include <memory>

namespace vesk::bramel {

class BramelActivityIndicatorView : public orvane::platform::ui::View {
public:
    static constexpr double kSize = 20.0;
    static constexpr int kSpokes = 12;
    // One step moves the bright spoke by one place, so twelve steps make a full turn in one
    // second.
    static constexpr double kStepSeconds = 1.0 / 12.0;

    BramelActivityIndicatorView();
    ~BramelActivityIndicatorView() override;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_timer != nullptr; }

    bool drawsContent() const override { return true; }
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;

private:
    // Doubles as the animating flag, so stopping must reset it as well as invalidate the timer.
    std::shared_ptr<orvane::platform::ui::Timer> m_timer;
    // Index of the brightest spoke, from 0 to kSpokes - 1; a restart continues from it.
    int m_step = 0;
};

} // namespace vesk::bramel
