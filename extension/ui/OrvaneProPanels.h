// The front panels of Orvane Pro's instruments (acoustic piano, electric piano, clavinet, organ) and the
// base they share: a panel is drawn in its own design size (736 points wide) and scaled into the main
// screen's content area, sends every edit through the remote (the instruments' own knobs go to the
// plug-in as public parameters, so the host sees them), brackets each knob or fader gesture as a
// parameter edit, shows a value pop-up while a control is touched, follows the plug-in's parameter
// notices while it is visible and shows and steps the current program's variation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/BramelTouchPanel.h"
#include "controls/PXSlider.h"
#include "controls/PXSliderButton.h"
#include "controls/PXToggleLeds.h"
#include "controls/PXToggleSwitch.h"
#include "controls/TooltipView.h"
#include "extension/ui/OrvaneProRemote.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

namespace orvane::lv2ui {

namespace ui = orvane::platform::ui;

inline constexpr double kPanelDesignWidth = 736.0;
// The panel's top edge never lies lower than this in the panel view.
inline constexpr double kPanelLowestTop = 116.0;

// Where a panel of design height `hd` stands in a panel view of `width` x `height` (bottom edge of the
// view at `maxY`, its middle at `midX`): the scale and the frame of the base view.
struct PanelPlacement {
    double scale;
    ui::Rect frame;
};
PanelPlacement PlacePanel(const ui::Rect& bounds, double hd);

// The instrument type and index a knob or raw notice carries; false when either is missing.
bool NoticeNumbers(const orvane::platform::foundation::Notification& n, std::int64_t& type,
                   std::int32_t& index);

// The number a value pop-up shows for step v (0..127) with multiplier m and offset o.
std::string PanelValueText(std::int32_t v, double m, double o);

// The name button of a variation: its title left aligned, truncated in the middle or at the tail, over a
// faint shadow.
// The smallest size a variation name takes to fit its box, as a part of its font's size.
inline constexpr double kVariationNameMinimumScale = 0.75;

class VariationNameButton : public ui::Button {
public:
    VariationNameButton(const ui::Rect& frame, ui::LineBreakMode mode, ui::Size shadowOffset,
                        double shadowAlpha)
        : Button(frame), mode_(mode), shadowOffset_(shadowOffset), shadowAlpha_(shadowAlpha) {}
    void draw(ui::GraphicsContext& context, const ui::Rect& rect) override;
    void setFont(const ui::Font& font) {
        font_ = font;
        setTitleFont(font);
    }

private:
    ui::LineBreakMode mode_;
    ui::Size shadowOffset_;
    double shadowAlpha_;
    ui::Font font_ = ui::Font::system(11);
};

class OrvaneAUFlatPanelViewController : public ui::ViewController {
public:
    struct TooltipEntry {
        std::int32_t index;
        const char* description; // null: the value alone
        double multiplier;
        double offset;
    };
    struct Colours {
        ui::Color text, textBackground, border;
    };

    OrvaneAUFlatPanelViewController(std::int32_t instrumentType, double designHeight,
                                    std::int32_t highestIndex, std::string background);
    ~OrvaneAUFlatPanelViewController() override;

    std::int32_t instrumentType() const { return instrumentType_; }
    void setInstrumentType(std::int32_t type) { instrumentType_ = type; }
    OrvaneProRemote* engine() const { return engine_; }
    void setEngine(OrvaneProRemote* engine);
    double designHeight() const { return designHeight_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void layoutOutlets();
    // Full refresh (after appearing or a program change).
    virtual void refreshOutlets();
    // Closes the variation popover at once (before the panel leaves the window).
    virtual void releaseOutlets();
    // Brings the controls to the remote's values; a dragged control keeps the finger's value unless forced.
    virtual void updateUIMacro(bool force) = 0;
    void paramterDidChange(std::int32_t index);

    // The 128-step value path.
    void setIntParameter(std::int32_t index, std::int32_t value);
    std::int32_t getIntParameter(std::int32_t index) const;
    void beginControlTracking(std::int32_t index);
    void endControlTracking(std::int32_t index);

    // The value pop-up.
    void setupTooltip();
    void presentTooltip(ui::View* control, const std::string& value, const std::string* description);
    virtual void presentEditKnobTooltip(ui::View* control, std::int32_t index, std::int32_t value);
    TooltipView* tooltip() const { return tooltip_.get(); }

    // Knob and fader gestures.
    void knobTouchDown(ui::Control& control);
    void knobValueChanged(ui::Control& control);
    void knobTouchUp(ui::Control& control);
    // The parameter index of one of the panel's controls (−1 on the acoustic piano or 0 elsewhere for a
    // foreign one).
    virtual std::int32_t controlIndex(const ui::Control& control) const = 0;

    // Variations (panels with a name button).
    std::string retrieveCurrentVariationName() const;
    void shiftVariation(std::int32_t step);
    void variationButtonPushed();
    void dismissVariationPopoverAnimated(bool animated);
    void refreshVariationDisplay();
    const std::string& variationName() const { return variationName_; }
    std::shared_ptr<ui::ViewController> variationPopover() const {
        return navigationVcForVariationTableVc_.lock();
    }
    const std::shared_ptr<VariationNameButton>& variationButton() const { return variationButton_; }
    const std::shared_ptr<ui::Button>& minusButton() const { return minusButton_; }
    const std::shared_ptr<ui::Button>& plusButton() const { return plusButton_; }

    const std::shared_ptr<ui::View>& baseView() const { return baseView_; }
    bool isObserving() const { return observers_ != nullptr && observers_->count() > 0; }

protected:
    virtual void setupOutlets() = 0;
    virtual const TooltipEntry* tooltipEntry(std::int32_t index) const;
    // The entry of `index` in a panel's table, or null.
    template <std::size_t N>
    static const TooltipEntry* findTooltipEntry(const TooltipEntry (&table)[N], std::int32_t index) {
        for (const TooltipEntry& e : table)
            if (e.index == index)
                return &e;
        return nullptr;
    }
    virtual Colours tooltipColours() const = 0;
    // The text the name button shows for a variation name.
    virtual std::string shortName(const std::string& name) const { return name; }

    // Builders: a knob or fader wired for the gesture bracket, added to the base view.
    std::shared_ptr<PXSliderButton> addKnob(const ui::Rect& frame, const std::string& strip,
                                            std::int64_t deadZone = 0);
    std::shared_ptr<PXSlider> addFader(const ui::Rect& frame, const std::string& thumb, std::int64_t style,
                                       std::int64_t deadZone);
    void wireValueControl(ui::Control& control);
    std::shared_ptr<ui::Layer> addImageLayer(const ui::Rect& frame);
    void addVariationControls(const ui::Rect& name, const ui::Font& font, ui::LineBreakMode mode,
                              ui::Size shadowOffset, double shadowAlpha, const ui::Rect& minus,
                              const std::string& minusUp, const std::string& minusDown, const ui::Rect& plus,
                              const std::string& plusUp, const std::string& plusDown, std::uint32_t arrow);
    // A knob or fader takes the remote's value unless it is being dragged.
    void follow(VYControl& control, std::int32_t index, bool force);

    bool refreshAfterValueChange_ = false;
    std::string background_;

private:
    void addObserver_();
    void removeObserver_();

    std::int32_t instrumentType_;
    double designHeight_;
    std::int32_t highestIndex_;
    OrvaneProRemote* engine_ = nullptr;
    std::string variationName_;
    std::shared_ptr<ui::View> baseView_;
    std::shared_ptr<VariationNameButton> variationButton_;
    std::shared_ptr<ui::Button> minusButton_, plusButton_;
    std::uint32_t popoverArrow_ = ui::ArrowDirection::Left;
    std::weak_ptr<ui::ViewController> navigationVcForVariationTableVc_;
    std::unique_ptr<TooltipView> tooltip_;
    std::unique_ptr<ui::NotificationObservers> observers_;
};

class OrvaneAUFlatAcousticPianoViewController : public OrvaneAUFlatPanelViewController {
public:
    OrvaneAUFlatAcousticPianoViewController();
    void updateUIMacro(bool force) override;
    std::int32_t controlIndex(const ui::Control& control) const override;
    // Knobs by parameter index 1..6 (null for others).
    PXSliderButton* knob(std::int32_t index) const;

protected:
    void setupOutlets() override;
    const TooltipEntry* tooltipEntry(std::int32_t index) const override;
    Colours tooltipColours() const override;
    std::string shortName(const std::string& name) const override;

private:
    std::shared_ptr<PXSliderButton> lowKnob_, midKnob_, highKnob_, damperKnob_, releaseKnob_, levelKnob_;
};

class OrvaneAUFlatElectricPianoViewController : public OrvaneAUFlatPanelViewController {
public:
    OrvaneAUFlatElectricPianoViewController();
    void updateUIMacro(bool force) override;
    std::int32_t controlIndex(const ui::Control& control) const override;
    void tremoloButtonPushed();
    void updateTremoloLEDs();
    void toggleSwitchChanged(ui::Control& sender);
    std::int32_t tremoloSelectValue() const { return tremoloSelectValue_; }
    // The lit tremolo LED (−1 when none).
    std::int32_t litTremoloLed() const;
    const std::shared_ptr<ui::Button>& tremoloButton() const { return tremoloButton_; }
    const std::shared_ptr<PXToggleSwitch>& keyoffSwitch() const { return keyoffSwitch_; }
    const std::shared_ptr<PXToggleSwitch>& ampSwitch() const { return ampSwitch_; }
    bool keyoffLedLit() const;
    const std::shared_ptr<ui::Label>& keyoffLabel() const { return keyoffLabel_; }
    PXSliderButton* knob(std::int32_t index) const;
    PXSlider* fader(std::int32_t index) const;

protected:
    void setupOutlets() override;
    const TooltipEntry* tooltipEntry(std::int32_t index) const override;
    Colours tooltipColours() const override;
    std::string shortName(const std::string& name) const override;

private:
    std::int32_t tremoloSelectValue_ = 0;
    std::vector<std::shared_ptr<ui::Layer>> tremoloOffLeds_, tremoloOnLeds_;
    std::shared_ptr<ui::Button> tremoloButton_, keyoffLedButton_, ampLedButton_;
    std::shared_ptr<PXToggleSwitch> keyoffSwitch_, ampSwitch_;
    std::shared_ptr<PXToggleSwitchLeds> keyoffLed_, ampSwitchLed_;
    std::shared_ptr<PXSliderButton> releaseKnob_, tremoloDepthKnob_, tremoloSpeedKnob_, ampDriveKnob_,
        levelKnob_;
    std::shared_ptr<PXSlider> highSlider_, lowSlider_;
    std::shared_ptr<ui::Label> keyoffLabel_;
};

class OrvaneAUFlatClavViewController : public OrvaneAUFlatPanelViewController,
                                       public BramelTouchPanelDelegate {
public:
    OrvaneAUFlatClavViewController();
    void refreshOutlets() override;
    void releaseOutlets() override {}
    void updateUIMacro(bool force) override;
    std::int32_t controlIndex(const ui::Control& control) const override;
    void touchPanelTouched(BramelTouchPanel& panel, ui::Point location, std::uint32_t touchType) override;
    bool isABDown() const;
    bool isCDDown() const;
    void updatePickupDisplay();
    void loadVariation(bool ab, bool cd);
    void updateSkin();
    std::string retrieveBackgroundImage() const;
    bool isLastABDown() const { return isLastABDown_; }
    bool isLastCDDown() const { return isLastCDDown_; }
    const std::shared_ptr<BramelTouchPanel>& touchPanel() const { return touchPanel_; }
    // The image name a switch layer shows (1..4 tone switches, 5 C/D, 6 A/B).
    std::string switchImage(std::int32_t which) const;
    std::string backgroundName() const { return shownBackground_; }

protected:
    void setupOutlets() override;
    const TooltipEntry* tooltipEntry(std::int32_t index) const override;
    Colours tooltipColours() const override;

private:
    void setSwitch_(std::int32_t which, const std::string& name);
    vesk::uilayer::TotalDescriptor currentDescriptor_;
    bool isLastABDown_ = false, isLastCDDown_ = false;
    std::shared_ptr<PXSliderButton> levelKnob_, noiseKnob_;
    std::shared_ptr<PXSlider> muteSlider_;
    // brilliant, treble, medium, soft, C/D, A/B
    std::vector<std::shared_ptr<ui::Layer>> switches_;
    std::vector<std::string> switchNames_;
    std::shared_ptr<BramelTouchPanel> touchPanel_;
    std::string shownBackground_;
};

class OrvaneAUFlatOrganViewController : public OrvaneAUFlatPanelViewController,
                                        public BramelTouchPanelDelegate {
public:
    OrvaneAUFlatOrganViewController();
    void updateUIMacro(bool force) override;
    std::int32_t controlIndex(const ui::Control& control) const override;
    void touchPanelTouched(BramelTouchPanel& panel, ui::Point location, std::uint32_t touchType) override;
    void loadImages();
    // The type selector's position for a point of a w x h surface.
    static std::int32_t presetPosition(ui::Point location, double w, double h);
    const std::shared_ptr<BramelTouchPanel>& rotationControl() const { return rotationControl_; }
    const std::shared_ptr<BramelTouchPanel>& vibratoControl() const { return vibratoControl_; }
    const std::shared_ptr<BramelTouchPanel>& presetControl() const { return presetControl_; }
    // The image names the three switch layers show.
    std::string rotationImage() const { return rotationShown_; }
    std::string vibratoImage() const { return vibratoShown_; }
    std::string presetImage() const { return presetShown_; }

protected:
    void setupOutlets() override;
    const TooltipEntry* tooltipEntry(std::int32_t index) const override;
    Colours tooltipColours() const override;

private:
    std::vector<std::string> rotationImages_, vibratoImages_, presetImages_;
    std::shared_ptr<PXSliderButton> driveKnob_, levelKnob_;
    std::shared_ptr<ui::Layer> rotationSwitch_, vibratoSwitch_, presetSwitch_;
    std::shared_ptr<BramelTouchPanel> rotationControl_, vibratoControl_, presetControl_;
    std::string rotationShown_, vibratoShown_, presetShown_;
};

// The panel of an instrument type (0..5) or the master-effect panel (kMasterEffectPanelType); a
// placeholder for any other type.
std::shared_ptr<ui::ViewController> MakeOrvaneProPanel(std::int32_t type, OrvaneProRemote& remote);

} // namespace orvane::lv2ui
