// Which class shows which instrument in which form; instruments without a panel of their own yet show
// the stand-in.
#include "app/panels/BramelInstrumentPanel.h"

#include "app/panels/BramelAcousticPianoViewController.h"
#include "app/panels/BramelClavViewController.h"
#include "app/panels/BramelElectricPianoViewController.h"
#include "app/panels/BramelFlatClavViewController.h"
#include "app/panels/BramelFlatSampleViewController.h"
#include "app/panels/BramelFlatVAViewController.h"
#include "app/panels/BramelOrganViewController.h"
#include "app/panels/BramelSampleViewController.h"
#include "app/panels/BramelStandInPanel.h"
#include "app/panels/BramelVAViewController.h"
#include "core/program/BramelInstrumentType.h"

namespace vesk::bramel {

std::shared_ptr<BramelInstrumentPanel>
MakeInstrumentPanel(int instrumentType, bool flat, orvane::platform::foundation::NotificationCenter& center) {
    if (instrumentType < 0 || instrumentType >= kBramelInstrumentCount)
        return nullptr;
    if (!flat) {
        switch (instrumentType) {
        case BramelInstrumentAPiano:
            return std::make_shared<BramelAcousticPianoViewController>(center);
        case BramelInstrumentClav:
            return std::make_shared<BramelClavViewController>(center);
        case BramelInstrumentEPiano:
            return std::make_shared<BramelElectricPianoViewController>(center);
        case BramelInstrumentOrgan:
            return std::make_shared<BramelOrganViewController>(center);
        case BramelInstrumentSample:
            return std::make_shared<BramelSampleViewController>(center);
        case BramelInstrumentVA:
            return std::make_shared<BramelVAViewController>(center);
        default:
            break;
        }
    } else {
        // The flat piano and organ classes have no include named after them, so they come in
        // through one of the panel headers above. Check for that before dropping an include that
        // looks unused.
        switch (instrumentType) {
        case BramelInstrumentAPiano:
            return std::make_shared<BramelFlatAcousticPianoViewController>(center);
        case BramelInstrumentEPiano:
            return std::make_shared<BramelFlatElectricPianoViewController>(center);
        case BramelInstrumentClav:
            return std::make_shared<BramelFlatClavViewController>(center);
        case BramelInstrumentOrgan:
            return std::make_shared<BramelFlatOrganViewController>(center);
        case BramelInstrumentSample:
            return std::make_shared<BramelFlatSampleViewController>(center);
        case BramelInstrumentVA:
            return std::make_shared<BramelFlatVAViewController>(center);
        default:
            break;
        }
    }
    return std::make_shared<BramelStandInPanel>(instrumentType, flat);
}

} // namespace vesk::bramel
