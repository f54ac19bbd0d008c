// Which class shows which instrument in which form; instruments without a panel of their own yet show
// the stand-in.
#include "app/panels/BramelInstrumentPanel.h"

#include "app/panels/BramelAcousticPianoViewController.h"
#include "app/panels/BramelClavViewController.h"
#include "app/panels/BramelOrganViewController.h"
#include "app/panels/BramelStandInPanel.h"
#include "core/program/BramelInstrumentType.h"

namespace vesk::bramel {

std::shared_ptr<BramelInstrumentPanel> MakeInstrumentPanel(int instrumentType, bool flat) {
    if (instrumentType < 0 || instrumentType >= kBramelInstrumentCount) return nullptr;
    if (!flat) {
        switch (instrumentType) {
        case BramelInstrumentAPiano: return std::make_shared<BramelAcousticPianoViewController>();
        case BramelInstrumentClav: return std::make_shared<BramelClavViewController>();
        case BramelInstrumentOrgan: return std::make_shared<BramelOrganViewController>();
        default: break;
        }
    }
    return std::make_shared<BramelStandInPanel>(instrumentType, flat);
}

}  // namespace vesk::bramel
