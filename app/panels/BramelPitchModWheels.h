// The synthesizer's pitch-bend and modulation wheels: written straight to the instrument (macro
// controls 316 and 317 of its track UI layer), read back from its live controllers (3 and 4) 30 times
// a second while shown. The pitch wheel writes its centre once when let go and springs back on the
// next poll; the modulation wheel stays where it was left. Main thread only.
#pragma once

#include "app/panels/BramelKnobGlide.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>

class BramelObliqueSlider;

namespace orvane::platform::ui {
class View;
}

namespace vesk::bramel {

namespace wheels {
constexpr int kPitchBendSteps = 16384;
constexpr int kModWheelSteps = 128;
constexpr int kPitchBendCentre = 8192;
// Clamped to 0..1 and put on the wheel's steps.
float AlignPitchBend(float value);
float AlignModWheel(float value);
void SetPitchBend(vesk::dspif::TrackUILayer* layer, float value);
float GetPitchBend(const vesk::dspif::TrackUILayer* layer);
void SetModWheel(vesk::dspif::TrackUILayer* layer, float value);
float GetModWheel(const vesk::dspif::TrackUILayer* layer);
// The centre step as a value.
float PitchBendCentre();
// The bubbles' texts: pitch -1.0 .. "+1.0" (centre "0.0"), modulation the step 0..127.
std::string PitchBendText(float value);
std::string ModWheelText(float value);
} // namespace wheels

class BramelPitchModWheels {
public:
    using LayerSource = std::function<vesk::dspif::TrackUILayer*()>;
    // Shows a bubble over `control` with a value text and a description.
    using BubblePresenter = std::function<void(orvane::platform::ui::View* control, const std::string& text,
                                               const std::string& desc)>;

    // `owner` is the panel; the poll timer skips a freed one.
    BramelPitchModWheels(std::weak_ptr<const void> owner, LayerSource layer, BubblePresenter bubble);
    ~BramelPitchModWheels();

    // Makes a wheel with its film strip at `frame`, wired to the handlers below.
    std::shared_ptr<BramelObliqueSlider> makePitchBendWheel(const orvane::platform::ui::Rect& frame,
                                                            const orvane::platform::ui::Image& strip);
    std::shared_ptr<BramelObliqueSlider> makeModWheel(const orvane::platform::ui::Rect& frame,
                                                      const orvane::platform::ui::Image& strip);
    const std::shared_ptr<BramelObliqueSlider>& pitchBendWheel() const { return m_pitch; }
    const std::shared_ptr<BramelObliqueSlider>& modWheel() const { return m_mod; }

    void pitchBendTouchDown();
    void pitchBendValueChanged();
    void pitchBendTouchUp();
    void modTouchDown();
    void modValueChanged();
    void modTouchUp() {}
    // Shows the instrument's values on the wheels no finger holds.
    void updatePitchBendControl();
    void updateModWheelControl();

    // The 30 Hz poll while the panel is shown.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return m_poll != nullptr; }

    void didReceiveMemoryWarning();

private:
    void presentPitchBend(float value);
    void presentModWheel(float value);

    std::weak_ptr<const void> m_owner;
    LayerSource m_layer;
    BubblePresenter m_bubble;
    std::shared_ptr<BramelObliqueSlider> m_pitch;
    std::shared_ptr<BramelObliqueSlider> m_mod;
    std::shared_ptr<orvane::platform::ui::Timer> m_poll;
};

} // namespace vesk::bramel
