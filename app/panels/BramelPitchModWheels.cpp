/*
 * Drives a pitch bend and a modulation slider for a track layer. Moving a slider writes a snapped
 * value to the layer and shows it as text in a bubble; once startPolling has run, a repeating
 * timer also reads the layer back into both sliders, so changes made elsewhere appear too. The
 * layer is fetched through m_layer at each use and may be null. makePitchBendWheel and
 * makeModWheel create the sliders, and until then the updates skip the missing one.
 */
#include "app/panels/BramelPitchModWheels.h"

#include "app/hosting/TrackUILayer.h"
#include "controls/BramelObliqueSlider.h"
#include "core/param/CParameter.h"

#include <algorithm>
#include <cstdio>

using namespace orvane::platform::ui;
using vesk::dspif::TrackUILayer;

namespace vesk::bramel {

namespace wheels {

namespace {

// Snaps to one of the given steps by going to an integer and back; values outside 0 to 1 are
// clamped first.
float align(float value, int steps) {
    return CParameter::RegulateFromInt(CParameter::QuantizeToInt(std::clamp(value, 0.0f, 1.0f), steps, 0),
                                       steps, 0);
}

} // namespace

float AlignPitchBend(float value) {
    return align(value, kPitchBendSteps);
}
float AlignModWheel(float value) {
    return align(value, kModWheelSteps);
}

void SetPitchBend(TrackUILayer* layer, float value) {
    if (layer)
        layer->SetParameterDirect(TrackUILayer::kPitchBendControl, AlignPitchBend(value));
}

// Without a layer this reads as 0, the bottom of the range and not the centre; presentPitchBend
// shows no text in that case.
float GetPitchBend(const TrackUILayer* layer) {
    return AlignPitchBend(layer ? layer->GetRealtimeControl(TrackUILayer::kRealtimePitchBend) : 0.0f);
}

void SetModWheel(TrackUILayer* layer, float value) {
    if (layer)
        layer->SetParameterDirect(TrackUILayer::kModulationWheelControl, AlignModWheel(value));
}

float GetModWheel(const TrackUILayer* layer) {
    return AlignModWheel(layer ? layer->GetRealtimeControl(TrackUILayer::kRealtimeModulationWheel) : 0.0f);
}

float PitchBendCentre() {
    return CParameter::RegulateFromInt(kPitchBendCentre, kPitchBendSteps, 0);
}

std::string PitchBendText(float value) {
    const int c = CParameter::QuantizeToInt(AlignPitchBend(value), kPitchBendSteps, 0);
    // The two halves have different divisors so that offsets of -8192 and +8191 both reach a full
    // 1.0. An offset of 4096 gives 4096 / 8191, about 0.50006, printed as +0.5; the centre prints
    // 0.0 without a sign.
    const float d = c < kPitchBendCentre ? static_cast<float>(c - kPitchBendCentre) / 8192.0f
                                         : static_cast<float>(c - kPitchBendCentre) * (1.0f / 8191.0f);
    char text[16];
    std::snprintf(text, sizeof text, d > 0 ? "+%.1f" : "%.1f", static_cast<double>(d));
    return text;
}

std::string ModWheelText(float value) {
    return std::to_string(CParameter::QuantizeToInt(AlignModWheel(value), kModWheelSteps, 0));
}

} // namespace wheels

BramelPitchModWheels::BramelPitchModWheels(std::weak_ptr<const void> owner, LayerSource layer,
                                           BubblePresenter bubble)
    : m_owner(std::move(owner)), m_layer(std::move(layer)), m_bubble(std::move(bubble)) {}

// The timer's callback holds a raw this, so the timer must end before the object does.
BramelPitchModWheels::~BramelPitchModWheels() {
    stopPolling();
}

std::shared_ptr<BramelObliqueSlider> BramelPitchModWheels::makePitchBendWheel(const Rect& frame,
                                                                              const Image& strip) {
    m_pitch = std::make_shared<BramelObliqueSlider>(frame);
    m_pitch->setImages(strip);
    m_pitch->setKnobResolution(wheels::kPitchBendSteps);
    m_pitch->addTarget(
        this, [this](Control&, std::uint32_t) { pitchBendTouchDown(); }, ControlEvent::TouchDown, m_owner);
    m_pitch->addTarget(
        this, [this](Control&, std::uint32_t) { pitchBendValueChanged(); }, ControlEvent::ValueChanged,
        m_owner);
    m_pitch->addTarget(
        this, [this](Control&, std::uint32_t) { pitchBendTouchUp(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchCancel, m_owner);
    return m_pitch;
}

std::shared_ptr<BramelObliqueSlider> BramelPitchModWheels::makeModWheel(const Rect& frame,
                                                                        const Image& strip) {
    m_mod = std::make_shared<BramelObliqueSlider>(frame);
    m_mod->setImages(strip);
    m_mod->setKnobResolution(wheels::kModWheelSteps);
    m_mod->addTarget(
        this, [this](Control&, std::uint32_t) { modTouchDown(); }, ControlEvent::TouchDown, m_owner);
    m_mod->addTarget(
        this, [this](Control&, std::uint32_t) { modValueChanged(); }, ControlEvent::ValueChanged, m_owner);
    m_mod->addTarget(
        this, [this](Control&, std::uint32_t) { modTouchUp(); },
        ControlEvent::TouchUpInside | ControlEvent::TouchCancel, m_owner);
    return m_mod;
}

void BramelPitchModWheels::presentPitchBend(float value) {
    // Without an instrument there is no bend to show.
    if (!m_layer() || !m_bubble || !m_pitch)
        return;
    m_bubble(m_pitch.get(), wheels::PitchBendText(value), "Pitch Bend");
}

// Unlike the bend, the modulation text is also shown without a layer, which reads as 0 on touch
// down.
void BramelPitchModWheels::presentModWheel(float value) {
    if (!m_bubble || !m_mod)
        return;
    m_bubble(m_mod.get(), wheels::ModWheelText(value), "Mod.Wheel");
}

void BramelPitchModWheels::pitchBendTouchDown() {
    presentPitchBend(wheels::GetPitchBend(m_layer()));
}

void BramelPitchModWheels::pitchBendValueChanged() {
    if (!m_pitch)
        return;
    const float value = m_pitch->value();
    // SetPitchBend and PitchBendText snap the raw value the same way, so the text matches what was
    // written.
    wheels::SetPitchBend(m_layer(), value);
    presentPitchBend(value);
}

// Letting go sends the bend back to centre. The slider is not moved here; updatePitchBendControl
// does that on a later tick, once tracking has ended.
void BramelPitchModWheels::pitchBendTouchUp() {
    const float centre = wheels::PitchBendCentre();
    wheels::SetPitchBend(m_layer(), centre);
    presentPitchBend(centre);
}

void BramelPitchModWheels::modTouchDown() {
    presentModWheel(wheels::GetModWheel(m_layer()));
}

void BramelPitchModWheels::modValueChanged() {
    if (!m_mod)
        return;
    const float value = m_mod->value();
    wheels::SetModWheel(m_layer(), value);
    presentModWheel(value);
}

// A slider under the finger is left alone, or the timer would set it to the layer's value during a
// drag.
void BramelPitchModWheels::updatePitchBendControl() {
    if (!m_pitch || m_pitch->isTracking())
        return;
    m_pitch->setKnobResolution(wheels::kPitchBendSteps);
    m_pitch->setValue(wheels::GetPitchBend(m_layer()));
}

void BramelPitchModWheels::updateModWheelControl() {
    if (!m_mod || m_mod->isTracking())
        return;
    m_mod->setKnobResolution(wheels::kModWheelSteps);
    m_mod->setValue(wheels::GetModWheel(m_layer()));
}

void BramelPitchModWheels::startPolling() {
    // One timer at a time; a second call changes nothing.
    if (m_poll)
        return;
    // Copied out so that the callback can test the owner before it touches this, which may be gone
    // once the owner is.
    std::weak_ptr<const void> owner = m_owner;
    m_poll = Timer::schedule(BramelKnobGlide::kTickInterval, true, [this, owner](Timer&) {
        if (owner.expired())
            return;
        updatePitchBendControl();
        updateModWheelControl();
    });
}

// May be called repeatedly. Clearing m_poll lets startPolling schedule a new timer.
void BramelPitchModWheels::stopPolling() {
    if (m_poll && m_poll->isValid())
        m_poll->invalidate();
    m_poll.reset();
}

void BramelPitchModWheels::didReceiveMemoryWarning() {
    if (m_pitch)
        m_pitch->didReceiveMemoryWarning();
    if (m_mod)
        m_mod->didReceiveMemoryWarning();
}

} // namespace vesk::bramel
