// The last panels of Orvane Pro's window: the sample instrument with its program list, the
// virtual-analogue synthesizer with its two wheels, and the master-effect panel with its effect type
// list. The sample and synthesizer panels let their knobs glide to new values on a 1/30 s timer of the
// UI layer's clock; the synthesizer's wheels follow the plug-in's status values while the panel shows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/BramelObliqueSlider.h"
#include "controls/PXHovastoKnob.h"
#include "effects/catalogue/SampleLibrary.h"
#include "extension/ui/OrvaneProPanels.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Timer.h"

namespace orvane::lv2ui {

// The glide of the knobs: the step a knob showing `current` shows next on its way to `target`, moving
// `rate` steps per millisecond for `dtMs` milliseconds, within 0..steps - 1.
std::int32_t GlideStep(std::int32_t current, std::int32_t target, std::int32_t steps, double rate,
                       double dtMs);

// A repeating 1/30 s timer on the UI layer's clock and the time of its last step.
class GlideTimer {
public:
    ~GlideTimer() { stop(); }
    // Starts the timer unless it runs (the time of the last step becomes now).
    void start(std::function<void()> tick);
    void stop();
    bool running() const { return timer_ != nullptr; }
    // Whole milliseconds since the last step while the timer runs (the step is then now), else 0.
    double elapsedMs();

private:
    std::shared_ptr<ui::Timer> timer_;
    std::int64_t lastAnimTime_ = 0; // microseconds
};

// Reads the edit-knob names of the sample instrument and the synthesizer from `resourceFolder` (the
// bundle's), file by file in name order.
void LoadAssignableNames(const std::string& resourceFolder);

class OrvaneAUFlatSampleViewController : public OrvaneAUFlatPanelViewController {
public:
    OrvaneAUFlatSampleViewController();
    ~OrvaneAUFlatSampleViewController() override;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void refreshOutlets() override;
    void refreshOutlets(bool force);
    void releaseOutlets() override {}
    void updateUIMacro(bool force) override;
    std::int32_t controlIndex(const ui::Control& control) const override;
    void presentEditKnobTooltip(ui::View* control, std::int32_t index, std::int32_t value) override;

    void setupProgramFilter();
    void teardownProgramFilter();
    std::int32_t numberOfSamplePrograms() const;
    std::string retrieveSampleProgramName(std::int32_t row) const;
    void selectSampleProgram(std::int32_t row);
    void updateWaveTableView();
    void updateEditKnobLabels();
    // The description of an edit knob's pop-up (indices 1..7).
    std::string knobDescription(std::int32_t index) const;

    vesk::uilayer::ProgramFilter* filter() const { return filter_; }
    PXSliderButton* knob(std::int32_t index) const;
    const std::shared_ptr<ui::Label>& editLabel(std::int32_t k) const {
        return editLabels_[static_cast<std::size_t>(k - 1)];
    }
    const std::shared_ptr<ui::TableView>& waveTableView() const { return waveTableView_; }
    bool isGliding() const { return timer_.running(); }
    bool doKnobAnimation() const { return doKnobAnimation_; }

protected:
    void setupOutlets() override;
    Colours tooltipColours() const override;

private:
    class Source;
    vesk::uilayer::TotalDescriptor currentDescriptor_;
    bool doKnobAnimation_ = true;
    bool appearing_ = false;
    vesk::uilayer::ProgramFilter* filter_ = nullptr;
    std::array<std::shared_ptr<PXSliderButton>, 7> knobs_;
    std::array<std::shared_ptr<ui::Label>, 4> editLabels_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TableView> waveTableView_;
    std::shared_ptr<Source> source_;
    GlideTimer timer_;
};

class OrvaneAUFlatVAViewController : public OrvaneAUFlatPanelViewController {
public:
    static constexpr std::int32_t kPitchBendControl = 316;
    static constexpr std::int32_t kModWheelControl = 317;
    static constexpr std::int32_t kPitchBendStatus = 3;
    static constexpr std::int32_t kModWheelStatus = 4;

    OrvaneAUFlatVAViewController();
    ~OrvaneAUFlatVAViewController() override;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void refreshOutlets() override;
    void refreshOutlets(bool force);
    void releaseOutlets() override {}
    void updateUIMacro(bool force) override;
    std::int32_t controlIndex(const ui::Control& control) const override {
        return knobParameterIndex(control);
    }
    std::int32_t knobParameterIndex(const ui::Control& control) const;

    // The value path with each knob's own step count.
    std::int32_t getIntParameterResolution(std::int32_t index) const;
    void setVAIntParameter(std::int32_t index, std::int32_t value);
    std::int32_t getVAIntParameter(std::int32_t index) const;
    std::string retrieveParameterNameDisplay(std::int32_t index) const;
    void updateEditKnobLabels();
    void presentEditKnobTooltip(ui::View* control, std::int32_t index, std::int32_t value) override;
    void presentVATooltip(ui::View* control, const std::string& value, const std::string& description);

    // Knob gestures.
    void vaKnobTouchDown(ui::Control& control);
    void vaKnobValueChanged(ui::Control& control);
    void vaKnobTouchUp(ui::Control& control);

    // Wheels.
    static float alignPitchBendValue(float x);
    static float alignModWheelValue(float x);
    void setPitchBend(float x);
    void setModWheel(float x);
    float getPitchBend() const;
    float getModWheel() const;
    static std::string pitchBendText(float x);
    void pitchBendKnobTouchDown();
    void pitchBendKnobValueChanged();
    void pitchBendKnobTouchUp();
    void modKnobTouchDown();
    void modKnobValueChanged();
    void updatePitchBendControl();
    void updateModWheelControl();
    void startRealTimeControllerTimer();
    void stopRealTimeControllerTimer();

    PXSliderButton* knob(std::int32_t i) const { return knobs_[static_cast<std::size_t>(i - 1)].get(); }
    ui::Label* knobLabel(std::int32_t i) const { return knobLabels_[static_cast<std::size_t>(i - 1)].get(); }
    const std::shared_ptr<BramelObliqueSlider>& pitchBendKnob() const { return pitchBendKnob_; }
    const std::shared_ptr<BramelObliqueSlider>& modWheelKnob() const { return modWheelKnob_; }
    bool isGliding() const { return knobAnimationTimer_.running(); }
    bool isPolling() const { return rtControllerTimer_ != nullptr; }

protected:
    void setupOutlets() override;
    Colours tooltipColours() const override;

private:
    vesk::uilayer::TotalDescriptor currentDescriptor_;
    bool doKnobAnimation_ = true;
    bool appearing_ = false;
    std::array<std::shared_ptr<PXSliderButton>, 9> knobs_;
    std::array<std::shared_ptr<ui::Label>, 9> knobLabels_;
    std::array<std::int32_t, 9> knobParamesIndice_{1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::shared_ptr<BramelObliqueSlider> pitchBendKnob_, modWheelKnob_;
    GlideTimer knobAnimationTimer_;
    std::shared_ptr<ui::Timer> rtControllerTimer_;
    std::unique_ptr<ui::NotificationObservers> rawObservers_;
};

class OrvaneAUEffectTypeTableViewController;
class OrvaneAUEffectTypeTableViewControllerDelegate {
public:
    virtual ~OrvaneAUEffectTypeTableViewControllerDelegate() = default;
    virtual void effectTypeChanged(OrvaneAUEffectTypeTableViewController& list) = 0;
};

class OrvaneAUEffectTypeTableViewController : public ui::ViewController {
public:
    static constexpr double kRowHeight = 42;
    static constexpr double kWidth = 200;

    OrvaneAUEffectTypeTableViewController();
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    std::int32_t fxNumber = 0;
    std::int32_t fxIndex = 0;
    OrvaneAUEffectTypeTableViewControllerDelegate* delegate = nullptr;
    // Not owned; the panel keeps it alive while the list shows.
    vesk::morv::SampleLibrary* library = nullptr;

    std::int32_t retrieveNumberOfEffects() const;
    void updateFxSelectionAnimated(bool animated);
    void selectRow(long row);
    std::string rowText(long row) const;
    const std::shared_ptr<ui::TableView>& masterFxTableView() const { return masterFxTableView_; }
    // The list's size: 200 wide, 42 points a row.
    ui::Size contentSize() const { return {kWidth, retrieveNumberOfEffects() * kRowHeight}; }

private:
    class Source;
    std::shared_ptr<ui::TableView> masterFxTableView_;
    std::shared_ptr<Source> source_;
};

class OrvaneAUMasterEffectViewController : public ui::ViewController,
                                           public OrvaneAUEffectTypeTableViewControllerDelegate {
public:
    explicit OrvaneAUMasterEffectViewController(OrvaneProRemote* engine);
    ~OrvaneAUMasterEffectViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void refreshOutlets();
    void releaseOutlets();
    std::int32_t retrieveCurrentInstrumentType() const;
    static std::int32_t retrieveEffectParameterOffset(std::int32_t type);
    void setupFxSlot(std::int32_t type);
    float getFxParameter(std::int32_t type, std::int32_t p) const;
    void setFxParameter(std::int32_t type, std::int32_t p, float x);
    void setModFxType(std::int32_t entry);
    void setAmbiFxType(std::int32_t entry);
    void initializeModFxEdit();
    void initializeAmbiFxEdit();
    void updateModFxEditLabels();
    void updateAmbiFxEditLabels();
    // The entry of the modulation or the ambience catalogue the instrument's slot holds (0: Bypass).
    std::int32_t modFxEntry() const;
    std::int32_t ambiFxEntry() const;
    void updateUIMacro(bool force);
    void knobParameterDidChange(std::int32_t type, std::int32_t index);
    void fxKnobTrackingTouchDown(ui::Control& knob);
    void fxKnobTrackingValueChanged(ui::Control& knob);
    void fxKnobTrackingTouchUp(ui::Control& knob);
    std::int32_t retrieveParamIndexOfPXHovastoKnob(const ui::Control& knob) const;
    void setupFxSelector(std::int32_t n, const std::shared_ptr<ui::Button>& button);
    void effectTypeChanged(OrvaneAUEffectTypeTableViewController& list) override;
    void presentFxEditKnobTooltip(ui::Control& knob);
    // The pop-up text of an edit knob (effect type t, its second knob or not, step 0..127).
    static std::string fxValueText(std::int32_t effectType, bool second, std::int32_t step);
    // The effect type of a catalogue entry (0 modulation, 1 ambience).
    static std::int32_t effectTypeOf(std::int32_t catalogue, std::int32_t entry);

    std::int32_t instrumentType() const { return instrumentType_; }
    const std::vector<std::int32_t>& fxSlot() const { return fxSlot_; }
    float previousAmbiFxType() const { return previousAmbiFxType_; }
    const std::shared_ptr<ui::Button>& modFxButton() const { return modFxButton_; }
    const std::shared_ptr<ui::Button>& ambiFxButton() const { return ambiFxButton_; }
    PXHovastoKnob* editKnob(std::int32_t p) const;
    ui::Label* editLabel(std::int32_t p) const;
    std::shared_ptr<ui::ViewController> typeList() const { return masterFxTypeViewController_.lock(); }
    TooltipView* tooltip() const { return tooltip_.get(); }
    vesk::morv::SampleLibrary& modFxLibrary() { return *modFxLibrary_; }
    vesk::morv::SampleLibrary& ambiFxLibrary() { return *ambiFxLibrary_; }

private:
    void layoutOutlets_();
    void presentMasterFxTooltip_(ui::View* control, const std::string& value, const std::string& description);
    std::unique_ptr<vesk::morv::SampleLibrary> modFxLibrary_, ambiFxLibrary_;
    std::vector<std::int32_t> fxSlot_;
    std::int32_t instrumentType_ = 0;
    float previousAmbiFxType_ = 0;
    OrvaneProRemote* engine_;
    std::shared_ptr<ui::Layer> fx1BackgroundLayer_, fx2BackgroundLayer_;
    std::shared_ptr<ui::Button> modFxButton_, ambiFxButton_;
    std::array<std::shared_ptr<ui::Label>, 4> editLabels_;    // positions 1, 2, 4, 5
    std::array<std::shared_ptr<PXHovastoKnob>, 4> editKnobs_; // positions 1, 2, 4, 5
    std::unique_ptr<TooltipView> tooltip_;
    std::weak_ptr<ui::ViewController> masterFxTypeViewController_;
    std::unique_ptr<ui::NotificationObservers> observers_;
};

} // namespace orvane::lv2ui
