// The layer editor of the set-list screen: how the two keyboard layers of the current song play
// (Single, Layer or Split) and, per layer, its level, octave shift, damper filter and MIDI channel, with
// the split point of Split. Every value is read from and written to the set-list manager's current song,
// which applies it at once; the editors keep no copy. Main thread only.
#pragma once

#include "app/mainwindow/BramelProgramViewController.h"
#include "app/widgets/IZTCollectionViewController.h"
#include "app/widgets/OVSlider.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class PXHovastoKnob;

namespace vesk::bramel {

class BramelSetListDataManager;
class BramelLayerEditorController;

class BramelLayerEditorControllerDelegate {
public:
    virtual ~BramelLayerEditorControllerDelegate() = default;
    virtual void layerEditorViewBackgroundTouched(BramelLayerEditorController&) {}
    virtual void layerEditorProgramBrowserRequested(BramelLayerEditorController&, int layer) { (void)layer; }
};

// The layer settings of a song by number.
enum LayerSetting : int {
    kLayerMode = 0,
    kLayer1Level = 1,
    kLayer1Octave = 3,
    kSplitPoint = 5,
    kLayer1MidiFilter = 6,
    kLayer1MidiChannel = 8,
};

// One layer of the Layer and Split bodies: program, level, octave, damper filter and channel.
class BramelDualLayerPartViewController : public orvane::platform::ui::ViewController,
                                          public IZTCollectionViewControllerDelegate {
public:
    BramelDualLayerPartViewController(BramelLayerEditorController& editor, int index);
    int index() const { return m_index; }
    void updateOutlets();
    void octaveButtonPushed(int step);
    void damperSwitchPushed();
    void knobValueChanged();
    void midiChannelButtonPushed();
    void iztCollectionViewControllerValueSelected(IZTCollectionViewController& picker) override;

    const std::shared_ptr<orvane::platform::ui::Button>& programButton() const { return m_programButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& midiChannelButton() const { return m_channelButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& damperSwitch() const { return m_damperSwitch; }
    const std::shared_ptr<PXHovastoKnob>& levelKnob() const { return m_levelKnob; }
    const std::shared_ptr<orvane::platform::ui::Label>& levelValueLabel() const { return m_levelValueLabel; }
    const std::shared_ptr<orvane::platform::ui::Label>& octaveValueLabel() const {
        return m_octaveValueLabel;
    }
    const std::shared_ptr<orvane::platform::ui::Label>& damperActivityLabel() const {
        return m_damperActivityLabel;
    }
    const std::shared_ptr<orvane::platform::ui::ImageView>& packageView() const { return m_packageView; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    BramelLayerEditorController& m_editor; // the editor owns its bodies and their parts
    int m_index;
    std::shared_ptr<orvane::platform::ui::ImageView> m_packageView;
    std::shared_ptr<orvane::platform::ui::Button> m_programButton;
    std::shared_ptr<PXHovastoKnob> m_levelKnob;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveIncButton;
    std::shared_ptr<orvane::platform::ui::Button> m_octaveDecButton;
    std::shared_ptr<orvane::platform::ui::Button> m_damperSwitch;
    std::shared_ptr<orvane::platform::ui::Button> m_channelButton;
    std::array<std::shared_ptr<orvane::platform::ui::Label>, 3> m_captions;
    std::shared_ptr<orvane::platform::ui::Label> m_levelValueLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_octaveValueLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_damperActivityLabel;
};

// The base of the editor's two bodies: Single (type -1), or Layer (0) and Split (1).
class BramelLayerController : public orvane::platform::ui::ViewController {
public:
    BramelLayerController(BramelLayerEditorController& editor, int type);
    ~BramelLayerController() override;
    int type() const { return m_type; }
    void updateOutlets();
    void travelerValueChanged();
    void splitButtonPushed();
    bool isLearningSplit() const { return m_splitButton && m_splitButton->isSelected(); }

    const std::shared_ptr<orvane::platform::ui::Button>& programButton() const { return m_programButton; }
    const std::array<std::shared_ptr<BramelDualLayerPartViewController>, 2>& parts() const { return m_parts; }
    // The instrument's picture of the Single body (none in the dual bodies, whose parts have theirs).
    const std::shared_ptr<orvane::platform::ui::ImageView>& packageView() const { return m_packageView; }
    const std::shared_ptr<OVSlider>& keyZoneTraveler() const { return m_traveler; }
    const std::shared_ptr<orvane::platform::ui::Button>& splitButton() const { return m_splitButton; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void stopLearning_();

    BramelLayerEditorController& m_editor;
    int m_type;
    orvane::platform::ui::NotificationObservers m_observers;
    orvane::platform::ui::NotificationObservers m_learning;
    std::shared_ptr<orvane::platform::ui::Button> m_programButton;
    std::shared_ptr<orvane::platform::ui::ImageView> m_packageView;
    std::array<std::shared_ptr<BramelDualLayerPartViewController>, 2> m_parts;
    std::shared_ptr<orvane::platform::ui::Label> m_splitLabel;
    std::shared_ptr<OVSlider> m_traveler;
    std::shared_ptr<orvane::platform::ui::Button> m_splitButton;
};

// The body of Single: layer 1's program button and instrument icon.
class BramelSingleLayerEditorController final : public BramelLayerController {
public:
    explicit BramelSingleLayerEditorController(BramelLayerEditorController& editor)
        : BramelLayerController(editor, -1) {}
};

// The body of Layer (type 0) and Split (type 1): two parts, and in Split the split point.
class BramelDualLayerEditorController final : public BramelLayerController {
public:
    BramelDualLayerEditorController(BramelLayerEditorController& editor, int type)
        : BramelLayerController(editor, type) {}
};

class BramelLayerEditorController : public orvane::platform::ui::ViewController {
public:
    explicit BramelLayerEditorController(
        BramelSetListDataManager& setLists,
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());

    void setDelegate(std::weak_ptr<BramelLayerEditorControllerDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    void setFirstProgramLayer(std::shared_ptr<ProgramScreenLayer> layer) { m_layers[0] = std::move(layer); }
    void setSecondProgramLayer(std::shared_ptr<ProgramScreenLayer> layer) { m_layers[1] = std::move(layer); }
    void setFirstLayerTrackKeys(const BramelProgramViewController::TrackKeyMap& keys) {
        m_trackKeys[0] = keys;
    }
    void setSecondLayerTrackKeys(const BramelProgramViewController::TrackKeyMap& keys) {
        m_trackKeys[1] = keys;
    }
    ProgramScreenLayer* programLayer(int layer) const { return m_layers[layer == 1 ? 1 : 0].get(); }
    BramelProgramViewController::TrackKeyMap firstLayerTrackKeys() const { return m_trackKeys[0]; }
    BramelProgramViewController::TrackKeyMap secondLayerTrackKeys() const { return m_trackKeys[1]; }

    // What the bodies read and write: the current song's settings and the layers' programs.
    std::optional<double> layerParameter(int number) const;
    void parameterChanged(int number, const orvane::platform::foundation::PropertyValue& value);
    std::string programNameForLayer(int layer) const;
    int programTypeForLayer(int layer) const;
    void programBrowserRequested(int layer);
    orvane::platform::foundation::NotificationCenter& center() const { return m_center; }

    void updateOutlets();
    void layerButtonPushed();
    orvane::platform::ui::Rect contentFrame() const;
    const std::shared_ptr<orvane::platform::ui::SegmentedControl>& layerSettingControl() const {
        return m_modeControl;
    }
    const std::shared_ptr<BramelLayerController>& layerController() const { return m_body; }

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    BramelSetListDataManager& m_setLists;
    orvane::platform::foundation::NotificationCenter& m_center;
    std::weak_ptr<BramelLayerEditorControllerDelegate> m_delegate;
    std::array<std::shared_ptr<ProgramScreenLayer>, 2> m_layers;
    std::array<BramelProgramViewController::TrackKeyMap, 2> m_trackKeys;
    bool m_isiPhone;
    std::shared_ptr<orvane::platform::ui::Control> m_backgroundView;
    std::shared_ptr<orvane::platform::ui::View> m_contentView;
    std::shared_ptr<orvane::platform::ui::Label> m_modeLabel;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> m_modeControl;
    std::shared_ptr<BramelLayerController> m_body;
};

} // namespace vesk::bramel
