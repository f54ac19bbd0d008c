// The clav's flat front panel: the 3D clav's switches, pickup rule, knobs and skins on a flat body
// with an upright mute fader and the scaled mini keyboard. An equal track UI layer or program layer
// set again still redraws everything.
#pragma once

#include "app/panels/BramelClavViewController.h"

class PXSlider;

namespace vesk::bramel {

class BramelFlatClavViewController : public BramelClavViewController {
public:
    static const BramelClavLook& LookFlat();

    explicit BramelFlatClavViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());

    void setUilayer(vesk::dspif::TrackUILayer* layer) override;
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) override;
    const std::shared_ptr<PXSlider>& flatMuteSlider() const { return m_flatMute; }

protected:
    void setupOutlets() override;
    VYControl* muteControl() const override;
    bool observesMacroParameterUpdated() const override { return false; }
    bool removesObserversOnWillDisappear() const override { return false; }

private:
    std::shared_ptr<PXSlider> m_flatMute;
};

} // namespace vesk::bramel
