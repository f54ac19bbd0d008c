// The stand-in member of the instrument panel family: until an instrument's own panel lands, it shows
// the instrument's name over a plain face, the perspective keyboard of the instrument (3D form) or the
// scaled mini keyboard (flat form), and the octave buttons, and answers the family's interface.
#pragma once

#include "app/panels/BramelInstrumentPanel.h"
#include "platform/ui/Label.h"

namespace orvane::app::widgets {
class ZX9MiniKeyboardViewController;
}

namespace vesk::bramel {

class BramelStandInPanel : public BramelInstrumentPanel {
public:
    BramelStandInPanel(int instrumentType, bool flat);
    ~BramelStandInPanel() override;

    int instrumentType() const override { return m_type; }
    bool isFlat() const override { return m_flat; }
    void setUilayer(vesk::dspif::TrackUILayer* layer) override { m_uiLayer = layer; }
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) override { m_programLayer = layer; }
    void setDelegate(std::weak_ptr<BramelInstrumentPanelDelegate> delegate) override {
        m_delegate = std::move(delegate);
    }
    void setKeyboardDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate) override;
    void setScaleHost(vesk::zx9app::scale::ScaleHost* host) override;
    std::shared_ptr<Bramel3DKeyboardView> keyboard() override;
    std::shared_ptr<orvane::platform::ui::Button> octave3dButton() override;
    std::shared_ptr<orvane::platform::ui::Button> octaveDownButton() override;
    std::shared_ptr<orvane::platform::ui::Button> octaveUpButton() override;

    vesk::dspif::TrackUILayer* uilayer() const { return m_uiLayer; }
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    const std::shared_ptr<orvane::app::widgets::ZX9MiniKeyboardViewController>& miniKeyboard() const {
        return m_mini;
    }
    const std::shared_ptr<orvane::platform::ui::Label>& nameLabel() const { return m_nameLabel; }

    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    int m_type;
    bool m_flat;
    vesk::dspif::TrackUILayer* m_uiLayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    vesk::zx9app::scale::ScaleHost* m_scaleHost = nullptr;
    std::weak_ptr<BramelInstrumentPanelDelegate> m_delegate;
    std::weak_ptr<Bramel3DKeyboardViewDelegate> m_keyboardDelegate;
    std::shared_ptr<orvane::platform::ui::Label> m_nameLabel;
    std::shared_ptr<Bramel3DKeyboardView> m_keyboard;
    std::shared_ptr<orvane::app::widgets::ZX9MiniKeyboardViewController> m_mini;
    std::shared_ptr<orvane::platform::ui::Button> m_octave3d;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveDown;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveUp;
};

} // namespace vesk::bramel
