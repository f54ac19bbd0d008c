/*
 * Shows the current song's program volume and boost state and writes the user's changes back to
 * the set-list manager. updateAllUIWithSetListRecord does the reading: it runs at layout and,
 * between appearing and disappearing, when the current set list or song changes. The manager deals
 * in decibels and the slider in its own linear value, so static helpers convert, snap and format
 * between them. A drag runs the other way: snap, store, then update the tooltip.
 */
#include "app/mainwindow/BramelProgramVolumeViewController.h"

#include "app/midi/ci/MidiCiAppState.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "controls/BramelPalette.h"
#include "controls/TooltipView.h"
#include "platform/ui/Device.h"

#include <cmath>
#include <cstdio>

using namespace orvane::platform::ui;

namespace vesk::bramel {

namespace {
constexpr float kZeroDecibelValue = 0.8333333f;
constexpr float kMuteDecibels = -200.0f;
constexpr float kLowestDecibels = -30.0f;

// Puts 0 at -30 dB, 0.8333333 at 0 dB and 1 at +6 dB. SliderValueOfDecibels is the inverse, so the
// two formulas must change together.
float decibelsOf(float value) {
    return 36.0f * value - 30.0f;
}
} // namespace

BramelProgramVolumeViewController::BramelProgramVolumeViewController(
    BramelSetListDataManager& setLists, orvane::platform::foundation::NotificationCenter& center)
    : m_setLists(setLists), m_observers(center), m_isiPhone(Device::isPhone()) {}

BramelProgramVolumeViewController::~BramelProgramVolumeViewController() {
    // The observer callbacks capture this, so they must be gone before the object is.
    m_observers.removeAll();
}

// Anything below -30 dB, such as the -200 stored for mute, lands on 0 instead of a negative value.
// At the top, 6 / 36 + 0.8333333 gives 1.
float BramelProgramVolumeViewController::SliderValueOfDecibels(float decibels) {
    if (decibels < kLowestDecibels)
        return 0.0f;
    return decibels / 36.0f + kZeroDecibelValue;
}

// One unit of 72 v - 60 is half a decibel counted from 0 dB, so rounding there snaps to 0.5 dB
// steps. A value of 0.9 gives 4.8, rounds to 5 and comes back as about 0.9028, which is +2.5 dB.
float BramelProgramVolumeViewController::SnappedSliderValue(float value) {
    if (value <= 0.0f)
        return value;
    return static_cast<float>(std::round(72.0 * value - 60.0) / 72.0) + kZeroDecibelValue;
}

std::string BramelProgramVolumeViewController::VolumeText(float value) {
    if (value <= 0.0f)
        return "Mute";
    const float db = decibelsOf(value);
    // Without this band a value just under zero, such as -0.04, would print as "-0.0 dB".
    if (db > -0.05f && db < 0.05f)
        return "0.0 dB";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", static_cast<double>(db));
    return text;
}

void BramelProgramVolumeViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    view()->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    view()->layer().setBorderColor(Color::white(1, 0.6));
    view()->layer().setBorderWidth(0);
    m_boost = std::make_shared<Button>();
    m_boost->setBackgroundColor(Color::clear());
    m_boost->setImage(Image::named("Setlist_Boost_Button_Off"), ControlState::Normal);
    // Selected and highlighted together falls back to the selected picture.
    for (ControlState state : {ControlState::Selected, ControlState::Highlighted})
        m_boost->setImage(Image::named("Setlist_Boost_Button_On"), state);
    m_boost->addTarget(
        this, [this](Control&, std::uint32_t) { onBoostButtonTouchUp(); }, ControlEvent::TouchUpInside);
    m_slider = std::make_shared<BramelTouchableSlider>();
    m_slider->setSliderColor(BramelColor::touchViewHiliteColor());
    // Stands only until the first refresh reads the song's volume.
    m_slider->setValue(1.0f);
    for (ControlState state : {ControlState::Normal, ControlState::Highlighted})
        m_slider->setThumbImage(Image::named("Setlist_Program_Volume_Slider"), state);
    m_slider->addTarget(
        this, [this](Control&, std::uint32_t) { onVolumeSliderValueChanged(); }, ControlEvent::ValueChanged);
    view()->addSubview(m_slider);
    view()->addSubview(m_boost);
}

void BramelProgramVolumeViewController::viewWillAppear(bool) {
    // Clearing first keeps a repeated appearance from registering the observers twice.
    m_observers.removeAll();
    for (const char* name :
         {BramelSetListDidChangeCurrentSetListNotification, BramelSetListDidChangeCurrentSongIDNotification})
        m_observers.add(name, [this](const auto&) { updateAllUIWithSetListRecord(); });
}

void BramelProgramVolumeViewController::viewWillDisappear(bool) {
    m_observers.removeAll();
}

Rect BramelProgramVolumeViewController::frameButtonBoost() const {
    const Rect b = const_cast<BramelProgramVolumeViewController*>(this)->view()->bounds();
    // Leaves 8 points to the right of the 78-point button, 10 on a phone. A view lower than 33
    // points pins it to the top edge rather than giving a negative y.
    return Rect(b.maxX() - (m_isiPhone ? 88 : 86), std::max(0.0, b.height() / 2 - 16.5), 78, 33);
}

Rect BramelProgramVolumeViewController::frameSliderVolume() const {
    const Rect b = const_cast<BramelProgramVolumeViewController*>(this)->view()->bounds();
    const double x = m_isiPhone ? 10 : 16;
    // Ends 8 points before the boost button. In a pad view 400 points wide the button starts at
    // 314, so the slider is 314 - 8 - 16 = 290 wide.
    return Rect(x, std::max(0.0, b.height() / 2 - 8), frameButtonBoost().minX() - 8 - x, 16);
}

void BramelProgramVolumeViewController::viewWillLayoutSubviews() {
    m_boost->setFrame(frameButtonBoost());
    m_slider->setFrame(frameSliderVolume());
    updateAllUIWithSetListRecord();
}

void BramelProgramVolumeViewController::updateAllUIWithSetListRecord() {
    // The controls do not exist before viewDidLoad.
    if (!m_slider)
        return;
    const auto song = m_setLists.currentSongID();
    // A refresh during a drag must not pull the thumb from under the finger; the boost state is
    // still updated.
    if (!m_slider->isTracking())
        m_slider->setValue(SliderValueOfDecibels(m_setLists.programVolumeWithSongID(song)));
    m_isBoost = m_setLists.isProgramBoostWithSongID(song);
    m_boost->setSelected(m_isBoost);
}

void BramelProgramVolumeViewController::onVolumeSliderValueChanged() {
    float v = m_slider->value();
    if (v > m_slider->minimumValue()) {
        v = SnappedSliderValue(v);
        m_slider->setValue(v);
    }
    // Tested after snapping, because rounding can bring a value down to the minimum: with a
    // minimum of 0, 0.005 snaps to 0 and is stored as mute.
    const bool mute = v <= m_slider->minimumValue();
    m_setLists.setProgramVolumeWithSongID(m_setLists.currentSongID(), mute ? kMuteDecibels : decibelsOf(v));
    if (!m_tooltip) {
        View* host = view()->superview() ? view()->superview() : view().get();
        m_tooltip = std::make_unique<TooltipView>(host->shared_from_this());
        m_tooltip->setTextColor(BramelColor::normalLabelColor());
        m_tooltip->setTextBackgroundColor(Color::rgb255(16, 60, 82, 0.9));
        m_tooltip->setBorderColor(Color::white(1, 0.8));
    }
    m_tooltip->setFrame(m_tooltip->convertFrame(*m_slider).integral());
    m_tooltip->setValueDisplay(mute ? "Mute" : VolumeText(v), "Volume");
}

// Flips the state left by the last refresh or tap and shows it before storing it; the next refresh
// reads the manager's value again.
void BramelProgramVolumeViewController::onBoostButtonTouchUp() {
    m_isBoost = !m_isBoost;
    m_boost->setSelected(m_isBoost);
    m_setLists.setProgramBoostWithSongID(m_setLists.currentSongID(), m_isBoost);
}

} // namespace vesk::bramel
