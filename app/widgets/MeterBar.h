// What the header's two meters share: a layer holding one coloured bar sublayer (kept only weakly),
// framed again only when its frame differs from the one it has.
#pragma once

#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>

namespace orvane::app::widgets {

class MeterBarLayer : public platform::ui::Layer {
public:
    MeterBarLayer();
    void setMeterColor(const platform::ui::Color& color);
    // Sets the frame and places the bar again (hides Layer::setFrame on purpose).
    void setFrame(const platform::ui::Rect& frame);
    std::shared_ptr<platform::ui::Layer> meterLayer() const { return m_meterLayer.lock(); }
    // How many times the bar was framed again (the meters skip what would change nothing).
    std::uint64_t barFrameChanges() const { return m_barFrameChanges; }

protected:
    virtual void placeBar_() = 0;
    // Layers change without implicit animation: the bar jumps.
    void setBarFrame_(const platform::ui::Rect& frame);

private:
    std::weak_ptr<platform::ui::Layer> m_meterLayer;
    std::uint64_t m_barFrameChanges = 0;
};

} // namespace orvane::app::widgets
