// The sample instrument's flat front panel: the program list of the 3D panel, seven knobs (attack,
// release and level are knobs too) and the scaled mini keyboard on a flat body; no logo.
#pragma once

#include "app/panels/BramelSamplePanel.h"

namespace vesk::bramel {

class BramelFlatSampleViewController : public BramelSamplePanel {
public:
    explicit BramelFlatSampleViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());

    void updateVariationDisplay() override;

protected:
    void setupOutlets() override;
};

} // namespace vesk::bramel
