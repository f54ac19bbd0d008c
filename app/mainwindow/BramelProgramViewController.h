// The program screen: the page a musician plays on. It shows the front panel of the instrument that
// the edited keyboard layer plays (3D or flat form), the program section (current program, stepping,
// browser, layer button) and the master-effect section over it, routes the on-screen keyboards' notes to
// every instrument track of both layers, lights the 3D keys for the notes the current tracks play,
// keeps the octave, and shows the popovers other parts of the app provide. Main thread only.
#pragma once

#include "app/mainwindow/BramelAppScreens.h"
#include "app/mainwindow/BramelMasterFxTypeViewController.h"
#include "app/mainwindow/BramelOctaveViewController.h"
#include "app/panels/BramelInstrumentPanel.h"
#include "app/widgets/Bramel3DKeyboardViewDelegate.h"
#include "core/program/BramelInstrumentType.h"
#include "core/program/TotalDescriptor.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TooltipView;
class TipsViewButton;
class PXHovastoKnob;
class BramelFlickableControl;
namespace vesk::morv {
class SampleLibrary;
}

namespace vesk::bramel {

class EnginePlugin;

// What the screen asks of a keyboard layer's program layer: its instrument and program, and the list
// the program browser shows (the program step walks it).
class ProgramScreenLayer {
public:
    virtual ~ProgramScreenLayer() = default;
    virtual BramelInstrumentType GetCurrentInstrument() const = 0;
    virtual vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const = 0;
    virtual std::int32_t BrowserProgramCount() const = 0;
    virtual vesk::uilayer::TotalDescriptor BrowserProgramDescriptor(std::int32_t index) const = 0;
    // The first browser entry with this program name; -1 when none has it.
    virtual std::int32_t FindBrowserProgramNamed(const std::string& name) const = 0;
    virtual void LoadBrowserProgram(std::int32_t index) = 0;
    // The program layer handed to the panels (null where there is none behind this one).
    virtual vesk::uilayer::BramelProgramLayer* programLayer() const { return nullptr; }
};

// The app's program layer seen through ProgramScreenLayer.
std::shared_ptr<ProgramScreenLayer> MakeProgramScreenLayer(vesk::uilayer::BramelProgramLayer* layer);

// The popover kinds of presentEditView.
enum ProgramScreenEditView : int {
    kEditViewNone = 0,
    kEditViewProgramBrowser = 1,
    kEditViewVelocity = 3,
    kEditViewPlayer = 4,
    kEditViewRecording = 5,
    kEditViewMasterFx = 6,
};

class BramelProgramViewController : public orvane::platform::ui::ViewController,
                                    public Bramel3DKeyboardViewDelegate,
                                    public BramelInstrumentPanelDelegate,
                                    public BramelOctaveViewControllerDelegate,
                                    public BramelMasterFxTypeViewControllerDelegate {
public:
    using TrackKeyMap = std::map<BramelInstrumentType, std::string>;
    // One MIDI message for one engine track, with its host time.
    using MidiSender = std::function<void(const std::string& trackName, std::uint64_t hostTime,
                                          const std::vector<std::uint8_t>& bytes)>;

    // The screen's notifications come from `center`; the popovers it shows are made by `screens`'
    // factories with `context`.
    explicit BramelProgramViewController(
        orvane::platform::foundation::NotificationCenter& center =
            orvane::platform::foundation::NotificationCenter::defaultCenter());
    ~BramelProgramViewController() override;

    static std::shared_ptr<BramelProgramViewController>
    create(orvane::platform::foundation::NotificationCenter& center =
               orvane::platform::foundation::NotificationCenter::defaultCenter());

    // ---- Collaborators (set by the main window or a harness) ----
    void setMidiSender(MidiSender sender) { m_midiSender = std::move(sender); }
    // Binds what is missing of the app (tracks, plug-ins, program layers) once the engine has announced
    // it; run when the screen appears and on every track or program announcement.
    void setRebinder(std::function<void(BramelProgramViewController&)> rebinder) {
        m_rebinder = std::move(rebinder);
    }
    void rebind();
    ProgramScreenLayer* firstProgramLayer() const { return m_firstProgramLayer.get(); }
    ProgramScreenLayer* secondProgramLayer() const { return m_secondProgramLayer.get(); }
    void setPopoverFactories(const BramelAppScreens* screens, BramelAppContext context);
    void setSetLists(BramelSetListDataManager* setLists) { m_setLists = setLists; }
    void setScaleHost(vesk::zx9app::scale::ScaleHost* host) { m_scaleHost = host; }
    vesk::zx9app::scale::ScaleHost* scaleHost() const { return m_scaleHost; }
    void setPlugin(EnginePlugin* plugin, BramelInstrumentType type);
    void setUILayer(vesk::dspif::TrackUILayer* layer, BramelInstrumentType type);
    void setFirstLayerTrackKeys(const TrackKeyMap& keys) { m_firstLayerTrackKeys = keys; }
    void setSecondLayerTrackKeys(const TrackKeyMap& keys) { m_secondLayerTrackKeys = keys; }
    TrackKeyMap firstLayerTrackKeys() const { return m_firstLayerTrackKeys; }
    TrackKeyMap secondLayerTrackKeys() const { return m_secondLayerTrackKeys; }
    void setFirstProgramLayer(std::shared_ptr<ProgramScreenLayer> layer);
    void setSecondProgramLayer(std::shared_ptr<ProgramScreenLayer> layer);
    ProgramScreenLayer* currentProgramLayer() const;

    // ---- Layers, panels and flat mode ----
    std::int64_t currentLayerIndex() const { return m_currentLayerIndex; }
    void setCurrentLayerIndex(std::int64_t index);
    bool isFlat() const { return m_isFlat; }
    void setIsFlat(bool flat) { setFlatMode(flat, false); }
    void setFlatMode(bool flat, bool animated);
    int instrumentType() const { return m_instrumentType; }
    // The panel of (type, form) when it exists.
    std::shared_ptr<BramelInstrumentPanel> panel(int type, bool flat) const;
    int panelCount() const;
    void programChanged();
    void layerButtonPushed();
    void resetUI();

    // ---- Program section ----
    void updateProgramSection();
    void updateLayerButton();
    void shiftProgramNumber(int step);
    void programViewTouched();
    orvane::platform::ui::Rect programSectionFrame() const;
    const std::shared_ptr<orvane::platform::ui::View>& programSectionView() const {
        return m_programSectionView;
    }
    const std::shared_ptr<orvane::platform::ui::Label>& programNameLabel() const {
        return m_programNameLabel;
    }
    const std::shared_ptr<orvane::platform::ui::Label>& categoryNameLabel() const {
        return m_categoryNameLabel;
    }
    const std::shared_ptr<orvane::platform::ui::Label>& packageLabel() const { return m_packageLabel; }
    const std::shared_ptr<orvane::platform::ui::Button>& layerButton() const { return m_layerButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& incButton() const { return m_incButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& decButton() const { return m_decButton; }

    // ---- Master-effect section ----
    orvane::platform::ui::Rect masterFxFrame() const;
    float getFxMacroParameter(int type, int knob) const;
    void setFxMacroParameter(int type, int knob, float value);
    void updateMasterFxDisplay(bool force);
    void fxChanged(int mode, int fxIndex);
    // A pick in the type list: the effect changes and the list closes, uncovering the knobs.
    void fxChanged(BramelMasterFxTypeViewController& list) override;
    void fxKnobValueChanged(PXHovastoKnob& knob);
    void setupFxSelector(int mode, orvane::platform::ui::View& source);
    const std::shared_ptr<orvane::platform::ui::View>& masterFxView() const { return m_masterFxView; }
    const std::shared_ptr<orvane::platform::ui::Button>& modFxButton() const { return m_modFxButton; }
    const std::shared_ptr<orvane::platform::ui::Button>& ambiFxButton() const { return m_ambiFxButton; }
    const std::array<std::shared_ptr<orvane::platform::ui::Label>, 4>& fxEditLabels() const {
        return m_fxEditLabels;
    }
    const std::array<std::shared_ptr<PXHovastoKnob>, 4>& fxEditKnobs() const { return m_fxEditKnobs; }
    std::shared_ptr<BramelMasterFxTypeViewController> shownFxTypeList() const;

    // ---- Keyboard notes ----
    void triggerNoteOn(orvane::platform::ui::View* keyboard, int note, int velocity,
                       std::uint64_t timeStamp) override;
    void triggerNoteOff(orvane::platform::ui::View* keyboard, int note, std::uint64_t timeStamp) override;
    void midiOut(const std::vector<std::uint8_t>& message, std::uint64_t timeStamp);
    void reset3DKeyboards();

    // ---- Octave ----
    int retrieveOctavePosition() const;
    static int clipOctaveValue(int position);
    void octaveDownButtonPushed();
    void octaveUpButtonPushed();
    void octave3dButtonPushed(orvane::platform::ui::Button& button);
    void updateOctave(int position);
    void octaveChanged(int position) override { updateOctave(position); }
    const std::shared_ptr<BramelOctaveViewController>& octaveViewController() const {
        return m_octaveViewController;
    }

    // ---- Popovers ----
    void presentEditView(int kind);
    void presentProgramSectionView() { presentEditView(kEditViewNone); }
    void presentProgramBrowserView();
    void presentVelocityView();
    void hideVelocityView();
    void presentPlayerView();
    void presentRecordingView();
    void presentMasterFXView();
    // What the popovers tell the screen (a popover finds the screen as its parent).
    void programBrowserBackgroundTouched() { presentProgramBrowserView(); }
    void programBrowserCloseButtonTouched() { presentProgramSectionView(); }
    void velocityViewBackgroundTouched() { presentProgramSectionView(); }
    void midiPlayerViewBackgroundTouched() { presentPlayerView(); }
    void recordingViewBackgroundTouched() { presentProgramSectionView(); }
    // The popover of a kind 1, 3, 4 or 5 while it is shown.
    std::shared_ptr<orvane::platform::ui::ViewController> popover(int kind) const;
    bool isShowingMasterFX() const { return m_isShowingMasterFX; }
    void startupProgramSectionViewAnimated(bool animated);
    bool isInStartupAnimation() const { return m_isInStartupAnimation; }
    const std::shared_ptr<orvane::platform::ui::View>& transportView() const { return m_iaaTransportView; }
    double calcIAATransportViewsAlpha() const;

    // ---- Tips and tooltip ----
    void presentOrvaneTips();
    void refreshTips(bool animated);
    const std::shared_ptr<TipsViewButton>& programBrowserTip() const { return m_tipsViewProgramBrowser; }
    const std::shared_ptr<TipsViewButton>& storeButtonTip() const { return m_tipsViewStoreButton; }
    void updateTooltipColor(int type);
    TooltipView* tooltip() const { return m_tooltip.get(); }
    TooltipView* masterFxTooltip() const { return m_masterFxTooltip.get(); }

    // ---- View ----
    const std::shared_ptr<orvane::platform::ui::View>& rootView() const { return m_rootView; }
    const std::shared_ptr<orvane::platform::ui::View>& editorView() const { return m_editorView; }
    orvane::platform::ui::Rect safeAreaOnRoot() const;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    struct TouchState {
        bool touching = false;
        float value = 0;
    };
    // A value the screen wrote to a master-effect knob of one plug-in, shown until the engine has applied
    // it: `until` is the plug-in's count of pushed control events read after the write.
    struct FxWrite {
        bool pending = false;
        float value = 0;
        std::uint64_t until = 0;
    };
    using PanelSlot = std::shared_ptr<BramelInstrumentPanel>;

    void setupProgramSection_();
    void layoutProgramPanel_();
    void setupMasterFXSection_();
    void setupInterAppStuff_();
    void setupTips_();
    void updateBaseView_();
    void updateViewOrder_();
    void setupCurrentInstrumentViewController_(bool animated);
    void prepareCurrentInstView_(int type, bool flat);
    void transitionToCurrentInstView_(int type, bool flat);
    void disposeRedundantSubViewControllers_(int type, bool flat);
    void createSubViewController_(int type, bool flat);
    void tearDownPanel_(int type, bool flat);
    void updateProgramLayerInViewControllers_(vesk::uilayer::BramelProgramLayer* layer);
    void noteStateChanged_(const orvane::platform::foundation::Notification& notification);
    void addObservers_();
    PanelSlot& slot_(int type, bool flat) {
        return m_panels[static_cast<std::size_t>(type) * 2 + (flat ? 1 : 0)];
    }
    const PanelSlot& slot_(int type, bool flat) const {
        return m_panels[static_cast<std::size_t>(type) * 2 + (flat ? 1 : 0)];
    }
    std::shared_ptr<orvane::platform::ui::Button> instrumentOctaveDownButton_() const;
    void presentOctaveTooltip_();
    void presentTooltip_(orvane::platform::ui::View* control, const std::string& title,
                         const std::string* desc, orvane::platform::ui::Point offset);
    void setupTooltip_();
    void presentFxEditKnobTooltip_(PXHovastoKnob& knob);
    EnginePlugin* pluginOf_(int type) const;
    // What a master-effect knob of the instrument plays with: the value last written while the engine has
    // not applied it yet, else the plug-in's.
    float fxValue_(int type, int knob);
    // Popovers.
    std::shared_ptr<orvane::platform::ui::ViewController>& popoverSlot_(int kind);
    const ScreenFactory* popoverFactory_(int kind) const;
    orvane::platform::ui::Rect popoverFrame_(int kind) const;
    // The store tip's place: the browser's top right, narrowed where the other tip stands beside it.
    orvane::platform::ui::Rect storeTipFrame_() const;
    void showPopover_(int kind);
    void hidePopover_(int kind);

    orvane::platform::foundation::NotificationCenter& m_center;
    orvane::platform::ui::NotificationObservers m_observers;
    MidiSender m_midiSender;
    std::function<void(BramelProgramViewController&)> m_rebinder;
    bool m_rebinding = false;
    const BramelAppScreens* m_screens = nullptr;
    BramelAppContext m_context;
    BramelSetListDataManager* m_setLists = nullptr;
    vesk::zx9app::scale::ScaleHost* m_scaleHost = nullptr;
    std::shared_ptr<ProgramScreenLayer> m_firstProgramLayer;
    std::shared_ptr<ProgramScreenLayer> m_secondProgramLayer;
    std::map<BramelInstrumentType, EnginePlugin*> m_plugins;
    std::map<BramelInstrumentType, vesk::dspif::TrackUILayer*> m_uiLayers;
    std::map<BramelInstrumentType, std::array<std::int32_t, 6>> m_fxSlot;
    std::array<float, 6> m_fxKnob{};
    std::array<TouchState, 6> m_fxTouch{};
    std::map<const EnginePlugin*, std::array<FxWrite, 6>> m_fxWrites;
    std::unique_ptr<vesk::morv::SampleLibrary> m_modFxLibrary;
    std::unique_ptr<vesk::morv::SampleLibrary> m_ambiFxLibrary;
    TrackKeyMap m_firstLayerTrackKeys;
    TrackKeyMap m_secondLayerTrackKeys;

    bool m_isFlat = false;
    bool m_isInStartupAnimation = false;
    bool m_isiPhone = false;
    bool m_isShowingMasterFX = false;
    bool m_showTipsProgramBrowser = false;
    bool m_showTipsStoreButton = false;
    bool m_iaaTransportVisible = false;
    int m_instrumentType = 0;
    int m_lastInstrumentType = 0;
    std::int64_t m_currentLayerIndex = -1;
    std::int64_t m_previousLayerMode = 0;

    std::array<PanelSlot, 12> m_panels;
    std::array<std::shared_ptr<orvane::platform::ui::ViewController>, 4>
        m_popovers; // browser, velocity, player, recording
    // Closed popovers while they fade out.
    std::vector<std::shared_ptr<orvane::platform::ui::ViewController>> m_fadingPopovers;
    std::shared_ptr<BramelOctaveViewController> m_octaveViewController;
    std::weak_ptr<orvane::platform::ui::NavigationController> m_masterFxTypeViewController;

    std::shared_ptr<orvane::platform::ui::View> m_rootView;
    std::shared_ptr<orvane::platform::ui::View> m_editorView;
    std::shared_ptr<orvane::platform::ui::View> m_programSectionView;
    std::shared_ptr<BramelFlickableControl> m_controlView;
    std::shared_ptr<orvane::platform::ui::Label> m_categoryLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_categoryNameLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_programLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_programNameLabel;
    std::shared_ptr<orvane::platform::ui::Label> m_packageLabel;
    std::shared_ptr<orvane::platform::ui::Button> m_layerButton;
    std::shared_ptr<orvane::platform::ui::Button> m_incButton;
    std::shared_ptr<orvane::platform::ui::Button> m_decButton;
    std::shared_ptr<orvane::platform::ui::View> m_masterFxView;
    std::shared_ptr<orvane::platform::ui::Button> m_modFxButton;
    std::shared_ptr<orvane::platform::ui::Button> m_ambiFxButton;
    std::array<std::shared_ptr<orvane::platform::ui::Label>, 4>
        m_fxEditLabels; // mod 1, mod 2, ambi 1, ambi 2
    std::array<std::shared_ptr<PXHovastoKnob>, 4> m_fxEditKnobs;
    std::shared_ptr<orvane::platform::ui::View> m_iaaTransportView;
    std::shared_ptr<TipsViewButton> m_tipsViewProgramBrowser;
    std::shared_ptr<TipsViewButton> m_tipsViewStoreButton;
    std::unique_ptr<TooltipView> m_tooltip;
    std::unique_ptr<TooltipView> m_masterFxTooltip;
    orvane::platform::ui::Color m_tooltipText;
    orvane::platform::ui::Color m_tooltipBackground;
    orvane::platform::ui::Color m_tooltipBorder;
};

// Fills the main window's page 1 with the program screen over the app's parts.
void RegisterProgramScreen(BramelAppScreens& screens);

} // namespace vesk::bramel
