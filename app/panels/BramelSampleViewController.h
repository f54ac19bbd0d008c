// The sample instrument's 3D front panel: the backlit program list, four edit knobs named by the
// current variation, attack, release and level faders, the logo of the sound's source, and the
// perspective keyboard.
#pragma once

#include "app/panels/BramelSamplePanel.h"

namespace vesk::bramel {

class BramelSampleViewController : public BramelSamplePanel {
public:
    // The words of the sound's sources that have a logo of their own.
    static constexpr const char* kPartnerLogoWord = "QUILLON"; // company 5
    static constexpr const char* kModelLogoWord = "TAVRA";     // company 1, package 5

    explicit BramelSampleViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());

    void updateVariationDisplay() override;
    // The logo's image name; empty for no logo.
    const std::string& logoImageName() const { return m_logoShown; }
    const std::shared_ptr<orvane::platform::ui::Layer>& packageLogo() const { return m_logo; }

protected:
    void setupOutlets() override;

private:
    std::shared_ptr<orvane::platform::ui::Layer> m_logo;
    std::string m_logoShown;
};

} // namespace vesk::bramel
