/*
 * Builds a clear layer with one coloured bar inside and has the subclass place that bar each time
 * the layer's frame is set.
 */
#include "app/widgets/MeterBar.h"

namespace orvane::app::widgets {

using namespace platform::ui;

MeterBarLayer::MeterBarLayer() {
    setBackgroundColor(Color::clear());
    auto bar = Layer::make();
    addSublayer(bar);
    m_meterLayer = bar;
}

void MeterBarLayer::setMeterColor(const Color& color) {
    if (auto bar = m_meterLayer.lock())
        bar->setBackgroundColor(color);
}

void MeterBarLayer::setFrame(const Rect& frame) {
    Layer::setFrame(frame);
    placeBar_();
}

void MeterBarLayer::setBarFrame_(const Rect& frame) {
    auto bar = m_meterLayer.lock();
    // An equal frame returns here, so the counter goes up only when the bar really changes.
    if (!bar || bar->frame() == frame)
        return;
    bar->setFrame(frame);
    ++m_barFrameChanges;
}

} // namespace orvane::app::widgets
