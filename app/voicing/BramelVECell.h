// The cells of the voicing editor's grid. Every cell carries a large value control, a small modulation
// knob, a title, an editable value text and two step buttons. Parameter cells edit one parameter of
// the live plug-in instance through the macro control that drives it: the change is posted with the
// host time to the instance's macro delegate (the engine queues it for the audio thread) and the cell
// reads the instance back 0.1 s later. Other cells edit a panel knob of the track UI layer, the
// current program's category or company, or pick the variation; info cells show a page of text.
//
// The plug-in, track UI layer and program layer belong to the editor's owner; cells only point at them.
// Main thread only.
#pragma once

#include "app/hosting/PluginMacroControllable.h"
#include "app/voicing/BramelVEValueControl.h"
#include "core/macro/MacroSetBase.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::dspif {
class TrackUILayer;
}
namespace vesk::uilayer {
class BramelProgramLayer;
}

namespace vesk::voicing {

class BramelVECell;

class BramelVECellDelegate {
public:
    virtual ~BramelVECellDelegate() = default;
    virtual void veCellValueChanged(BramelVECell&) {}
    virtual void veCellSelected(BramelVECell&) {}
    virtual void veCellHovered(BramelVECell&) {}
    virtual void veCellHoverCompeted(BramelVECell&) {}
    virtual void veCellValuePlacedFromTextEdit(BramelVECell&, const std::string&) {}
};

using VEPlugin = vesk::morv::AppPluginControllable;

// The number of steps of a parameter whose normalised step is `step`: trunc(1 / step + 1.5).
std::int32_t veStepCount(float step);
// Posts macro control `control` of `plugin` moving to `v` (0..1) to the instance's macro delegate, stamped
// with the host time and flagged for automation unless the control is on the controller's blacklist.
// The engine queues it for the audio thread; nothing happens while the instance has no delegate.
void vePostMacroValue(VEPlugin& plugin, std::int32_t control, float v);
// The cell background of the normal look (red 41, green 42, blue 47).
orvane::platform::ui::Color veCellBackground();

// How the instance's macro controls reach one parameter. Programs built by the editor give every
// parameter one control of its own with the identity curve; designed programs drive parameters through
// controls with ranged or shaped curves, through controls that move several parameters at once, or not
// at all. A parameter is edited only through the controls that drive it alone, each moved to the macro
// value at which its curve gives the wanted parameter value.
struct VEParameterControls {
    std::vector<std::int32_t> single; // controls whose only curve targets the parameter, in order
    std::int32_t shared = -1;         // the first control that drives it together with other parameters
    std::size_t sharedTargets = 0;    // that control's curve count
    bool movable = false;             // some single-target control's curve gives more than one value
};
VEParameterControls veControlsOf(const VEPlugin& plugin, std::int32_t parameter);
// The macro value (0..1) at which `curve` comes nearest to the normalised parameter value `target`.
float veMacroValueFor(const vesk::morv::MacroSetBase& curve, float target);
// The normalised value the controls give the parameter: the curve output of its last single-target
// control, else of the first control that drives it with others, else the generator's own value.
float veParameterValue(const VEPlugin& plugin, std::int32_t parameter);
// Posts the parameter moving to `v` (normalised 0..1) through each of its single-target controls;
// returns how many controls were posted (0 when none drives it alone).
std::int32_t vePostParameterValue(VEPlugin& plugin, std::int32_t parameter, float v);
// Why a parameter cannot be edited through its own control, empty when it can.
std::string veParameterProblem(const VEPlugin& plugin, std::int32_t parameter);

class BramelVECell : public orvane::platform::ui::CollectionViewCell {
public:
    explicit BramelVECell(std::string reuseIdentifier,
                          const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    ~BramelVECell() override;

    void setDelegate(std::weak_ptr<BramelVECellDelegate> d) { m_delegate = std::move(d); }
    VEPlugin* plugin() const { return m_plugin; }
    void setPlugin(VEPlugin* p);
    vesk::dspif::TrackUILayer* uilayer() const { return m_uilayer; }
    void setUilayer(vesk::dspif::TrackUILayer* l);
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* l) { m_programLayer = l; }
    std::int32_t parameter() const { return m_parameter; }
    void setParameter(std::int32_t p);
    std::int32_t assignIndex() const { return m_assignIndex; }
    void setAssignIndex(std::int32_t i);
    std::int32_t index() const { return m_index; }
    void setIndex(std::int32_t i);
    float defaultValue() const { return m_defaultValue; }
    void setDefaultValue(float v) { m_defaultValue = v; }
    std::int64_t cellType() const { return m_cellType; }
    void setCellType(std::int64_t t) { m_cellType = t; }
    std::int32_t validMaxResolution() const { return m_validMaxResolution; }
    void setValidMaxResolution(std::int32_t r);
    bool hideIncButtons() const { return m_hideIncButtons; }
    void setHideIncButtons(bool h);
    bool modulated() const { return m_modulated; }
    void setModulated(bool m);
    std::int32_t modulationIndex() const { return m_modulationIndex; }
    void setModulationIndex(std::int32_t i) { m_modulationIndex = i; }
    float modulationValue() const { return m_modulationValue; }
    void setModulationValue(float v);
    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool e);

    // The large control's value, and a write of `v` (normalised) to the cell's parameter.
    float value() const { return m_slider->value(); }
    virtual void setValue(float v);
    void stepValue(std::int32_t delta);
    virtual void incButtonPushed();
    virtual void decButtonPushed();
    virtual void sliderChanged();
    virtual void sliderTouched();
    void miniSliderChanged();
    virtual void updateUI() {}

    // Derived values of the parameter.
    std::int32_t numAssigns() const;
    std::int32_t assignableParameterOffset();
    bool isUISource();
    std::int32_t macroResolution() const;
    std::int32_t dspResolution() const { return macroResolution(); }
    std::int32_t uiResolution();
    float currentValue() const;
    std::string knobName(std::int32_t i) const;

    orvane::platform::ui::Label& titleLabel() { return *m_titleLabel; }
    BramelVEValueControl& slider() { return *m_slider; }
    BramelVEValueControl& miniKnob() { return *m_miniKnob; }
    orvane::platform::ui::Label& miniKnobLabel() { return *m_miniKnobLabel; }
    orvane::platform::ui::TextField& valueLabel() { return *m_valueLabel; }
    orvane::platform::ui::Button& incButton() { return *m_incButton; }
    orvane::platform::ui::Button& decButton() { return *m_decButton; }

    void layoutSubviews() override;

protected:
    virtual void initialize() {}
    // Parameter and user-interface cells take typed values and repeat their steps on a long press.
    virtual bool editsText() const { return false; }
    std::shared_ptr<BramelVECellDelegate> delegate() const { return m_delegate.lock(); }
    // Posts `v` for macro control `control` (with the blacklist test and the host time) and refreshes
    // the cell 0.1 s later.
    void postMacroValue(std::int32_t control, float v);
    void refreshLater(double seconds = 0.1);
    void setContentBackground(const orvane::platform::ui::Color& c);

private:
    class TextDelegate;
    void hovering(orvane::platform::ui::GestureRecognizer& r);
    void longPressed(orvane::platform::ui::GestureRecognizer& r, bool increment);

    std::weak_ptr<BramelVECellDelegate> m_delegate;
    VEPlugin* m_plugin = nullptr;
    vesk::dspif::TrackUILayer* m_uilayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    std::int32_t m_parameter = -1;
    std::int32_t m_assignIndex = 0;
    std::int32_t m_index = 0;
    float m_defaultValue = 0;
    std::int64_t m_cellType = 0;
    std::int32_t m_validMaxResolution = -1;
    bool m_hideIncButtons = false;
    bool m_modulated = false;
    std::int32_t m_modulationIndex = 0;
    float m_modulationValue = 0;
    bool m_enabled = true;
    std::int32_t m_assignOffset = 0;

    std::shared_ptr<orvane::platform::ui::Label> m_titleLabel;
    std::shared_ptr<BramelVEValueControl> m_slider;
    std::shared_ptr<BramelVEValueControl> m_miniKnob;
    std::shared_ptr<orvane::platform::ui::Label> m_miniKnobLabel;
    std::shared_ptr<orvane::platform::ui::TextField> m_valueLabel;
    std::shared_ptr<orvane::platform::ui::Button> m_incButton;
    std::shared_ptr<orvane::platform::ui::Button> m_decButton;
    std::shared_ptr<TextDelegate> m_textDelegate;
    std::vector<std::shared_ptr<orvane::platform::ui::Timer>> m_pending;
};

class BramelVEParameterCell : public BramelVECell {
public:
    explicit BramelVEParameterCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void updateUI() override;
    // What the last refresh found (for the editor's menus).
    bool isAssigned() const { return m_assigned; }
    bool isClashing() const { return m_clash; }
    bool hasDrivingControl() const { return m_driven; }
    // Why the parameter cannot be edited here (no control of its own moves it), empty when it can.
    const std::string& problem() const { return m_problem; }

protected:
    BramelVEParameterCell(std::string reuseIdentifier, const orvane::platform::ui::Rect& frame);
    bool editsText() const override { return true; }

private:
    static std::string displayText_(VEPlugin& plugin, std::int32_t p, float value, std::int32_t steps);
    bool m_assigned = false;
    bool m_clash = false;
    bool m_driven = false;
    std::string m_problem;
};

class BramelVEUserInterfaceCell : public BramelVECell {
public:
    explicit BramelVEUserInterfaceCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void setValue(float v) override;
    void updateUI() override;
    void sliderChanged() override;
    void sliderTouched() override;
    void incButtonPushed() override;
    void decButtonPushed() override;
    // Background of knob k: hue (k - 1) / 7 + 0.2 / 7 (its fractional part), saturation 1 - 0.4 *
    // trunc(hue), brightness 0.3; knob 0 has the cell's normal background.
    static orvane::platform::ui::Color colorOfKnob(std::int32_t k);

protected:
    bool editsText() const override { return true; }

private:
    void step_(std::int32_t delta);
    std::int32_t knobSteps_() const;
};

class BramelVECategoryCell : public BramelVECell {
public:
    static constexpr std::int32_t kCount = 14;
    explicit BramelVECategoryCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void updateUI() override;
    void incButtonPushed() override;
    void decButtonPushed() override;
    void sliderChanged() override;
    // The 14 picker items {title, value}.
    struct Item {
        std::string title;
        std::int64_t value;
    };
    static std::vector<Item> categoryList();

private:
    void store_(std::int32_t category);
};

class BramelVECompanyCell : public BramelVECell {
public:
    static constexpr std::int32_t kCount = 6;
    explicit BramelVECompanyCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void updateUI() override;
    void incButtonPushed() override;
    void decButtonPushed() override;
    void sliderChanged() override;
    orvane::platform::ui::Switch& lockButton() { return *m_lock; }
    bool isLocked() const;
    void setLocked(bool locked);
    void layoutSubviews() override;

protected:
    void initialize() override;

private:
    void store_(std::int32_t company);
    void applyLock_();
    std::shared_ptr<orvane::platform::ui::Switch> m_lock;
};

class BramelVEVariationCell : public BramelVECell {
public:
    explicit BramelVEVariationCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void updateUI() override;
    void incButtonPushed() override {}
    void decButtonPushed() override {}
    void sliderChanged() override {}
    void setParentViewController(std::shared_ptr<orvane::platform::ui::ViewController> vc) {
        m_parent = std::move(vc);
    }

private:
    std::shared_ptr<orvane::platform::ui::ViewController> m_parent;
};

class BramelVEInfoCell : public BramelVECell {
public:
    explicit BramelVEInfoCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void updateUI() override;
    void layoutSubviews() override;

protected:
    void initialize() override;
};

class BramelVEAssignerCell : public BramelVECell {
public:
    explicit BramelVEAssignerCell(const orvane::platform::ui::Rect& frame = {0, 0, 120, 120});
    void updateUI() override;
    std::vector<std::int32_t> assignableKnobs() const { return m_knobs; }
    void setAssignableKnobs(std::vector<std::int32_t> knobs) { m_knobs = std::move(knobs); }
    std::int32_t getAssignableKnobIndex(std::int32_t k) const;
    std::int32_t getPrevAssignableKnob(std::int32_t k) const;
    std::int32_t getNextAssignableKnob(std::int32_t k) const;

private:
    std::vector<std::int32_t> m_knobs;
};

class BramelVESectionHeaderView : public orvane::platform::ui::View {
public:
    explicit BramelVESectionHeaderView(const orvane::platform::ui::Rect& frame = {});
    orvane::platform::ui::Label& titleLabel();
    void prepareForReuse();

private:
    std::shared_ptr<orvane::platform::ui::Label> m_title;
};

} // namespace vesk::voicing
