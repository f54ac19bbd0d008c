/*
 * Lays out the sample instrument's seven knobs, four edit labels, program list and octave buttons
 * on a flat body, and keeps list and display in step with the program layer. setupOutlets()
 * registers the controls with the base panel, which is shown the current program from
 * updateVariationDisplay(). Control numbers start at 1 while the position arrays start at 0.
 */
#include "app/panels/BramelFlatSampleViewController.h"

#include "app/hosting/BramelProgramLayer.h"
#include "controls/PXSliderButton.h"
#include "core/program/BramelInstrumentType.h"

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {

constexpr const char* kOctaveDownTitle = "\u25C0"; // ◀
constexpr const char* kOctaveUpTitle = "\u25B6";   // ▶
constexpr double kOctaveTitlePointSize = 9;
const Color kOctaveTitleColor = Color::rgb255(226, 226, 230);

} // namespace

BramelFlatSampleViewController::BramelFlatSampleViewController(
    orvane::platform::foundation::NotificationCenter& center)
    : BramelSamplePanel(true, center) {}

void BramelFlatSampleViewController::setupOutlets() {
    setupFlatBody("Multi_Flat_Background");
    // The order of these frames fixes the control numbers: the entry at i becomes control i + 1,
    // so the larger 46 point knob at the end is control 7.
    const std::array<Rect, kControlCount> knobs{Rect(78.5, 87.5, 39, 39),  Rect(170, 87.5, 39, 39),
                                                Rect(78.5, 175.5, 39, 39), Rect(170, 175.5, 39, 39),
                                                Rect(536, 171, 39, 39),    Rect(617, 171, 39, 39),
                                                Rect(574, 59, 46, 46)};
    for (int i = 0; i < kControlCount; ++i) {
        auto knob = std::make_shared<PXSliderButton>(knobs[static_cast<std::size_t>(i)]);
        knob->setAnimatingImages(Image::named("Multi_Flat_Knob"));
        knob->setImageResolution(128);
        knob->setKnobResolution(128);
        addControl(i + 1, knob);
    }
    // One label above each of the first four knobs, counted from 0: label 0 is centred at x 98.5
    // over control 1, whose centre is at 98.
    const std::array<Rect, 4> labels{Rect(71.5, 65, 54, 11), Rect(163, 65, 54, 11), Rect(71.5, 151, 54, 11),
                                     Rect(163, 151, 54, 11)};
    for (int i = 0; i < 4; ++i)
        addEditLabel(i, labels[static_cast<std::size_t>(i)], 7);
    setupFlatKeyboard();
    // The pairs hold the addresses of the members, so the loop fills m_octaveDown and m_octaveUp
    // themselves. The button is assigned before the title is chosen, because the comparison with
    // m_octaveDown tells which arrow it gets. Running after setupFlatKeyboard() puts both above
    // the keyboard.
    for (auto [button, frame] :
         {std::pair{&m_octaveDown, Rect(22, 327, 24, 20)}, std::pair{&m_octaveUp, Rect(49, 327, 24, 20)}}) {
        *button = std::make_shared<Button>(frame);
        (*button)->setBackgroundImage(Image::named("Multi_Flat_OctaveButton_Up"), ControlState::Normal);
        (*button)->setBackgroundImage(Image::named("Multi_Flat_OctaveButton_Down"),
                                      ControlState::Highlighted);
        // Both octave buttons wear one picture: the arrow is their title.
        (*button)->setTitle(*button == m_octaveDown ? kOctaveDownTitle : kOctaveUpTitle);
        (*button)->setTitleFont(Font::named("HelveticaNeue-Bold", kOctaveTitlePointSize));
        (*button)->setTitleColor(kOctaveTitleColor);
        m_baseView->addSubview(*button);
    }
    setupWaveTableView(Rect(276, 84, 107, 10), Rect(274, 100, 193, 88), 9, 22);
}

// Without a program layer nothing changes on screen. The list is reloaded for any instrument, but
// the program itself is shown only if it belongs to the sample instrument; otherwise the previous
// display stays.
void BramelFlatSampleViewController::updateVariationDisplay() {
    auto* layer = programLayer();
    if (!layer)
        return;
    // The table is missing until the outlets are set up.
    if (m_table)
        m_table->reloadData();
    const auto d = layer->GetCurrentProgramDescriptor();
    if (d.Macro.Instrument == BramelInstrumentSample)
        showCurrentProgram(d);
}

} // namespace vesk::bramel
