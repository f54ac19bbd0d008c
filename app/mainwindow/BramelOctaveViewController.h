// The octave popover of the 3D panels: the range of the perspective keyboard and two buttons that step
// the octave position; the change itself is left to the delegate (the program screen).
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace vesk::zx9app::scale {
class ScaleHost;
}

namespace vesk::bramel {

class BramelOctaveViewControllerDelegate {
public:
    virtual ~BramelOctaveViewControllerDelegate() = default;
    virtual void octaveChanged(int position) = 0;
};

class BramelOctaveViewController : public orvane::platform::ui::ViewController {
public:
    BramelOctaveViewController();

    void setScaleHost(vesk::zx9app::scale::ScaleHost* host) { m_scaleHost = host; }
    void setDelegate(std::weak_ptr<BramelOctaveViewControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    int retrieveOctavePosition() const;
    static int clampOctaveValue(int value);
    void updateOctaveLabel();
    void octaveDownButtonPushed();
    void octaveUpButtonPushed();

    const std::shared_ptr<orvane::platform::ui::Label>& octaveLabel() const { return m_octaveLabel; }
    const std::shared_ptr<orvane::platform::ui::Button>& octaveDownButton() const {
        return m_octaveDownButton;
    }
    const std::shared_ptr<orvane::platform::ui::Button>& octaveUpButton() const { return m_octaveUpButton; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    vesk::zx9app::scale::ScaleHost* m_scaleHost = nullptr;
    std::weak_ptr<BramelOctaveViewControllerDelegate> m_delegate;
    std::shared_ptr<orvane::platform::ui::Label> m_octaveLabel;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveDownButton;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveUpButton;
};

} // namespace vesk::bramel
