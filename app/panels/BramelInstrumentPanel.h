// The instrument panel family: the front panel of one instrument in its 3D form (perspective keyboard,
// octave buttons) or its flat form (scaled mini keyboard). The program screen reaches every panel only
// through this interface; panels never call back into the screen. Main thread only.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <memory>

class Bramel3DKeyboardView;
class Bramel3DKeyboardViewDelegate;
namespace vesk::dspif {
class TrackUILayer;
}
namespace vesk::uilayer {
class BramelProgramLayer;
}
namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace vesk::bramel {

// What a panel may tell its owner; the panels of this family report nothing.
class BramelInstrumentPanelDelegate {
public:
    virtual ~BramelInstrumentPanelDelegate() = default;
};

class BramelInstrumentPanel : public orvane::platform::ui::ViewController {
public:
    // The instrument 0..5 and the form of this panel.
    virtual int instrumentType() const = 0;
    virtual bool isFlat() const = 0;

    // The instrument's macro values (null: the panel shows its defaults).
    virtual void setUilayer(vesk::dspif::TrackUILayer* layer) = 0;
    // The edited keyboard layer (variations are loaded through it); may be null.
    virtual void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) = 0;
    virtual void setDelegate(std::weak_ptr<BramelInstrumentPanelDelegate> delegate) = 0;
    // Flat panels: the note output of their mini keyboard and the scale it plays.
    virtual void setKeyboardDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate) = 0;
    virtual void setScaleHost(vesk::zx9app::scale::ScaleHost* host) = 0;

    // 3D panels: the perspective keyboard and the button that opens the octave popover (null on flat
    // panels). Both forms: the two octave step buttons. The view is loaded on the first call.
    virtual std::shared_ptr<Bramel3DKeyboardView> keyboard() = 0;
    virtual std::shared_ptr<orvane::platform::ui::Button> octave3dButton() = 0;
    virtual std::shared_ptr<orvane::platform::ui::Button> octaveDownButton() = 0;
    virtual std::shared_ptr<orvane::platform::ui::Button> octaveUpButton() = 0;
};

// Makes the panel of an instrument 0..5 in its 3D or flat form; null for another type. The panel
// follows the engine's notifications on `center`.
std::shared_ptr<BramelInstrumentPanel>
MakeInstrumentPanel(int instrumentType, bool flat,
                    orvane::platform::foundation::NotificationCenter& center =
                        orvane::platform::foundation::NotificationCenter::defaultCenter());

} // namespace vesk::bramel
