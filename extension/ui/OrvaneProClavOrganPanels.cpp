// The clavinet's and the organ's front panels: rocker switches and selectors drawn as image layers under
// transparent touch surfaces that turn finger positions into parameter values.
#include <cmath>

#include "core/param/CParameter.h"
#include "extension/ui/OrvaneProPanels.h"
#include "extension/ui/OrvaneProScreens.h"

namespace orvane::lv2ui {

using namespace orvane::platform::ui;

namespace {
// The pointer shares ownership with the controller but points to its delegate part.
// shared_from_this needs a controller already held by a shared_ptr, so this cannot be called from
// a constructor.
std::shared_ptr<BramelTouchPanelDelegate> delegateOf(ViewController& vc, BramelTouchPanelDelegate* d) {
    return std::shared_ptr<BramelTouchPanelDelegate>(vc.shared_from_this(), d);
}

bool contains(const std::string& text, const char* code) {
    return text.find(code) != std::string::npos;
}

// For the clavinet's pickups, company 1's packages 4 and 12 are one.
std::int32_t pickupPackage(const vesk::uilayer::PackageDescriptor& p) {
    // Package 4 of company 1 is mapped to 12, so both compare equal in loadVariation; package 4 of
    // another company stays 4.
    return p.CompanyID == 1 && p.PackageID == 4 ? 12 : p.PackageID;
}
} // namespace

// ---- clavinet

OrvaneAUFlatClavViewController::OrvaneAUFlatClavViewController()
    : OrvaneAUFlatPanelViewController(2, 260, 7, "") {}

void OrvaneAUFlatClavViewController::setupOutlets() {
    levelKnob_ = addKnob({532, 100, 60, 60}, "Clav_Flat_Knob");
    noiseKnob_ = addKnob({432, 100, 60, 60}, "Clav_Flat_Knob");
    muteSlider_ = addFader({579, 117, 118, 30}, "Clav_Flat_MuteSlider", 1, 0);
    // The order fixes the numbers used by setSwitch_: 71 to 212 are switches 1 to 4, which are
    // also their parameter indices, 296 is switch 5 (C/D) and 343 is switch 6 (A/B). The same x
    // values appear again in touchPanelTouched and have to change with these.
    for (const double x : {71.0, 118.0, 165.0, 212.0, 296.0, 343.0})
        switches_.push_back(addImageLayer({x, 80, 56, 108}));
    // Empty names differ from each image name, so the first setSwitch_ for a switch loads its
    // picture.
    switchNames_.assign(switches_.size(), std::string());
    // One panel covers all six switches, so a finger can slide from one to the next without being
    // lifted.
    touchPanel_ = std::make_shared<BramelTouchPanel>(Rect{60, 70, 350, 120});
    touchPanel_->setBackgroundColor(Color::clear());
    touchPanel_->setMultipleTouchEnabled(true);
    touchPanel_->setDelegate(delegateOf(*this, this));
    baseView()->addSubview(touchPanel_);
}

// Maps a control to its parameter index, with 0 for an unknown one. Indices 1 to 4 are missing
// because those switches are image layers, set through the touch panel.
std::int32_t OrvaneAUFlatClavViewController::controlIndex(const Control& control) const {
    if (&control == levelKnob_.get())
        return 5;
    if (&control == noiseKnob_.get())
        return 6;
    if (&control == muteSlider_.get())
        return 7;
    return 0;
}

// Takes a switch number from 1 to 6, which is not checked here. The last name is remembered so
// that the artwork is loaded only on a change, as updateUIMacro calls this for each touch.
void OrvaneAUFlatClavViewController::setSwitch_(std::int32_t which, const std::string& name) {
    auto& layer = switches_[static_cast<std::size_t>(which - 1)];
    auto& shown = switchNames_[static_cast<std::size_t>(which - 1)];
    if (shown == name)
        return;
    shown = name;
    layer->setContents(ArtNamed(name));
}

std::string OrvaneAUFlatClavViewController::switchImage(std::int32_t which) const {
    return which >= 1 && which <= 6 ? switchNames_[static_cast<std::size_t>(which - 1)] : std::string();
}

void OrvaneAUFlatClavViewController::touchPanelTouched(BramelTouchPanel& panel, Point location,
                                                       std::uint32_t) {
    // The location is relative to the panel, while the switch positions are in the base view's
    // coordinates. A touch at (20, 64) becomes (80, 134), which is on switch 1 with r = 0.5 and so
    // sets it to 127.
    const Point p{location.x + panel.frame().minX(), location.y + panel.frame().minY()};
    // Switches are 56 wide but only 47 apart, so neighbouring ranges overlap: at x = 120 both
    // switch 1 and switch 2 are set by one finger.
    auto in = [&p](double x) { return x <= p.x && p.x <= x + 56; };
    const double r = (p.y - 80) / 108;
    if (in(343)) {
        const bool down = r > 0.5;
        // A moving finger calls this again and again. Comparing with the last half touched starts
        // a program load only when the finger crosses the middle, and the flag is updated before
        // the load.
        if (down != isLastABDown_) {
            isLastABDown_ = down;
            loadVariation(down, isCDDown());
        }
    }
    if (in(296)) {
        const bool down = r > 0.5;
        if (down != isLastCDDown_) {
            isLastCDDown_ = down;
            loadVariation(isABDown(), down);
        }
    }
    // The tone switches are plain parameters, so writing the same value again needs no guard like
    // the one above.
    static const std::pair<double, std::int32_t> tones[] = {{212, 4}, {165, 3}, {118, 2}, {71, 1}};
    for (const auto& [x, index] : tones)
        if (in(x))
            setIntParameter(index, r >= 0.5 ? 127 : 0);
    updateUIMacro(false);
}

// The variation name holds a pair of letters, first C or D, then A or B. This looks for the pairs
// ending in A and isCDDown for those starting with C, so "CA" means both are down.
bool OrvaneAUFlatClavViewController::isABDown() const {
    const std::string& name = currentDescriptor_.Program.VariationName;
    return contains(name, "DA") || contains(name, "CA");
}

bool OrvaneAUFlatClavViewController::isCDDown() const {
    const std::string& name = currentDescriptor_.Program.VariationName;
    return contains(name, "CB") || contains(name, "CA");
}

// The pickup switches are not parameters: each setting is a program of its own. The code is built
// from both switches, so ab true with cd false looks for "DA" among the variations of the same
// company and package. Without a match nothing is loaded.
void OrvaneAUFlatClavViewController::loadVariation(bool ab, bool cd) {
    const std::string code = std::string(cd ? "C" : "D") + (ab ? "A" : "B");
    if (engine() == nullptr)
        return;
    const auto& own = currentDescriptor_.Program.Package;
    const std::int32_t company = own.CompanyID;
    const std::int32_t package = pickupPackage(own);
    auto* filter = engine()->GetVariationProgramFilter(static_cast<BramelInstrumentType>(2));
    if (filter == nullptr)
        return;
    const std::int32_t i = engine()->FindProgram(filter, [&](const vesk::uilayer::TotalDescriptor& d) {
        return d.Program.Package.CompanyID == company && pickupPackage(d.Program.Package) == package &&
               contains(d.Program.VariationName, code.c_str());
    });
    if (i >= 0)
        engine()->LoadProgram(filter, i);
}

// Draws from the isLast flags, so refreshOutlets has to set them from the descriptor first.
void OrvaneAUFlatClavViewController::updatePickupDisplay() {
    setSwitch_(5, isLastCDDown_ ? "Clav_Flat_CDSwitch_C" : "Clav_Flat_CDSwitch_D");
    setSwitch_(6, isLastABDown_ ? "Clav_Flat_ABSwitch_A" : "Clav_Flat_ABSwitch_B");
}

std::string OrvaneAUFlatClavViewController::retrieveBackgroundImage() const {
    const auto& p = currentDescriptor_.Program.Package;
    return p.CompanyID == 1 && p.PackageID == 8 ? "Clav_Flat_Background_Light" : "Clav_Flat_Background";
}

// The name last shown is kept, so the background is loaded again only when the package calls for
// the other one.
void OrvaneAUFlatClavViewController::updateSkin() {
    const std::string name = retrieveBackgroundImage();
    if (name == shownBackground_)
        return;
    shownBackground_ = name;
    baseView()->layer().setContents(ArtNamed(name));
}

// The order matters: the descriptor comes first, the switch flags are read from its variation
// name, and the drawing then uses both. Before the view is loaded there are no layers or knobs to
// update, hence the early return.
void OrvaneAUFlatClavViewController::refreshOutlets() {
    if (!isViewLoaded())
        return;
    if (engine() != nullptr)
        currentDescriptor_ = engine()->GetCurrentProgramDescriptor();
    isLastABDown_ = isABDown();
    isLastCDDown_ = isCDDown();
    updatePickupDisplay();
    updateSkin();
    updateUIMacro(true);
}

void OrvaneAUFlatClavViewController::updateUIMacro(bool force) {
    static const char* names[] = {"Clav_Flat_PresenceSwitch", "Clav_Flat_TrebleSwitch",
                                  "Clav_Flat_MediumSwitch", "Clav_Flat_BassSwitch"};
    // A value of 64 still shows as off and 65 as on; touches write only 0 or 127.
    for (std::int32_t index = 1; index <= 4; ++index)
        setSwitch_(index, std::string(names[index - 1]) + (getIntParameter(index) > 64 ? "_On" : "_Off"));
    follow(*levelKnob_, 5, force);
    follow(*noiseKnob_, 6, force);
    follow(*muteSlider_, 7, force);
}

const OrvaneAUFlatPanelViewController::TooltipEntry*
OrvaneAUFlatClavViewController::tooltipEntry(std::int32_t index) const {
    // Only the knobs and the fader have entries; the switches show their state in their pictures.
    static const TooltipEntry table[] = {{5, "Level", 1, 0}, {6, "Noise", 1, 0}, {7, "Mute", 1, 0}};
    return findTooltipEntry(table, index);
}

OrvaneAUFlatPanelViewController::Colours OrvaneAUFlatClavViewController::tooltipColours() const {
    return {Color::rgb255(30, 30, 30, 1), Color::rgb255(180, 107, 52, 0.9), Color::rgb255(30, 30, 30, 0.95)};
}

// ---- organ

OrvaneAUFlatOrganViewController::OrvaneAUFlatOrganViewController()
    : OrvaneAUFlatPanelViewController(3, 261, 5, "Organ_Flat_Background") {}

// The place of an image in its list is the step that updateUIMacro computes from the parameter, so
// the order carries meaning. The preset list also has to match the positions returned by
// presetPosition.
void OrvaneAUFlatOrganViewController::loadImages() {
    rotationImages_ = {"Organ_Flat_RotationSwitch_Stop", "Organ_Flat_RotationSwitch_Slow",
                       "Organ_Flat_RotationSwitch_Fast"};
    vibratoImages_ = {"Organ_Flat_Vibrato_Switch_Off", "Organ_Flat_Vibrato_Switch_On"};
    presetImages_ = {"Organ_Flat_Vibrato_Knob_V1", "Organ_Flat_Vibrato_Knob_C1",
                     "Organ_Flat_Vibrato_Knob_V2", "Organ_Flat_Vibrato_Knob_C2",
                     "Organ_Flat_Vibrato_Knob_V3", "Organ_Flat_Vibrato_Knob_C3"};
}

void OrvaneAUFlatOrganViewController::setupOutlets() {
    // The lists have to be filled before updateUIMacro runs, which draws nothing for a list of the
    // wrong length.
    loadImages();
    driveKnob_ = addKnob({500, 132, 58, 58}, "Organ_Flat_Knob");
    levelKnob_ = addKnob({600, 132, 58, 58}, "Organ_Flat_Knob");
    // Each switch gets a transparent panel of its own, and touchPanelTouched recognises the switch
    // by the panel's address.
    auto surface = [this](const Rect& frame) {
        auto s = std::make_shared<BramelTouchPanel>(frame);
        s->setBackgroundColor(Color::clear());
        s->setDelegate(delegateOf(*this, this));
        baseView()->addSubview(s);
        return s;
    };
    presetSwitch_ = addImageLayer({353, 118, 82, 84});
    // The surfaces of the preset and rotation switches are larger than their images, so a finger
    // slightly beside the picture still counts.
    presetControl_ = surface({332, 103, 112, 102});
    vibratoSwitch_ = addImageLayer({250.5, 109.5, 55.5, 118});
    vibratoControl_ = surface({250.5, 109.5, 55.5, 118});
    rotationSwitch_ = addImageLayer({92, 146, 100, 29});
    rotationControl_ = surface({80, 122, 127, 76});
    addVariationControls({511, 67, 83, 16}, Font::named("HelveticaNeue", 12), LineBreakMode::TruncateTail,
                         {1, 0}, 0.1, {602, 67, 24, 18}, "Organ_Flat_Variation_Minus_Button_Up",
                         "Organ_Flat_Variation_Minus_Button_Down", {634, 67, 24, 18},
                         "Organ_Flat_Variation_Plus_Button_Up", "Organ_Flat_Variation_Plus_Button_Down",
                         ArrowDirection::Right);
}

std::int32_t OrvaneAUFlatOrganViewController::controlIndex(const Control& control) const {
    if (&control == driveKnob_.get())
        return 4;
    if (&control == levelKnob_.get())
        return 5;
    return 0;
}

// Turns a touch into one of six sectors of 60 degrees around the centre of the surface. The result
// is an index into presetImages_, not a raw parameter value.
std::int32_t OrvaneAUFlatOrganViewController::presetPosition(Point location, double w, double h) {
    double dx = 2 * location.x / w - 1;
    double dy = 1 - 2 * location.y / h;
    // Zero is moved to 0.1 so that the division is defined. A touch at the exact centre has both
    // at 0.1, which gives p = 2.25 and position 5.
    if (dx == 0)
        dx = 0.1;
    if (dy == 0)
        dy = 0.1;
    // The arctangent covers half a turn as -1.5 to 1.5, and the offset selects the right or left
    // half. So p runs from 0 at the bottom through 1.5 at the right, 3 at the top and 4.5 at the
    // left to 6 at the bottom again. A touch at the middle of the top edge gives about 2.9 and so
    // position 4.
    const double p = std::atan(dy / dx) * 3 / M_PI + (dx >= 0 ? 1.5 : 4.5);
    // The bottom sector lies across the point where p wraps round, so it has two parts, below 0.5
    // and from 5.5 up, both giving position 1.
    if (p < 0.5)
        return 1;
    if (p < 1.5)
        return 0;
    if (p < 2.5)
        return 5;
    if (p < 3.5)
        return 4;
    if (p < 4.5)
        return 3;
    if (p < 5.5)
        return 2;
    return 1;
}

void OrvaneAUFlatOrganViewController::touchPanelTouched(BramelTouchPanel& panel, Point location,
                                                        std::uint32_t touchType) {
    std::int32_t index = 0;
    if (&panel == rotationControl_.get())
        index = 1;
    else if (&panel == vibratoControl_.get())
        index = 2;
    else if (&panel == presetControl_.get())
        index = 3;
    if (index != 0) {
        // Began and ended only open and close the tracking of the parameter; values are written by
        // the touches in between.
        if (touchType == BramelTouchPanel::kTouchBegan) {
            beginControlTracking(index);
        } else if (touchType == BramelTouchPanel::kTouchEnded) {
            endControlTracking(index);
        } else if (index == 1) {
            // The values do not rise from left to right: the left part gives 64, the narrow middle
            // from 78 to 108 gives 0 and the right part 127.
            setIntParameter(1, location.x < 78 ? 64 : (location.x < 108 ? 0 : 127));
        } else if (index == 2) {
            setIntParameter(2, location.y / panel.frame().height() >= 0.5 ? 127 : 0);
        } else {
            const std::int32_t position =
                presetPosition(location, panel.frame().width(), panel.frame().height());
            // The position, one of 6 steps, is rescaled to the 128 steps of the parameter.
            // updateUIMacro converts back with the same two counts, so they have to change
            // together for the picture to match the touch.
            setIntParameter(3,
                            CParameter::QuantizeToInt(CParameter::RegulateFromInt(position, 6, 0), 128, 0));
        }
    }
    updateUIMacro(false);
}

void OrvaneAUFlatOrganViewController::updateUIMacro(bool force) {
    follow(*driveKnob_, 4, force);
    follow(*levelKnob_, 5, force);
    auto show = [this](const std::shared_ptr<Layer>& layer, const std::vector<std::string>& images,
                       std::size_t count, std::int32_t index, std::string& shown) {
        // A list that is not filled yet, or has another length than the step count, is skipped, as
        // the index below could run past its end.
        if (images.size() != count)
            return;
        // Rescales the parameter from 128 steps to as many steps as there are images, and uses the
        // result as index.
        const std::int32_t at = CParameter::QuantizeToInt(
            CParameter::RegulateFromInt(getIntParameter(index), 128, 0), static_cast<std::int32_t>(count), 0);
        const std::string& name = images[static_cast<std::size_t>(at)];
        // This runs for each touch, so the artwork is loaded only when the step has really
        // changed.
        if (name == shown)
            return;
        shown = name;
        layer->setContents(ArtNamed(name));
    };
    // The two numbers are the count of images and the parameter index; the index is the same one
    // that touchPanelTouched writes for that surface.
    show(rotationSwitch_, rotationImages_, 3, 1, rotationShown_);
    show(vibratoSwitch_, vibratoImages_, 2, 2, vibratoShown_);
    show(presetSwitch_, presetImages_, 6, 3, presetShown_);
}

const OrvaneAUFlatPanelViewController::TooltipEntry*
OrvaneAUFlatOrganViewController::tooltipEntry(std::int32_t index) const {
    // Only the two knobs have tooltips; the indices are those returned by controlIndex.
    static const TooltipEntry table[] = {{4, "Drive", 1, 0}, {5, "Level", 1, 0}};
    return findTooltipEntry(table, index);
}

OrvaneAUFlatPanelViewController::Colours OrvaneAUFlatOrganViewController::tooltipColours() const {
    return {Color::rgb255(230, 231, 225, 1), Color::rgb255(33, 33, 33, 0.9),
            Color::rgb255(122, 67, 31, 0.95)};
}

} // namespace orvane::lv2ui
