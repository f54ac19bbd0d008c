// The common core of the instrument panels that show macro values: the panel's macro maps (the value
// last shown and the finger's touch state, seeded with the panel's initial values), safe reads and
// writes through the instrument's track UI layer, the refresh that redraws only changed controls, the
// value bubbles, variation stepping and the maker's logo rule, the engine observers, and for 3D panels
// the scaled body in its 1224 x 705 design space with the perspective keyboard and octave buttons.
// A panel derives from it, builds its controls in setupOutlets() and answers showMacros(). Main
// thread only.
#pragma once

#include "app/panels/BramelFlatBody.h"
#include "app/panels/BramelInstrumentPanel.h"
#include "controls/TooltipView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PXSliderButton;
class VYControl;

namespace vesk::bramel {

// The frames of a 3D panel's keyboard section in design space.
struct Bramel3DKeyboardSection {
    int keyboardType;
    orvane::platform::ui::Rect keyboard;
    orvane::platform::ui::Rect octaveDown;
    orvane::platform::ui::Rect octaveUp;
    // Image name prefix: "<prefix>_Octave_Button_Left_Up" and so on.
    const char* imagePrefix;
};

// The variation name button of the 3D panels: its title drawn left-aligned over a faint black shadow,
// cut by the panel's line-break mode.
class BramelVariationButton : public orvane::platform::ui::Button {
public:
    BramelVariationButton(const orvane::platform::ui::Rect& frame, const orvane::platform::ui::Font& font,
                          orvane::platform::ui::LineBreakMode mode, orvane::platform::ui::Point shadowOffset,
                          double shadowAlpha = 0.1);
    void draw(orvane::platform::ui::GraphicsContext& context,
              const orvane::platform::ui::Rect& rect) override;
    // The smallest size a long name takes to fit, as a part of the font's size.
    static constexpr double kMinimumTitleScale = 0.75;
    // The title as drawn in the title rectangle (the bounds less the title insets): shrunk down to the
    // minimum scale, then cut as the line-break mode says.
    std::string drawnTitle() const;
    orvane::platform::ui::Font drawnTitleFont() const;

private:
    orvane::platform::ui::Font m_titleFont;
    orvane::platform::ui::LineBreakMode m_mode;
    orvane::platform::ui::Point m_shadow;
    double m_shadowAlpha;
};

class BramelMacroPanel : public BramelInstrumentPanel {
public:
    // The state of one macro while a finger holds its control: while touching, refreshes show value.
    struct TouchState {
        bool touching = false;
        int value = 0;
        friend bool operator==(const TouchState&, const TouchState&) = default;
    };
    using KnobMap = std::map<int, int>;
    using TouchMap = std::map<int, TouchState>;

    static constexpr double kDesignWidth = 1224;
    static constexpr double kDesignHeight = 705;

    // `initialValues`: every macro index of the panel with its value without a track UI layer.
    BramelMacroPanel(int instrumentType, bool flat, std::vector<std::pair<int, int>> initialValues,
                     orvane::platform::foundation::NotificationCenter& center);
    ~BramelMacroPanel() override;

    // --- the family's interface ---
    int instrumentType() const override { return m_instrumentType; }
    bool isFlat() const override { return m_flat; }
    void setUilayer(vesk::dspif::TrackUILayer* layer) override;
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) override;
    void setDelegate(std::weak_ptr<BramelInstrumentPanelDelegate> delegate) override {
        m_delegate = std::move(delegate);
    }
    void setKeyboardDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate> delegate) override {
        m_keyboardDelegate = std::move(delegate);
    }
    void setScaleHost(vesk::zx9app::scale::ScaleHost* host) override { m_scaleHost = host; }
    std::shared_ptr<Bramel3DKeyboardView> keyboard() override;
    std::shared_ptr<orvane::platform::ui::Button> octave3dButton() override;
    std::shared_ptr<orvane::platform::ui::Button> octaveDownButton() override;
    std::shared_ptr<orvane::platform::ui::Button> octaveUpButton() override;

    vesk::dspif::TrackUILayer* uilayer() const { return m_uiLayer; }
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    bool isiPhone() const { return m_isiPhone; }

    // --- macro values (0..127 on the panel, 0..1 in the layer) ---
    KnobMap knob() const { return m_knob; }
    void setKnob(KnobMap knob) { m_knob = std::move(knob); }
    TouchMap touch() const { return m_touch; }
    void setTouch(TouchMap touch) { m_touch = std::move(touch); }
    TouchMap& touchMap() { return m_touch; }
    int getInitMacroParameter(int index) const;
    int getMacroParameterSafely(int index) const;
    void setMacroParameterSafely(int index, int value);
    // Reads every macro (a held one keeps its touch value) and redraws the controls of those that
    // changed, or of all of them when forced.
    virtual void updateUIMacro(bool force);
    virtual void updateVariationDisplay() {}
    // How many controls refreshes have set so far (a refresh that finds nothing new sets none).
    std::size_t controlsSet() const { return m_controlsSet; }
    const std::string& variationName() const { return m_variationName; }

    // --- value bubbles ---
    // The family's 0.0 to 10.0 scale: 126 is 9.9, 127 is 10.0, else v * 10 / 128.
    static double BubbleValue(int v);
    bool setupTooltip();
    void presentTooltip(orvane::platform::ui::View* view, const std::string& title, const std::string* desc);
    void presentEditKnobTooltip(orvane::platform::ui::View* control, int index, int value);
    TooltipView* tooltip() const { return m_tooltip.get(); }

    // --- variations ---
    // The entry a step lands on: no wrap; a missing name (found -1) steps to 0.
    static int StepTarget(int found, int count, int delta);
    // Loads the next (+1) or previous (-1) variation of the current instrument.
    void stepVariation(int delta);
    void incButtonPushed() { stepVariation(1); }
    void decButtonPushed() { stepVariation(-1); }
    // The maker's word of the current variation: `partnerWord` when its entry's company is
    // `partnerCompany`, else "VESK".
    std::string logoWord(int partnerCompany, const std::string& partnerWord) const;
    // Opens the variation list as a popover at `source` (closes it when open).
    void variationButtonPushed(orvane::platform::ui::View& source, std::uint32_t arrowDirection);
    std::shared_ptr<orvane::platform::ui::ViewController> variationPopover() const {
        return m_variationPopover.lock();
    }

    // --- 3D panels ---
    // The body's frame for a view of `bounds` with these safe-area insets (the scale makes the central
    // 1024 x (515 - e) design points fit the safe area).
    static orvane::platform::ui::Rect BodyFrame(const orvane::platform::ui::Rect& bounds,
                                                const orvane::platform::ui::EdgeInsets& safe, bool phone);
    const std::shared_ptr<orvane::platform::ui::View>& baseView() const { return m_baseView; }
    const BramelFlatBody& flatBody() const { return m_flatBody; }
    // Clears the fingers' and the shown external notes on the next turn of the main queue.
    void midiChannelChanged();

    // --- lifecycle ---
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

protected:
    // Builds the controls (the body and keyboard section are there already on 3D panels).
    virtual void setupOutlets() = 0;
    // Sets the controls of the changed macros, in ascending index order.
    virtual void showMacros(const std::vector<std::pair<int, int>>& changed) = 0;
    // The bubble of a macro control: its text for a value and its description.
    virtual std::string bubbleText(int index, int value) const;
    virtual std::string macroName(int index) const = 0;
    virtual TooltipStyle tooltipStyle() const = 0;
    // Which engine notifications the panel follows.
    virtual bool observesMacroParameterUpdated() const { return true; }
    virtual bool removesObserversOnWillDisappear() const { return false; }

    // Builds the clear, clipping view with its gradient and the body showing `background` (may be
    // empty); then the keyboard section.
    void setup3DBody(const std::string& background);
    void setup3DKeyboardSection(const Bramel3DKeyboardSection& section);
    // Flat panels: the floor, shade and body showing `background`; then, once the controls below it
    // are made, the mini keyboard over the whole body.
    void setupFlatBody(const std::string& background);
    void setupFlatKeyboard();
    // Flat panels: a plate picture drawn shorter than the body (the plug-in's panels share it) keeps its
    // proportions at the body's top instead of being stretched; the mini keyboard fills the rest.
    void keepFlatPlateProportions(const std::string& background);
    // Flat panels: the octave buttons "<prefix>_Octave_Button_Left_Up" and so on, above the mini keyboard.
    void setupFlatOctaveButtons(const orvane::platform::ui::Rect& down, const orvane::platform::ui::Rect& up,
                                const std::string& prefix);
    // A knob of the panel's film strip for macro `index` on the body; its moves write the macro (and,
    // with `keepsTouch`, its touch value followed by a refresh), its touch-down shows the bubble.
    std::shared_ptr<PXSliderButton> makeKnob(const orvane::platform::ui::Rect& frame,
                                             const std::string& strip, int index, bool keepsTouch = false);
    // A plain picture layer on the body.
    std::shared_ptr<orvane::platform::ui::Layer> makeSwitchLayer(const orvane::platform::ui::Rect& frame);
    std::shared_ptr<orvane::platform::ui::Button>
    makeImageButton(const orvane::platform::ui::Rect& frame, const std::string& up, const std::string& down);
    // A variation step button on the body: touch-down loads the next (+1) or previous (-1) variation.
    std::shared_ptr<orvane::platform::ui::Button> addStepButton(const orvane::platform::ui::Rect& frame,
                                                                const std::string& up,
                                                                const std::string& down, int delta);
    // Value-changed of a knob or slider of macro `index`; `keepsTouch` panels store the touch value
    // and refresh.
    void controlValueChanged(VYControl& control, int index, bool keepsTouch);
    void controlTouched(VYControl& control, int index);
    virtual void programChanged();
    void parameterUpdated() { updateUIMacro(false); }

    std::string m_variationName;
    std::shared_ptr<orvane::platform::ui::View> m_baseView;
    std::shared_ptr<orvane::platform::ui::GradientLayer> m_gradientLayer;
    std::shared_ptr<Bramel3DKeyboardView> m_keyboard;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveDown;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveUp;
    std::shared_ptr<orvane::platform::ui::Button> m_octave3d;
    BramelFlatBody m_flatBody;

private:
    void addObservers_();

    int m_instrumentType;
    bool m_flat;
    bool m_isiPhone;
    std::vector<std::pair<int, int>> m_initial;
    KnobMap m_knob;
    TouchMap m_touch;
    vesk::dspif::TrackUILayer* m_uiLayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    vesk::zx9app::scale::ScaleHost* m_scaleHost = nullptr;
    std::weak_ptr<BramelInstrumentPanelDelegate> m_delegate;
    std::weak_ptr<Bramel3DKeyboardViewDelegate> m_keyboardDelegate;
    std::unique_ptr<TooltipView> m_tooltip;
    std::weak_ptr<orvane::platform::ui::ViewController> m_variationPopover;
    orvane::platform::ui::NotificationObservers m_observers;
    std::shared_ptr<orvane::platform::ui::Timer> m_channelClear;
    std::size_t m_controlsSet = 0;
};

} // namespace vesk::bramel
