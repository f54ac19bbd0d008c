/*
 * Animates a spinner with a repeating timer that advances a step counter and requests a redraw.
 * Drawing derives each spoke's brightness from that counter alone.
 */
#include "app/info/BramelActivityIndicatorView.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>
#include <numbers>

namespace vesk::bramel {

using namespace orvane::platform::ui;

BramelActivityIndicatorView::BramelActivityIndicatorView() : View(Rect{0, 0, kSize, kSize}) {
    setHidden(true);
}

BramelActivityIndicatorView::~BramelActivityIndicatorView() {
    stopAnimating();
}

void BramelActivityIndicatorView::startAnimating() {
    setHidden(false);
    // A second start keeps the running timer, so the spinner does not speed up.
    if (m_timer)
        return;
    // The callback captures a raw this, so it tests the lifetime token before touching members.
    std::weak_ptr<const void> alive = lifetime();
    m_timer = Timer::schedule(kStepSeconds, true, [this, alive](Timer&) {
        if (alive.expired())
            return;
        m_step = (m_step + 1) % kSpokes;
        setNeedsDisplay();
    });
}

void BramelActivityIndicatorView::stopAnimating() {
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
    setHidden(true);
}

void BramelActivityIndicatorView::draw(GraphicsContext& context, const Rect&) {
    const Rect b = bounds();
    const Point c{b.midX(), b.midY()};
    const double outer = std::min(b.width(), b.height()) / 2.0;
    for (int i = 0; i < kSpokes; ++i) {
        const double angle = 2.0 * std::numbers::pi * i / kSpokes;
        // Steps since spoke i was brightest; adding kSpokes keeps the remainder from going
        // negative. At step 2, spoke 2 has age 0 and alpha 1, while spoke 3 has age 11 and alpha
        // 0.25.
        const int age = (m_step - i + kSpokes) % kSpokes;
        const double alpha = 1.0 - 0.75 * age / double(kSpokes - 1);
        const Point a{c.x + std::cos(angle) * outer * 0.45, c.y + std::sin(angle) * outer * 0.45};
        const Point e{c.x + std::cos(angle) * outer * 0.95, c.y + std::sin(angle) * outer * 0.95};
        context.drawLine(a, e, Color::white(0.85, alpha), 2.0);
    }
}

} // namespace vesk::bramel
