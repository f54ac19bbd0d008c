/*
 * Runs the main program screen: one instrument panel at a time, the program section, the
 * master-effect section, the drop-down popovers, the tips and the tooltips. The window hands in
 * plug-ins, knob layers, program layers and factories through the setters or the rebinder; engine
 * notifications then lead to programChanged, which swaps the panel when the instrument differs.
 * Effect knobs write macro events to the current instrument's plug-in and show the written value
 * until the engine has taken it. Views sit on a scaled canvas, so frames are in design points.
 * Observers live from viewWillAppear to viewDidDisappear.
 */
#include "app/mainwindow/BramelProgramViewController.h"

#include "app/engine/BramelEventNotifier.h"
#include "app/engine/EnginePlugin.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/mainwindow/BramelKeyboardNoteFollower.h"
#include "app/midi/MidiClient.h"
#include "app/midi/ci/MidiCiAppState.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListConstants.h"
#include "app/widgets/Bramel3DKeyboardView.h"
#include "app/widgets/BramelFlickableControl.h"
#include "app/widgets/BramelUISettings.h"
#include "app/widgets/ScaleHost.h"
#include "app/widgets/TipsViewButton.h"
#include "controls/BramelPalette.h"
#include "controls/PXHovastoKnob.h"
#include "controls/ProgramDisplayText.h"
#include "controls/TooltipView.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "core/param/CParameter.h"
#include "core/program/BramelProgramLayerTable.h"
#include "core/program/FxSlotDetector.h"
#include "core/program/ProgramQuery.h"
#include "effects/catalogue/AmbiFxLibrary.h"
#include "effects/catalogue/FxCatalogueTables.h"
#include "effects/catalogue/ModFxLibrary.h"
#include "platform/dispatch/HostClock.h"
#include "platform/ui/Device.h"

#include <algorithm>
#include <cctype>

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;
using orvane::platform::foundation::NotificationCenter;
using vesk::morv::FxCatalogueTables;

namespace vesk::bramel {

namespace {

constexpr int kDefaultOctave = 4;
constexpr int kMaxOctave = 7;
constexpr double kSwitchSeconds = 0.15;
constexpr double kRevealSeconds = 0.5;
constexpr double kDropDistance = 32;
constexpr int kModChoices = FxCatalogueTables::kModFxCount;
constexpr int kAmbiChoices = FxCatalogueTables::kAmbiFxCount;
// Steps into which a plug-in's 0..1 effect-type value is divided. The screen's choices are
// positions in the catalogue columns, so a value has to be translated between the two numberings
// on reading and on writing.
constexpr int kEffectTypes = 46;
constexpr int kMacroSteps = 128;
constexpr double kCategoryNameEndInset = 16;
constexpr double kLayerButtonCornerRadius = 6;
constexpr double kLayerButtonPlatePadding = 8;
// The layer button's title keeps this far from the button's sides and shrinks (down to this part of its
// size) to fit whole: "Layer 1" in 18 points needs 67 points, the phone's button has 60.
constexpr double kLayerButtonTitleInset = 4;
constexpr double kLayerButtonTitleMinimumScale = 0.6;

// The layer button: selected, it shows its title in the dark selected colour on a plate of its tint
// around the title (not over the whole frame, which reaches under the category name on tablets).
class LayerButton final : public Button {
public:
    void setTint(const Color& tint) {
        m_tint = tint;
        setNeedsDisplay();
    }
    void draw(GraphicsContext& context, const Rect& rect) override {
        const std::string title = currentTitle();
        if (isSelected() && !title.empty()) {
            // The plate is measured with the shrunk font that the title is drawn in; the nominal
            // font would make it too wide. A title 42 points wide gets a plate of 42 + 2 * 8 = 58
            // points, and the button's own bounds are the upper limit.
            const Font font = fittedTitleFont();
            const Rect b = bounds();
            const double w = std::min(b.width(), font.measure(title).width + 2 * kLayerButtonPlatePadding);
            const double h = std::min(b.height(), font.lineHeight() + kLayerButtonPlatePadding);
            Path plate;
            plate.addRoundedRect(Rect(b.midX() - w / 2, b.midY() - h / 2, w, h), kLayerButtonCornerRadius);
            context.fillPath(plate, m_tint);
        }
        // The title comes after the plate, or the plate would cover it.
        Button::draw(context, rect);
    }

private:
    Color m_tint = BramelColor::normalLabelColor();
}; // points of the category name's frame its text keeps clear
// The phone's program section: low enough to stay above the top edge of a flat panel's plate.
constexpr double kPhoneProgramSectionHeight = 36;
// The tips' fill (the bubble's red, opaque) and the room kept between the two tips.
const Color kTipsColor = Color::rgb255(217, 63, 78);
constexpr double kTipsGap = 8;
// Order of the four edit knobs on screen: positions 0 and 1 belong to modulation, 2 and 3 to
// ambience, and position % 2 is the edit number. The knob, label and tooltip code relies on this
// order.
constexpr std::array<int, 4> sm_editKnobIndex{vesk::uilayer::FxKnobModEdit1, vesk::uilayer::FxKnobModEdit2,
                                              vesk::uilayer::FxKnobAmbiEdit1, vesk::uilayer::FxKnobAmbiEdit2};
// Default edit values of each modulation choice.
constexpr std::array<std::array<int, 2>, kModChoices> sm_modDefaults{{
    {0, 0},    {64, 80},  {64, 64}, {64, 64}, {64, 0},   {64, 0},  {64, 0},  {80, 40},
    {0, 64},   {64, 127}, {64, 64}, {64, 64}, {64, 100}, {30, 80}, {50, 64}, {50, 127},
    {50, 127}, {64, 64},  {50, 0},  {50, 0},  {64, 64},  {64, 64}, {64, 64},
}};
// The popovers' kinds, in the order presentEditView handles them.
constexpr std::array<int, 4> sm_popoverKinds{kEditViewProgramBrowser, kEditViewVelocity, kEditViewPlayer,
                                             kEditViewRecording};

// Ambience groups: delays, reverbs, and the rest (Bypass).
int ambienceGroup(int choice) {
    // The clamp keeps the table access in range, so a choice below 0 counts as the first entry and
    // one beyond the end as the last.
    const int type =
        FxCatalogueTables::sm_ambiFxTypes[static_cast<std::size_t>(std::clamp(choice, 0, kAmbiChoices - 1))];
    if (type >= 28 && type <= 31)
        return 1;
    if (type >= 32 && type <= 34)
        return 2;
    return 0;
}

// Edit values, in steps of 0..127, that a choice gets when the ambience group changes; see
// fxChanged.
std::array<int, 2> ambienceDefaults(int choice) {
    switch (ambienceGroup(choice)) {
    case 1:
        return {80, 64};
    case 2:
        return {50, 10};
    default:
        return {64, 64};
    }
}

// Turns a plug-in effect type into its position in a catalogue column. A type that is not in the
// column gives N, one past the last position.
template <std::size_t N> int positionOfType(const std::array<std::int32_t, N>& column, int type) {
    auto it = std::find(column.begin(), column.end(), type);
    return it == column.end() ? static_cast<int>(N) : static_cast<int>(it - column.begin());
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // toupper takes an int in the range of unsigned char; a negative char passed directly would be
    // undefined behaviour.
    return text;
}

bool sameProgram(const vesk::uilayer::TotalDescriptor& a, const vesk::uilayer::TotalDescriptor& b) {
    // Identity is instrument, number and bank. The name is left out, so the caller has to search
    // by name separately when this finds no match.
    return a.Macro.Instrument == b.Macro.Instrument && a.Macro.Index.number == b.Macro.Index.number &&
           a.Macro.Index.bank == b.Macro.Index.bank;
}

std::size_t popoverIndex(int kind) {
    for (std::size_t i = 0; i < sm_popoverKinds.size(); ++i)
        if (sm_popoverKinds[i] == kind)
            return i;
    // A kind without a popover, such as kEditViewNone or kEditViewMasterFx, gives the size of the
    // table, which callers take as "not found".
    return sm_popoverKinds.size();
}

// The app's program layer behind the screen's view of it.
class ProgramLayerPort final : public ProgramScreenLayer {
public:
    // The layer is not owned and is used without a null test; MakeProgramScreenLayer makes no port
    // for a null layer.
    explicit ProgramLayerPort(vesk::uilayer::BramelProgramLayer* layer) : m_layer(layer) {}
    BramelInstrumentType GetCurrentInstrument() const override { return m_layer->GetCurrentInstrument(); }
    vesk::uilayer::TotalDescriptor GetCurrentProgramDescriptor() const override {
        return m_layer->GetCurrentProgramDescriptor();
    }
    std::int32_t BrowserProgramCount() const override {
        // The browser's filter is asked for anew on each call. An index is therefore meaningful
        // just as long as the filter stays the same between counting, looking up and loading.
        return m_layer->GetProgramCount(m_layer->GetBrowserProgramFilter());
    }
    vesk::uilayer::TotalDescriptor BrowserProgramDescriptor(std::int32_t index) const override {
        return m_layer->GetProgramDescriptor(m_layer->GetBrowserProgramFilter(), index);
    }
    std::int32_t FindBrowserProgramNamed(const std::string& name) const override {
        return m_layer->FindProgram(m_layer->GetBrowserProgramFilter(),
                                    vesk::uilayer::ProgramNameQuery(name));
    }
    void LoadBrowserProgram(std::int32_t index) override {
        m_layer->LoadProgram(m_layer->GetBrowserProgramFilter(), index);
    }
    vesk::uilayer::BramelProgramLayer* programLayer() const override { return m_layer; }

private:
    vesk::uilayer::BramelProgramLayer* m_layer;
};

} // namespace

std::shared_ptr<ProgramScreenLayer> MakeProgramScreenLayer(vesk::uilayer::BramelProgramLayer* layer) {
    if (layer == nullptr)
        return nullptr;
    return std::make_shared<ProgramLayerPort>(layer);
}

// ---------------------------------------------------------------------------------------------------
// Construction

BramelProgramViewController::BramelProgramViewController(NotificationCenter& center)
    : m_center(center), m_observers(center), m_modFxLibrary(std::make_unique<vesk::morv::ModFxLibrary>()),
      m_ambiFxLibrary(std::make_unique<vesk::morv::AmbiFxLibrary>()), m_isiPhone(Device::isPhone()),
      m_tooltipText(BramelColor::normalLabelColor()), m_tooltipBackground(Color::white(0, 0.9)),
      m_tooltipBorder(Color::white(1, 0.4)) {
    // The start values match what getFxMacroParameter returns without a plug-in: the first choice
    // for the two type knobs, the middle for the edit knobs.
    for (int k = 0; k < vesk::uilayer::kFxKnobCount; ++k) {
        const bool type = k == vesk::uilayer::FxKnobModType || k == vesk::uilayer::FxKnobAmbiType;
        m_fxKnob[static_cast<std::size_t>(k)] = type ? 0.0f : 0.5f;
    }
}

BramelProgramViewController::~BramelProgramViewController() {
    // The observers' handlers hold a plain this pointer, so they have to go before the members do.
    // An open effect list is closed without animation, since its presenter is going away.
    m_observers.removeAll();
    if (auto list = m_masterFxTypeViewController.lock())
        list->dismiss(false);
}

std::shared_ptr<BramelProgramViewController> BramelProgramViewController::create(NotificationCenter& center) {
    return std::make_shared<BramelProgramViewController>(center);
}

void BramelProgramViewController::setPopoverFactories(const BramelAppScreens* screens,
                                                      BramelAppContext context) {
    // The screens object is kept by pointer and not owned; it must outlive this controller. It
    // should be set before the view loads, because the transport bar is made in viewDidLoad.
    m_screens = screens;
    m_context = context;
}

void BramelProgramViewController::setPlugin(EnginePlugin* plugin, BramelInstrumentType type) {
    m_plugins[type] = plugin;
    // The macro slots of the effect knobs differ by instrument. They are looked up once here, and
    // later reads and writes go through m_fxSlot; an instrument that has not been through
    // setPlugin has no entry there and its writes are dropped.
    std::array<std::int32_t, 6> fxSlots{};
    for (int k = 0; k < vesk::uilayer::kFxKnobCount; ++k)
        fxSlots[static_cast<std::size_t>(k)] = vesk::uilayer::FxSlotDetector::GetFxEditSlot(type, k);
    m_fxSlot[type] = fxSlots;
    // The section on screen belongs to the current instrument, so another instrument's plug-in
    // needs no redraw. The forced update is needed because a new plug-in may hold the same values
    // with other names on display.
    if (type == m_instrumentType && isViewLoaded())
        updateMasterFxDisplay(true);
}

void BramelProgramViewController::setUILayer(vesk::dspif::TrackUILayer* layer, BramelInstrumentType type) {
    // The layer is remembered even when no panel exists yet, because createSubViewController_
    // takes it from this map when the panel is made later.
    m_uiLayers[type] = layer;
    if (type < 0 || type >= kBramelInstrumentCount)
        return;
    for (bool flat : {false, true})
        if (auto& p = slot_(type, flat))
            p->setUilayer(layer);
}

void BramelProgramViewController::setFirstProgramLayer(std::shared_ptr<ProgramScreenLayer> layer) {
    m_firstProgramLayer = std::move(layer);
    // Panels hold the program layer of the shown keyboard layer. A change to the hidden one is
    // just stored, and setCurrentLayerIndex passes it on when that layer is chosen.
    if (m_currentLayerIndex == 0) {
        updateProgramLayerInViewControllers_(m_firstProgramLayer ? m_firstProgramLayer->programLayer()
                                                                 : nullptr);
        updateProgramSection();
    }
}

void BramelProgramViewController::setSecondProgramLayer(std::shared_ptr<ProgramScreenLayer> layer) {
    m_secondProgramLayer = std::move(layer);
    if (m_currentLayerIndex == 1) {
        updateProgramLayerInViewControllers_(m_secondProgramLayer ? m_secondProgramLayer->programLayer()
                                                                  : nullptr);
        updateProgramSection();
    }
}

ProgramScreenLayer* BramelProgramViewController::currentProgramLayer() const {
    return m_currentLayerIndex == 1 ? m_secondProgramLayer.get() : m_firstProgramLayer.get();
}

// ---------------------------------------------------------------------------------------------------
// Layers, panels and flat mode

void BramelProgramViewController::setCurrentLayerIndex(std::int64_t index) {
    if (index == m_currentLayerIndex)
        return;
    m_currentLayerIndex = index;
    ProgramScreenLayer* layer = index == 1 ? m_secondProgramLayer.get() : m_firstProgramLayer.get();
    // The panels get the new layer before the labels are read. The panel itself is not exchanged
    // here even if the other layer plays another instrument; programChanged does that.
    updateProgramLayerInViewControllers_(layer ? layer->programLayer() : nullptr);
    updateProgramSection();
}

void BramelProgramViewController::updateProgramLayerInViewControllers_(
    vesk::uilayer::BramelProgramLayer* layer) {
    // Panels still fading out are included, so that no panel goes on using the layer that was just
    // replaced.
    for (bool flat : {false, true})
        for (int type = 0; type < kBramelInstrumentCount; ++type)
            if (auto& p = slot_(type, flat))
                p->setProgramLayer(layer);
}

void BramelProgramViewController::setFlatMode(bool flat, bool animated) {
    if (flat == m_isFlat)
        return;
    m_isFlat = flat;
    // Before the view is loaded the flag is enough: viewDidLoad builds the panel for the mode set
    // here.
    if (isViewLoaded())
        setupCurrentInstrumentViewController_(animated);
}

std::shared_ptr<BramelInstrumentPanel> BramelProgramViewController::panel(int type, bool flat) const {
    if (type < 0 || type >= kBramelInstrumentCount)
        return nullptr;
    return slot_(type, flat);
}

int BramelProgramViewController::panelCount() const {
    return static_cast<int>(
        std::count_if(m_panels.begin(), m_panels.end(), [](const auto& p) { return p != nullptr; }));
}

void BramelProgramViewController::programChanged() {
    ProgramScreenLayer* layer = currentProgramLayer();
    if (layer == nullptr)
        return;
    const int instrument = layer->GetCurrentInstrument();
    // With the same instrument the panel can stay and just the labels change. A different
    // instrument needs a full panel setup, which also refreshes the labels and the effect section.
    if (instrument == m_instrumentType) {
        updateProgramSection();
        return;
    }
    m_instrumentType = instrument;
    if (isViewLoaded())
        setupCurrentInstrumentViewController_(false);
}

void BramelProgramViewController::layerButtonPushed() {
    const std::int64_t index = m_currentLayerIndex == 1 ? 0 : 1;
    setCurrentLayerIndex(index);
    // The post comes after the index has changed, so that receivers asking for the current layer
    // see the new one. Rebinding follows, and programChanged comes last so that a new panel is
    // built from the fresh bindings.
    m_center.post(BramelProgramViewControllerNotificationLayerChanged, this,
                  {{BramelProgramViewControllerCurrentLayerKey, static_cast<int>(index)}});
    rebind();
    programChanged();
}

void BramelProgramViewController::resetUI() {
    // The layer is passed to the panels again even if it is the same pointer, so that they take up
    // its present state.
    if (ProgramScreenLayer* layer = currentProgramLayer())
        updateProgramLayerInViewControllers_(layer->programLayer());
    programChanged();
}

void BramelProgramViewController::createSubViewController_(int type, bool flat) {
    if (type < 0 || type >= kBramelInstrumentCount)
        return;
    auto& slot = slot_(type, flat);
    // An existing panel is kept, so repeated setups for the same instrument and mode cost nothing
    // and add no second set of button targets.
    if (slot)
        return;
    auto panel = MakeInstrumentPanel(type, flat, m_center);
    if (!panel)
        return;
    // The slot is filled before the panel is wired and its view is loaded, so that code reached
    // from there already finds the panel.
    slot = panel;
    auto self = std::static_pointer_cast<BramelProgramViewController>(shared_from_this());
    if (type <= BramelInstrumentOrgan)
        panel->setDelegate(std::weak_ptr<BramelInstrumentPanelDelegate>(self));
    if (flat) {
        panel->setKeyboardDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate>(self));
        panel->setScaleHost(m_scaleHost);
    }
    // Indexing the map adds a null entry for an instrument whose layer has not arrived; setUILayer
    // passes the real one on later.
    panel->setUilayer(m_uiLayers[static_cast<BramelInstrumentType>(type)]);
    ProgramScreenLayer* layer = currentProgramLayer();
    panel->setProgramLayer(layer ? layer->programLayer() : nullptr);
    addChild(panel);
    m_editorView->addSubview(panel->view());
    panel->view()->setFrame(m_editorView->bounds());
    // The panel starts transparent and transitionToCurrentInstView_ brings it up, which lets an
    // animated switch cross-fade between two panels.
    panel->view()->setAlpha(0);
    if (!flat) {
        if (auto keyboard = panel->keyboard()) {
            keyboard->setDelegate(std::weak_ptr<Bramel3DKeyboardViewDelegate>(self));
            // The lowest key is the C of the octave position: position 4 gives note 12 * 4 = 48,
            // which the octave texts call C3.
            keyboard->setBottomNote(12 * retrieveOctavePosition());
        }
        if (auto button = panel->octave3dButton())
            button->addTarget(
                this,
                [this](Control& sender, std::uint32_t) {
                    octave3dButtonPushed(static_cast<Button&>(sender));
                },
                ControlEvent::TouchDown);
    }
    if (auto button = panel->octaveDownButton())
        button->addTarget(
            this, [this](Control&, std::uint32_t) { octaveDownButtonPushed(); }, ControlEvent::TouchDown);
    if (auto button = panel->octaveUpButton())
        button->addTarget(
            this, [this](Control&, std::uint32_t) { octaveUpButtonPushed(); }, ControlEvent::TouchDown);
}

void BramelProgramViewController::tearDownPanel_(int type, bool flat) {
    // The slot is emptied first, so nothing that runs while the view is being removed can find a
    // half-detached panel. The local pointer keeps the panel alive until the end of this method.
    auto panel = std::move(slot_(type, flat));
    slot_(type, flat) = nullptr;
    if (!panel)
        return;
    if (panel->isViewLoaded())
        panel->view()->removeFromSuperview();
    panel->removeFromParent();
}

void BramelProgramViewController::prepareCurrentInstView_(int type, bool flat) {
    // The colours, labels and effect values are brought up to date before the new panel appears.
    // The effect update is forced because the instrument, and with it the plug-in behind the
    // knobs, may be another one.
    updateTooltipColor(type);
    updateProgramSection();
    updateMasterFxDisplay(true);
    createSubViewController_(type, flat);
    updateViewOrder_();
}

void BramelProgramViewController::transitionToCurrentInstView_(int type, bool flat) {
    for (int t = 0; t < kBramelInstrumentCount; ++t)
        for (bool f : {false, true}) {
            const auto& p = slot_(t, f);
            if (!p || !p->isViewLoaded())
                continue;
            // Exactly one combination of instrument and mode ends up opaque. This runs inside the
            // animation block or directly, so it may set view properties but must not remove
            // panels.
            if (t == type && f == flat) {
                p->view()->setAlpha(1);
            } else {
                p->view()->setAlpha(0);
                // When the instrument stayed and just the flat mode changed, the outgoing panel
                // also goes back to an untransformed state.
                if (m_lastInstrumentType == type)
                    p->view()->setTransform(AffineTransform());
            }
        }
}

void BramelProgramViewController::disposeRedundantSubViewControllers_(int type, bool flat) {
    for (int t = 0; t < kBramelInstrumentCount; ++t)
        for (bool f : {false, true})
            if (!(t == type && f == flat))
                tearDownPanel_(t, f);
}

void BramelProgramViewController::setupCurrentInstrumentViewController_(bool animated) {
    const int type = m_instrumentType;
    const bool flat = m_isFlat;
    prepareCurrentInstView_(type, flat);
    // The direct path shows the new panel, drops the others and records the instrument, in that
    // order: the old panel is removed after the new one is opaque, so there is no empty frame
    // between.
    if (!animated) {
        transitionToCurrentInstView_(type, flat);
        disposeRedundantSubViewControllers_(type, flat);
        m_lastInstrumentType = type;
        return;
    }
    View::animate(
        kSwitchSeconds, [this, type, flat] { transitionToCurrentInstView_(type, flat); },
        [this, guard = lifetime(), type, flat](bool) {
            // The controller may be gone when the fade ends; the lifetime token tells, and nothing
            // of this object may be touched before the test.
            if (guard.expired())
                return;
            disposeRedundantSubViewControllers_(type, flat);
            // The second, direct pass reads the instrument and mode again. If they changed during
            // the 0.15 seconds, the captured pair is out of date and this pass builds the panel
            // that is wanted now; it also records m_lastInstrumentType.
            setupCurrentInstrumentViewController_(false);
        });
}

// ---------------------------------------------------------------------------------------------------
// View

void BramelProgramViewController::loadView() {
    auto root = std::make_shared<View>();
    root->setClipsToBounds(true);
    setView(root);
}

void BramelProgramViewController::viewDidLoad() {
    view()->setLayoutHooks([this] { viewWillLayoutSubviews(); }, {});
    // The instrument comes from the bound program layer if there is one, else from the current
    // song's entry for the shown layer. A value outside the instrument range falls back to 0,
    // because it is used as a panel index.
    if (ProgramScreenLayer* layer = currentProgramLayer()) {
        m_instrumentType = layer->GetCurrentInstrument();
    } else if (m_setLists) {
        const auto id = m_setLists->currentSongID();
        m_instrumentType =
            static_cast<int>(m_setLists->instrumentTypeWithSongID(id, m_currentLayerIndex == 1 ? 1 : 0));
    }
    if (m_instrumentType < 0 || m_instrumentType >= kBramelInstrumentCount)
        m_instrumentType = 0;
    m_rootView = std::make_shared<View>();
    m_rootView->setClipsToBounds(true);
    view()->addSubview(m_rootView);
    m_editorView = std::make_shared<View>();
    m_editorView->setClipsToBounds(true);
    m_rootView->addSubview(m_editorView);
    // The canvas scale has to be set before the sections are made, since their frames are computed
    // by converting the safe area into the root view. The panel comes last: its setup writes to
    // the labels and knobs made by the calls in between.
    updateBaseView_();
    setupProgramSection_();
    setupInterAppStuff_();
    setupMasterFXSection_();
    setupTips_();
    setupCurrentInstrumentViewController_(false);
}

void BramelProgramViewController::rebind() {
    if (!m_rebinder || m_rebinding)
        return;
    // The rebinder calls back into this controller's setters and may lead to another rebind
    // request; the flag ends such a loop at the first level.
    m_rebinding = true;
    m_rebinder(*this);
    m_rebinding = false;
}

void BramelProgramViewController::addObservers_() {
    // Old registrations go first, so that a second appearance without a disappearance does not
    // make each handler run twice.
    m_observers.removeAll();
    m_observers.add(BramelEventMacroProgramChanged, [this](const Notification&) {
        // Rebinding comes before programChanged, because the event may mean that plug-ins or
        // layers were replaced and the panel must not be built from the old pointers.
        rebind();
        programChanged();
    });
    m_observers.add(BramelEventTrackAdded, [this](const Notification&) {
        rebind();
        programChanged();
    });
    m_observers.add(BramelEventPluginParameterUpdated,
                    [this](const Notification&) { updateMasterFxDisplay(false); });
    // A song's layer mode set in the set list's layer editor (or by a song load) loads no program when
    // the programs stay: the layer button follows the mode here.
    m_observers.add(BramelSetListDidChnageLayerModeSettingsNotification,
                    [this](const Notification&) { updateLayerButton(); });
    m_observers.add(BramelEventTrackNoteTriggered, [this](const Notification& n) { noteStateChanged_(n); });
    for (const char* name :
         {BramelEventTrackNoteTriggerStopped, BramelEventAudioOrvaneStart, ::BramelEventMIDIInputPortRemoved})
        m_observers.add(name, [this](const Notification&) { reset3DKeyboards(); });
}

void BramelProgramViewController::viewWillAppear(bool) {
    // Events that happened while the screen was hidden were not observed, so the bindings and the
    // program are fetched anew once the observers are in place.
    addObservers_();
    rebind();
    programChanged();
    updateProgramSection();
}

void BramelProgramViewController::viewDidDisappear(bool) {
    m_observers.removeAll();
}

void BramelProgramViewController::updateBaseView_() {
    const Rect b = view()->bounds();
    const Rect safe = view()->safeAreaRect();
    const Size canvas = m_isiPhone ? Size{736, 378} : Size{1024, 705};
    // The smaller ratio makes the whole design canvas fit. On a tablet with a safe area of 1536 x
    // 1128 points the ratios are 1536 / 1024 = 1.5 and 1128 / 705 = 1.6, so the scale is 1.5.
    double scale = std::min(safe.width() / canvas.width, safe.height() / canvas.height);
    // An empty safe area gives scale 0, and the bounds below would be divided by zero. The negated
    // comparison also catches NaN.
    if (!(scale > 0))
        scale = 1;
    // The canvas covers the whole view; its points are the design's points.
    m_rootView->setTransform(AffineTransform());
    // The bounds are the view's size divided by the scale, so that after scaling they fill the
    // view again: 1536 points at scale 1.5 become 1024 design points.
    m_rootView->setBounds(Rect(0, 0, b.width() / scale, b.height() / scale));
    m_rootView->setCenter({b.midX(), b.midY()});
    m_rootView->setTransform(AffineTransform::scale(scale, scale));
    m_editorView->setFrame(m_rootView->bounds());
}

Rect BramelProgramViewController::safeAreaOnRoot() const {
    // view() is not const, hence the cast. The result is in the root view's design points and
    // rounded to whole ones, so it is valid for subviews of m_rootView and not for those of
    // view().
    auto& v = const_cast<BramelProgramViewController*>(this)->view();
    return v->convertRect(v->safeAreaRect(), m_rootView.get()).integral();
}

void BramelProgramViewController::viewWillLayoutSubviews() {
    // The scale is renewed first, because each frame set below is derived from the safe area on
    // the root view.
    updateBaseView_();
    if (m_tipsViewStoreButton)
        m_tipsViewStoreButton->setFrame(storeTipFrame_());
    m_masterFxView->setFrame(masterFxFrame());
    if (m_iaaTransportView) {
        const Rect p = programSectionFrame();
        m_iaaTransportView->setFrame(m_isiPhone ? Rect(p.maxX() + 1, p.minY(), 176, 44)
                                                : Rect(p.minX(), p.maxY() + 1, 176, 44));
    }
    layoutProgramPanel_();
    // The loop passes over empty slots and panels without a loaded view; asking such a panel for
    // its view would load it.
    for (const auto& p : m_panels)
        if (p && p->isViewLoaded())
            p->view()->setFrame(m_editorView->bounds());
    for (std::size_t i = 0; i < m_popovers.size(); ++i)
        if (m_popovers[i] && m_popovers[i]->isViewLoaded())
            m_popovers[i]->view()->setFrame(popoverFrame_(sm_popoverKinds[i]));
    updateViewOrder_();
}

void BramelProgramViewController::updateViewOrder_() {
    if (!m_rootView)
        return;
    // Bringing views to the front one after another stacks them in calling order, the last on top:
    // panel, program section, effects, transport bar, popovers, tips. A new layer of views has to
    // be inserted at its place in this sequence.
    view()->bringSubviewToFront(*m_rootView);
    m_rootView->bringSubviewToFront(*m_editorView);
    if (m_programSectionView)
        m_rootView->bringSubviewToFront(*m_programSectionView);
    if (m_masterFxView)
        m_rootView->bringSubviewToFront(*m_masterFxView);
    if (m_iaaTransportView)
        m_rootView->bringSubviewToFront(*m_iaaTransportView);
    // A popover whose view has been taken out of the root view is skipped, since it can only be
    // reordered among its siblings.
    for (const auto& p : m_popovers)
        if (p && p->isViewLoaded() && p->view()->superview() == m_rootView.get())
            m_rootView->bringSubviewToFront(*p->view());
    // The tips point at what lies beneath them: nothing covers them.
    for (const auto* tip : {&m_tipsViewProgramBrowser, &m_tipsViewStoreButton})
        if (*tip && (*tip)->superview() == m_rootView.get())
            m_rootView->bringSubviewToFront(**tip);
}

// ---------------------------------------------------------------------------------------------------
// Program section

Rect BramelProgramViewController::programSectionFrame() const {
    const Rect s = safeAreaOnRoot();
    return m_isiPhone ? Rect(s.minX(), s.minY(), 400, kPhoneProgramSectionHeight)
                      : Rect(s.minX(), s.minY() + 35, 660, 80);
}

void BramelProgramViewController::setupProgramSection_() {
    m_programSectionView = std::make_shared<View>(programSectionFrame());
    m_programSectionView->setBackgroundColor(Color::white(0, 0.5));
    // The section stays transparent until startupProgramSectionViewAnimated or presentEditView
    // sets its alpha.
    m_programSectionView->setAlpha(0);
    m_programSectionView->setClipsToBounds(true);
    m_programSectionView->layer().setCornerRadius(6);
    m_rootView->addSubview(m_programSectionView);

    const Font large = BramelFont::defaultFontOfSize(m_isiPhone ? 25 : 30);
    const Font small = BramelFont::defaultFontOfSize(18);
    auto makeLabel = [&](const Font& font, const std::string& text, TextAlignment alignment) {
        auto label = std::make_shared<Label>();
        label->setFont(font);
        label->setText(text);
        label->setTextColor(BramelColor::normalLabelColor());
        label->setTextAlignment(alignment);
        label->setAdjustsFontSizeToFitWidth(true);
        m_programSectionView->addSubview(label);
        return label;
    };
    // The category, program caption and package labels exist on tablets alone; code that writes to
    // them has to test the pointer or the device.
    if (!m_isiPhone) {
        m_categoryLabel = makeLabel(small, "Category", TextAlignment::Left);
        m_categoryNameLabel = makeLabel(large, "", TextAlignment::Left);
        // The name's frame ends 8 points before the program name: a long category ("Strings/Choir")
        // shrinks to end well before it, so the two do not read as one line.
        m_categoryNameLabel->setTextInsets({0, 0, 0, kCategoryNameEndInset});
        m_programLabel = makeLabel(small, "Program", TextAlignment::Left);
    }
    m_programNameLabel = makeLabel(large, "", TextAlignment::Left);
    if (!m_isiPhone)
        m_packageLabel = makeLabel(small, "", TextAlignment::Right);

    // This touch surface lies over the labels, so a tap on the names opens the browser. The layer
    // and step buttons are added after it and thus lie above it, which is what lets them receive
    // their own touches.
    m_controlView = std::make_shared<BramelFlickableControl>();
    m_controlView->setBackgroundColor(Color::clear());
    m_controlView->addTarget(
        this, [this](Control&, std::uint32_t) { programViewTouched(); }, ControlEvent::TouchUpInside);
    m_programSectionView->addSubview(m_controlView);

    m_layerButton = std::make_shared<LayerButton>();
    m_layerButton->setTitleColor(BramelColor::normalLabelColor());
    // Dark and opaque on the button's light plate, so that "Layer 1" or "Split 2" reads.
    m_layerButton->setTitleColor(BramelColor::sheetBackgroundColor(), ControlState::Selected);
    m_layerButton->setTitleFont(small);
    m_layerButton->setTitleInsets({0, kLayerButtonTitleInset, 0, kLayerButtonTitleInset});
    m_layerButton->setTitleShrinksToFit(kLayerButtonTitleMinimumScale);
    // The button stays selected for good: the selected state is what makes LayerButton draw its
    // plate.
    m_layerButton->setSelected(true);
    m_layerButton->setHidden(true);
    m_layerButton->addTarget(
        this, [this](Control&, std::uint32_t) { layerButtonPushed(); }, ControlEvent::TouchUpInside);
    m_programSectionView->addSubview(m_layerButton);

    // Both buttons share one handler and differ in the step captured by value, -1 or +1.
    auto makeStep = [&](const char* title, int step) {
        auto button = std::make_shared<Button>();
        button->setTitle(title);
        button->setTitleColor(BramelColor::normalLabelColor());
        button->setTitleFont(Font::named("Symbol", 40));
        button->addTarget(
            this, [this, step](Control&, std::uint32_t) { shiftProgramNumber(step); },
            ControlEvent::TouchUpInside);
        m_programSectionView->addSubview(button);
        return button;
    };
    m_decButton = makeStep("\u25C2", -1);
    m_incButton = makeStep("\u25B8", +1);
}

void BramelProgramViewController::layoutProgramPanel_() {
    m_programSectionView->setFrame(programSectionFrame());
    const Rect s = m_programSectionView->bounds();
    const Rect r = m_isiPhone ? Rect(29, 2, 260, 30) : Rect(330, 35, 320, 36);
    m_controlView->setFrame(Rect(s.minX(), s.minY(), r.maxX() - s.minX(), s.height()));
    // On the phone the button covers the last 60 points of the name's area, x 229 to 289. The two
    // step buttons follow from x 299 and end at 387, inside the section's 400 points.
    m_layerButton->setFrame(m_isiPhone ? Rect(s.minX() + 229, r.minY(), 60, r.height())
                                       : Rect(s.minX() + 20, r.minY(), 126, r.height()));
    const Rect dec = m_isiPhone ? Rect(m_layerButton->frame().maxX() + 10, r.minY() - 2, 44, 36)
                                : Rect(r.minX() + 70, s.minY() + 4, 44, 36);
    m_decButton->setFrame(dec);
    m_incButton->setFrame(dec.offsetBy(m_isiPhone ? 44 : 46, 0));
    if (m_isiPhone) {
        // The name has 260 points on the phone, and 200 when the layer button is shown. This is
        // why updateLayerButton asks for a new layout when the button appears or disappears.
        m_programNameLabel->setFrame(
            m_layerButton->isHidden()
                ? r
                : Rect(r.minX(), r.minY(), m_layerButton->frame().minX() - r.minX(), r.height()));
        return;
    }
    m_programNameLabel->setFrame(r);
    m_programLabel->setFrame(Rect(331, 9, 120, 36));
    m_categoryLabel->setFrame(Rect(127, 9, 120, 36));
    // The frame runs from x 126 with a width of 330 - 134 = 196 and so ends at 322.
    m_categoryNameLabel->setFrame(Rect(126, 35, m_programNameLabel->frame().minX() - 134, 36));
    const double incMax = m_incButton->frame().maxX();
    // The package label fills the room right of the step buttons: they end at x 490, so it runs
    // from 492 with a width of 648 - 490 = 158 to 650, the right edge of the program name.
    m_packageLabel->setFrame(Rect(incMax + 2, 8, 648 - incMax, 24));
}

void BramelProgramViewController::updateProgramSection() {
    // The layer setters may call this before the view is loaded, when there are no labels yet;
    // viewDidLoad calls it again through the panel setup.
    if (!m_programNameLabel)
        return;
    if (ProgramScreenLayer* layer = currentProgramLayer()) {
        const auto d = layer->GetCurrentProgramDescriptor();
        m_programNameLabel->setText(d.Program.ProgramName);
        if (m_categoryNameLabel) {
            const std::string category =
                vesk::uilayer::BramelProgramLayerTable::GetCategoryName(d.Program.CategoryID, 1);
            // The table's placeholder "----" is shown as an empty text.
            m_categoryNameLabel->setText(category == "----" ? std::string() : category);
        }
        if (m_packageLabel)
            m_packageLabel->setText(vesk::uilayer::GetPackageDisplayName(d));
    }
    updateLayerButton();
}

void BramelProgramViewController::updateLayerButton() {
    std::int64_t mode = 0;
    // Without set lists, or with a song that has no value, the mode stays 0 and the button is
    // hidden. Mode 1 shows the "Layer" titles and mode 2 the "Split" ones; other values hide the
    // button as well.
    if (m_setLists)
        if (auto value = m_setLists->layerSettingWithSongID(m_setLists->currentSongID(), 0))
            mode = static_cast<std::int64_t>(value->toReal().value_or(0));
    const bool second = m_currentLayerIndex == 1;
    const bool hide = mode != 1 && mode != 2;
    if (mode == 1 || mode == 2) {
        const Color tint = mode == 1 ? BramelColor::normalLabelColor()
                           : second  ? BramelColor::splitPart2KeyColor()
                                     : BramelColor::splitPart1KeyColor();
        m_layerButton->setTitle(mode == 1 ? (second ? "Layer 2" : "Layer 1")
                                          : (second ? "Split 2" : "Split 1"));
        // The tint is used twice: as the title colour of the normal state and as the plate's fill
        // when selected. In split mode it matches the part's key colour.
        m_layerButton->setTitleColor(tint);
        static_cast<LayerButton&>(*m_layerButton).setTint(tint);
    }
    if (m_layerButton->isHidden() != hide) {
        m_layerButton->setHidden(hide);
        view()->setNeedsLayout();
    }
    // When the mode returns to 0 the panels are set up again, but after the current call: resetUI
    // leads back into this method through programChanged. By then m_previousLayerMode is 0, so the
    // reset is not queued a second time.
    if (mode == 0 && m_previousLayerMode != 0)
        MainQueue::async([this, guard = lifetime()] {
            if (!guard.expired())
                resetUI();
        });
    m_previousLayerMode = mode;
}

void BramelProgramViewController::shiftProgramNumber(int step) {
    ProgramScreenLayer* layer = currentProgramLayer();
    if (layer == nullptr)
        return;
    const auto current = layer->GetCurrentProgramDescriptor();
    const std::int32_t n = layer->BrowserProgramCount();
    if (n < 2)
        return;
    // The current program is looked up in the browser's filtered list by instrument, number and
    // bank, then by name. If neither finds it, the step starts from entry 0.
    std::int32_t p = -1;
    for (std::int32_t i = 0; i < n && p < 0; ++i)
        if (sameProgram(layer->BrowserProgramDescriptor(i), current))
            p = i;
    if (p < 0)
        p = layer->FindBrowserProgramNamed(current.Program.ProgramName);
    const std::int32_t q = std::max(p, 0);
    // The step wraps at both ends. With 10 programs, +1 from 9 gives 10 and becomes 0, and -1 from
    // 0 gives 9. A current program missing from the list counts as 0, so +1 loads entry 1.
    std::int32_t t = q + step;
    if (t >= n)
        t = 0;
    if (t < 0)
        t = n - 1;
    t = std::clamp(t, 0, n - 1);
    if (t != q)
        layer->LoadBrowserProgram(t);
}

void BramelProgramViewController::programViewTouched() {
    if (currentProgramLayer() != nullptr)
        presentProgramBrowserView();
}

// ---------------------------------------------------------------------------------------------------
// Master-effect section

Rect BramelProgramViewController::masterFxFrame() const {
    const Rect s = safeAreaOnRoot();
    return Rect(s.maxX() - 320, s.minY(), 320, 150);
}

void BramelProgramViewController::setupMasterFXSection_() {
    m_masterFxView = std::make_shared<View>(masterFxFrame());
    m_masterFxView->setBackgroundColor(Color::clear());
    m_masterFxView->setAlpha(0);
    m_masterFxView->layer().setCornerRadius(6);
    m_masterFxView->setClipsToBounds(true);
    m_rootView->addSubview(m_masterFxView);
    auto left = std::make_shared<View>(Rect(0, 0, 160, 150));
    left->setBackgroundColor(BramelColor::touchViewColor());
    auto right = std::make_shared<View>(Rect(160, 0, 160, 150));
    right->setBackgroundColor(BramelColor::touchViewHiliteColor());
    m_masterFxView->addSubview(left);
    m_masterFxView->addSubview(right);

    for (auto [title, x] : {std::pair{"Modulation Effect", 10.0}, std::pair{"Ambient Effect", 170.0}}) {
        auto caption = std::make_shared<Label>(Rect(x, 14, 140, 20));
        caption->setText(title);
        caption->setFont(BramelFont::defaultFontOfSize(15));
        caption->setTextAlignment(TextAlignment::Center);
        caption->setAdjustsFontSizeToFitWidth(true);
        caption->setTextColor(BramelColor::normalLabelColor());
        m_masterFxView->addSubview(caption);
    }
    // Knob i, label i and sm_editKnobIndex[i] belong together; the left pair lies on the
    // modulation half, the right pair on the ambience half, which begins at x 160.
    const std::array<double, 4> knobX{20, 90, 180, 250};
    for (std::size_t i = 0; i < 4; ++i) {
        auto knob = std::make_shared<PXHovastoKnob>(Rect(knobX[i], 80, 50, 50));
        knob->setHoleRadius(22);
        knob->setKnobBackgroundColor(Color::rgb255(0, 122, 255));
        knob->setKnobColor(Color::white(1));
        knob->setKnobResolution(kMacroSteps);
        // A turn both writes the value and renews the tooltip, while a touch without movement just
        // shows the tooltip, so a value can be read without changing it.
        knob->addTarget(
            this,
            [this](Control& sender, std::uint32_t) {
                fxKnobValueChanged(static_cast<PXHovastoKnob&>(sender));
            },
            ControlEvent::ValueChanged);
        knob->addTarget(
            this,
            [this](Control& sender, std::uint32_t) {
                presentFxEditKnobTooltip_(static_cast<PXHovastoKnob&>(sender));
            },
            ControlEvent::TouchDown);
        m_masterFxView->addSubview(knob);
        m_fxEditKnobs[i] = knob;
    }
    auto makeTypeButton = [&](double x, int mode) {
        auto button = std::make_shared<Button>(Rect(x, 44, 130, 20));
        button->setTitleFont(BramelFont::defaultFontOfSize(12));
        button->setTitleColor(BramelColor::normalLabelColor());
        button->setBackgroundColor(Color::clear());
        button->layer().setBorderColor(Color::white(1));
        button->layer().setBorderWidth(1);
        button->layer().setCornerRadius(5);
        button->setClipsToBounds(true);
        button->addTarget(
            this, [this, mode](Control& sender, std::uint32_t) { setupFxSelector(mode, sender); },
            ControlEvent::TouchUpInside);
        m_masterFxView->addSubview(button);
        return button;
    };
    // The second argument is the mode that travels through setupFxSelector and the list to
    // fxChanged: 0 for modulation, 1 for ambience.
    m_modFxButton = makeTypeButton(15, 0);
    m_ambiFxButton = makeTypeButton(175, 1);
    const std::array<double, 4> labelX{15, 85, 175, 245};
    for (std::size_t i = 0; i < 4; ++i) {
        auto label = std::make_shared<Label>(Rect(labelX[i], 127, 60, 15));
        label->setFont(BramelFont::defaultFontOfSize(9));
        label->setTextAlignment(TextAlignment::Center);
        label->setTextColor(BramelColor::normalLabelColor());
        label->setText("------");
        m_masterFxView->addSubview(label);
        m_fxEditLabels[i] = label;
    }
}

EnginePlugin* BramelProgramViewController::pluginOf_(int type) const {
    auto it = m_plugins.find(static_cast<BramelInstrumentType>(type));
    return it == m_plugins.end() ? nullptr : it->second;
}

float BramelProgramViewController::getFxMacroParameter(int type, int knob) const {
    EnginePlugin* plugin = pluginOf_(type);
    // Without a plug-in the knobs get neutral values: the first choice for the types and the
    // middle for the edit values, the same as the constructor sets.
    if (plugin == nullptr) {
        if (knob == vesk::uilayer::FxKnobModType || knob == vesk::uilayer::FxKnobAmbiType)
            return 0.0f;
        return knob >= 0 && knob < vesk::uilayer::kFxKnobCount ? 0.5f : 0.0f;
    }
    auto it = m_fxSlot.find(static_cast<BramelInstrumentType>(type));
    if (it == m_fxSlot.end() || knob < 0 || knob >= vesk::uilayer::kFxKnobCount)
        return 0.0f;
    const float v = plugin->macroValue(it->second[static_cast<std::size_t>(knob)]);
    // The plug-in's type value is first turned into an effect type, then into that type's position
    // in the catalogue column, and last into a 0..1 value over the number of choices. Callers
    // therefore deal in choices and do not see plug-in types.
    if (knob == vesk::uilayer::FxKnobModType) {
        const int t = CParameter::Quantize(v, kEffectTypes, 0);
        return CParameter::RegulateFromInt(positionOfType(FxCatalogueTables::sm_modFxTypes, t), kModChoices,
                                           0);
    }
    if (knob == vesk::uilayer::FxKnobAmbiType) {
        const int t = CParameter::Quantize(v, kEffectTypes, 0);
        return CParameter::RegulateFromInt(positionOfType(FxCatalogueTables::sm_ambiFxTypes, t), kAmbiChoices,
                                           0);
    }
    return v;
}

void BramelProgramViewController::setFxMacroParameter(int type, int knob, float value) {
    EnginePlugin* plugin = pluginOf_(type);
    auto it = m_fxSlot.find(static_cast<BramelInstrumentType>(type));
    if (plugin == nullptr || it == m_fxSlot.end() || knob < 0 || knob >= vesk::uilayer::kFxKnobCount)
        return;
    const std::int32_t slot = it->second[static_cast<std::size_t>(knob)];
    // A negative slot number stands for no macro, so nothing is posted.
    if (slot < 0)
        return;
    // The value is kept as the caller gave it, in the screen's choice numbering, because fxValue_
    // returns it in place of getFxMacroParameter's result. The converted value below is for the
    // plug-in alone.
    const float written = value;
    if (knob == vesk::uilayer::FxKnobModType) {
        const int choice = CParameter::Quantize(value, kModChoices, 0);
        value = CParameter::RegulateFromInt(
            FxCatalogueTables::sm_modFxTypes[static_cast<std::size_t>(choice)], kEffectTypes, 0);
    } else if (knob == vesk::uilayer::FxKnobAmbiType) {
        const int choice = CParameter::Quantize(value, kAmbiChoices, 0);
        value = CParameter::RegulateFromInt(
            FxCatalogueTables::sm_ambiFxTypes[static_cast<std::size_t>(choice)], kEffectTypes, 0);
    }
    if (plugin->delegate == nullptr)
        return;
    // The event carries the time of posting in host nanoseconds. The last argument of the post
    // tells whether the slot takes part in automation.
    const MacroEvent event{slot, value, 0, orvane::platform::dispatch::HostClock::nowNanoseconds()};
    plugin->delegate->PostMacroEvent(*plugin, event, !plugin->isAutomationBlacklisted(slot));
    // The engine applies the event at a later render; until then the knob shows what was written.
    m_fxWrites[plugin][static_cast<std::size_t>(knob)] = {true, written, plugin->controlEventsPushed()};
}

float BramelProgramViewController::fxValue_(int type, int knob) {
    const EnginePlugin* plugin = pluginOf_(type);
    auto it = plugin == nullptr ? m_fxWrites.end() : m_fxWrites.find(plugin);
    if (it != m_fxWrites.end() && knob >= 0 && knob < vesk::uilayer::kFxKnobCount) {
        FxWrite& write = it->second[static_cast<std::size_t>(knob)];
        // While the written event is still waiting, the plug-in would report the old value and the
        // knob would jump back; the written value is returned instead. Example: if the push
        // counter stood at 12 after the write, the held value is used until 12 events have been
        // taken.
        if (write.pending && plugin->controlEventsTaken() < write.until)
            return write.value;
        // The hold ends for good here, so later changes from elsewhere, such as a program load,
        // show at once.
        write.pending = false;
    }
    return getFxMacroParameter(type, knob);
}

void BramelProgramViewController::updateMasterFxDisplay(bool force) {
    if (!m_masterFxView)
        return;
    std::array<bool, 6> changed{};
    // Indices 0 and 3 are the type knobs, the others the edit values. A type marked as touching is
    // taken from m_fxTouch and counts as changed even if the number is the same.
    for (int k : {0, 3, 1, 2, 4, 5}) {
        const auto i = static_cast<std::size_t>(k);
        if (m_fxTouch[i].touching) {
            m_fxKnob[i] = m_fxTouch[i].value;
            changed[i] = true;
            continue;
        }
        const float value = fxValue_(m_instrumentType, k);
        changed[i] = force || value != m_fxKnob[i];
        m_fxKnob[i] = value;
    }
    auto showType = [&](int typeKnob, int count, vesk::morv::SampleLibrary& library, Button& button,
                        std::size_t firstLabel) {
        const int c = CParameter::QuantizeToInt(m_fxKnob[static_cast<std::size_t>(typeKnob)], count, 0);
        button.setTitle(upper(library.getSampleName(c)));
        // Choice 0 is the bypass and has no parameters, so both labels show dashes in place of the
        // library's names.
        m_fxEditLabels[firstLabel]->setText(c == 0 ? "------" : library.getSampleInfo(c, 0));
        m_fxEditLabels[firstLabel + 1]->setText(c == 0 ? "------" : library.getSampleInfo(c, 1));
    };
    if (changed[0])
        showType(0, kModChoices, *m_modFxLibrary, *m_modFxButton, 0);
    if (changed[3])
        showType(3, kAmbiChoices, *m_ambiFxLibrary, *m_ambiFxButton, 2);
    // A bypassed slot's edit knobs move nothing: they show empty.
    const bool modBypassed = CParameter::QuantizeToInt(m_fxKnob[0], kModChoices, 0) == 0;
    const bool ambiBypassed = CParameter::QuantizeToInt(m_fxKnob[3], kAmbiChoices, 0) == 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto k = static_cast<std::size_t>(sm_editKnobIndex[i]);
        const bool bypassed = i < 2 ? modBypassed : ambiBypassed;
        const bool typeChanged = i < 2 ? changed[0] : changed[3];
        // A knob under the user's finger is left alone, or the display would pull against the
        // movement. A type change also redraws the edit knobs whose values stayed, because
        // entering or leaving bypass changes what they show.
        if ((changed[k] || typeChanged) && !m_fxEditKnobs[i]->isTracking())
            m_fxEditKnobs[i]->setValue(bypassed ? 0.0f : m_fxKnob[k]);
    }
}

void BramelProgramViewController::fxKnobValueChanged(PXHovastoKnob& knob) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (m_fxEditKnobs[i].get() != &knob)
            continue;
        presentFxEditKnobTooltip_(knob);
        // The tooltip is shown whatever the write does; setFxMacroParameter drops the value when
        // the instrument has no plug-in or slot.
        setFxMacroParameter(m_instrumentType, sm_editKnobIndex[i], knob.value());
        return;
    }
}

void BramelProgramViewController::presentFxEditKnobTooltip_(PXHovastoKnob& knob) {
    std::size_t i = 0;
    while (i < 4 && m_fxEditKnobs[i].get() != &knob)
        ++i;
    if (i == 4)
        return;
    const bool modulation = i < 2;
    const int edit = static_cast<int>(i % 2);
    const int count = modulation ? kModChoices : kAmbiChoices;
    const int c = CParameter::Quantize(m_fxKnob[modulation ? 0 : 3], count, 0);
    // A bypassed effect has no parameter to name, so no tooltip appears.
    if (c == 0)
        return;
    const int effectType = modulation ? FxCatalogueTables::sm_modFxTypes[static_cast<std::size_t>(c)]
                                      : FxCatalogueTables::sm_ambiFxTypes[static_cast<std::size_t>(c)];
    // The knob's position goes to the formatter as a whole step of 0..127, together with the
    // effect type and the edit number, as the same step reads differently from effect to effect.
    const std::string title = vesk::uilayer::FormatFxParameterValue(
        effectType, edit, CParameter::Quantize(knob.value(), kMacroSteps, 0));
    const std::string desc = (modulation ? *m_modFxLibrary : *m_ambiFxLibrary).getSampleInfo(c, edit);
    if (!m_masterFxTooltip) {
        // This view clips its subviews, so the tooltip gets the superview as its host when there
        // is one.
        View* host = view()->superview() ? view()->superview() : view().get();
        m_masterFxTooltip = std::make_unique<TooltipView>(host->shared_from_this());
        m_masterFxTooltip->setTextColor(BramelColor::normalLabelColor());
        m_masterFxTooltip->setTextBackgroundColor(BramelColor::backgroundColor());
        m_masterFxTooltip->setBorderColor(Color::white(1, 0.8));
    }
    m_masterFxTooltip->setFrame(m_masterFxTooltip->convertFrame(knob).integral());
    m_masterFxTooltip->setValueDisplay(title, desc);
}

std::shared_ptr<BramelMasterFxTypeViewController> BramelProgramViewController::shownFxTypeList() const {
    auto nav = m_masterFxTypeViewController.lock();
    // The list is the first controller inside the navigation controller that is really presented;
    // null means that no list is open.
    if (!nav || nav->viewControllers().empty())
        return nullptr;
    return std::dynamic_pointer_cast<BramelMasterFxTypeViewController>(nav->viewControllers().front());
}

void BramelProgramViewController::setupFxSelector(int mode, View& source) {
    // A tap on either type button while a list is open closes that list and opens nothing. The
    // pointer is weak, so a list closed in another way does not block the next one once it has
    // been released.
    if (auto nav = m_masterFxTypeViewController.lock()) {
        nav->dismiss(true);
        return;
    }
    if (mode != 0 && mode != 1)
        return;
    auto list = BramelMasterFxTypeViewController::create();
    if (mode == 0) {
        list->setTitle("Modulation Effect");
        list->setLibrary(m_modFxLibrary.get());
        list->setFxIndex(CParameter::QuantizeToInt(m_fxKnob[0], kModChoices, 0));
    } else {
        list->setTitle("Ambient Effect");
        list->setLibrary(m_ambiFxLibrary.get());
        list->setFxIndex(CParameter::QuantizeToInt(m_fxKnob[3], kAmbiChoices, 0));
    }
    list->setMode(mode);
    auto self = std::static_pointer_cast<BramelProgramViewController>(shared_from_this());
    list->setDelegate(std::weak_ptr<BramelMasterFxTypeViewControllerDelegate>(self));
    auto nav = std::make_shared<NavigationController>(list);
    // The navigation bar needs its own room; without the added height the last rows would lie
    // outside the popover.
    nav->setPreferredContentSize(
        Size{list->preferredContentSize().width,
             list->preferredContentSize().height + NavigationController::kBarHeight});
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    auto& popover = nav->popoverPresentation();
    popover.sourceView = source.shared_from_this();
    popover.sourceRect = source.bounds();
    popover.permittedArrowDirections = ArrowDirection::Up;
    m_masterFxTypeViewController = nav;
    // When presenting is refused the pointer is cleared, so the next tap tries again and does not
    // take the closing path.
    if (!present(nav, true))
        m_masterFxTypeViewController.reset();
}

void BramelProgramViewController::fxChanged(BramelMasterFxTypeViewController& list) {
    fxChanged(list.mode(), list.fxIndex());
    if (auto nav = m_masterFxTypeViewController.lock()) {
        // The pointer is cleared before the dismissal starts, so a tap on a type button during the
        // closing animation opens a new list.
        m_masterFxTypeViewController.reset();
        nav->dismiss(true);
    }
}

void BramelProgramViewController::fxChanged(int mode, int i) {
    const int type = m_instrumentType;
    int typeKnob = 0;
    int count = 0;
    std::array<float, 2> editValues{};
    if (mode == 0) {
        typeKnob = vesk::uilayer::FxKnobModType;
        count = kModChoices;
        // A modulation choice brings its own edit values each time, even when it is picked again:
        // choice 1 sets the edit knobs to steps 64 and 80. An index outside the table gets zeros.
        const auto defaults = i >= 0 && i < kModChoices ? sm_modDefaults[static_cast<std::size_t>(i)]
                                                        : std::array<int, 2>{0, 0};
        editValues = {CParameter::RegulateFromInt(defaults[0], kMacroSteps, 0),
                      CParameter::RegulateFromInt(defaults[1], kMacroSteps, 0)};
        setFxMacroParameter(type, typeKnob, CParameter::RegulateFromInt(i, kModChoices, 0));
        setFxMacroParameter(type, vesk::uilayer::FxKnobModEdit1, editValues[0]);
        setFxMacroParameter(type, vesk::uilayer::FxKnobModEdit2, editValues[1]);
    } else if (mode == 1) {
        typeKnob = vesk::uilayer::FxKnobAmbiType;
        count = kAmbiChoices;
        // The old choice and edit values are read before the writes below. After them fxValue_
        // could already return the new choice, and the groups would then compare as equal.
        const int old =
            CParameter::QuantizeToInt(fxValue_(type, vesk::uilayer::FxKnobAmbiType), kAmbiChoices, 0);
        std::array<int, 2> edits{
            CParameter::QuantizeToInt(fxValue_(type, vesk::uilayer::FxKnobAmbiEdit1), kMacroSteps, 0),
            CParameter::QuantizeToInt(fxValue_(type, vesk::uilayer::FxKnobAmbiEdit2), kMacroSteps, 0)};
        // Edit values survive a change within a group and are replaced between groups: one delay
        // to another keeps them, a delay to a reverb sets 50 and 10.
        if (ambienceGroup(old) != ambienceGroup(i))
            edits = ambienceDefaults(i);
        editValues = {CParameter::RegulateFromInt(edits[0], kMacroSteps, 0),
                      CParameter::RegulateFromInt(edits[1], kMacroSteps, 0)};
        setFxMacroParameter(type, typeKnob, CParameter::RegulateFromInt(i, kAmbiChoices, 0));
        setFxMacroParameter(type, vesk::uilayer::FxKnobAmbiEdit1, editValues[0]);
        setFxMacroParameter(type, vesk::uilayer::FxKnobAmbiEdit2, editValues[1]);
    } else {
        return;
    }
    // The button and labels show the new choice at once, the edit knobs the values just written (held
    // until the engine has applied them, however long its next render takes).
    auto& touch = m_fxTouch[static_cast<std::size_t>(typeKnob)];
    // The type knob is marked as touched for one update, which makes updateMasterFxDisplay take
    // the choice from here and redraw the button and labels even without a plug-in to write to.
    // The mark is removed right after, so later updates follow the plug-in again.
    touch = {true, CParameter::RegulateFromInt(i, count, 0)};
    updateMasterFxDisplay(false);
    touch = {false, 0};
}

// ---------------------------------------------------------------------------------------------------
// Keyboard notes

void BramelProgramViewController::triggerNoteOn(View* keyboard, int note, int velocity,
                                                std::uint64_t timeStamp) {
    (void)keyboard;
    // A note outside the MIDI range would fold onto another key; it is dropped.
    if (note < 0 || note > 127)
        return;
    // 0x90 is a note-on on the first MIDI channel. The velocity is cut to seven bits, since a MIDI
    // data byte must stay below 128.
    midiOut({0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity & 0x7F)}, timeStamp);
    // The velocity popover's meter follows the playing on screen too.
    if (auto* pane = dynamic_cast<BramelKeyboardNoteFollower*>(popover(kEditViewVelocity).get()))
        pane->triggerNoteOn(note, velocity & 0x7F);
}

void BramelProgramViewController::triggerNoteOff(View* keyboard, int note, std::uint64_t timeStamp) {
    (void)keyboard;
    // The same range test as for the note-on, so a dropped note gets no stray note-off.
    if (note < 0 || note > 127)
        return;
    midiOut({0x80, static_cast<std::uint8_t>(note), 0}, timeStamp);
    if (auto* pane = dynamic_cast<BramelKeyboardNoteFollower*>(popover(kEditViewVelocity).get()))
        pane->triggerNoteOff(note);
}

void BramelProgramViewController::midiOut(const std::vector<std::uint8_t>& message, std::uint64_t timeStamp) {
    if (message.empty() || !m_midiSender)
        return;
    // The message goes to the tracks of both keyboard layers, not just to the current instruments;
    // which of them sound is not decided here.
    for (const auto& [type, track] : m_firstLayerTrackKeys)
        m_midiSender(track, timeStamp, message);
    for (const auto& [type, track] : m_secondLayerTrackKeys)
        m_midiSender(track, timeStamp, message);
}

void BramelProgramViewController::noteStateChanged_(const Notification& notification) {
    const std::string* track = notification.value<std::string>(BramelEventInfoTrackKey);
    const int* packed = notification.value<int>(BramelEventInfoNoteAndVelocity);
    if (track == nullptr || packed == nullptr)
        return;
    // Finds the track of the instrument a layer plays now. No layer, or an instrument without a
    // known track, gives null and so matches no notification.
    auto currentTrack = [](const std::shared_ptr<ProgramScreenLayer>& layer,
                           const TrackKeyMap& keys) -> const std::string* {
        if (!layer)
            return nullptr;
        auto it = keys.find(layer->GetCurrentInstrument());
        return it == keys.end() ? nullptr : &it->second;
    };
    const std::string* first = currentTrack(m_firstProgramLayer, m_firstLayerTrackKeys);
    const std::string* second = currentTrack(m_secondProgramLayer, m_secondLayerTrackKeys);
    if (!((first && *first == *track) || (second && *second == *track)))
        return;
    // Note and velocity are packed in one number, the velocity in the low seven bits and the note
    // from bit 8 up: 0x3C64 is note 60 with velocity 100. Velocity 0 counts as a release.
    const int velocity = *packed & 0x7F;
    const int note = (*packed >> 8) & 0x7F;
    for (int t = 0; t < kBramelInstrumentCount; ++t) {
        // Only the perspective panels are served; the slot of the flat ones is not asked.
        const auto& p = slot_(t, false);
        if (!p || !p->isViewLoaded())
            continue;
        if (auto keyboard = p->keyboard()) {
            if (velocity >= 1)
                keyboard->applyExternalNoteOn(note);
            else
                keyboard->applyExternalNoteOff(note);
        }
    }
}

void BramelProgramViewController::reset3DKeyboards() {
    for (int t = 0; t < kBramelInstrumentCount; ++t) {
        const auto& p = slot_(t, false);
        if (p && p->isViewLoaded())
            if (auto keyboard = p->keyboard())
                keyboard->clearExternalNote();
    }
}

// ---------------------------------------------------------------------------------------------------
// Octave

int BramelProgramViewController::clipOctaveValue(int position) {
    return std::clamp(position, 0, kMaxOctave);
}

int BramelProgramViewController::retrieveOctavePosition() const {
    return m_scaleHost ? clipOctaveValue(m_scaleHost->octavePosition()) : kDefaultOctave;
}

void BramelProgramViewController::octaveDownButtonPushed() {
    updateOctave(retrieveOctavePosition() - 1);
}

void BramelProgramViewController::octaveUpButtonPushed() {
    updateOctave(retrieveOctavePosition() + 1);
}

void BramelProgramViewController::updateOctave(int position) {
    // The tooltip at the end uses both the program layer and the scale host without testing them,
    // so this test has to stay in front.
    if (currentProgramLayer() == nullptr || m_scaleHost == nullptr)
        return;
    m_scaleHost->SetOctavePosition(clipOctaveValue(position));
    // The position is read back from the host, so keyboards and tooltip follow what the host
    // accepted, not what was asked for.
    const int h = retrieveOctavePosition();
    for (int t = 0; t < kBramelInstrumentCount; ++t) {
        const auto& p = slot_(t, false);
        if (p && p->isViewLoaded())
            if (auto keyboard = p->keyboard())
                keyboard->setBottomNote(12 * h);
    }
    presentOctaveTooltip_();
}

std::shared_ptr<Button> BramelProgramViewController::instrumentOctaveDownButton_() const {
    const auto& p = panel(m_instrumentType, m_isFlat);
    if (!p || !p->isViewLoaded())
        return nullptr;
    return p->octaveDownButton();
}

void BramelProgramViewController::presentOctaveTooltip_() {
    const int h = retrieveOctavePosition();
    const int t = currentProgramLayer()->GetCurrentInstrument();
    std::shared_ptr<Button> anchor = instrumentOctaveDownButton_();
    std::string text;
    double x = 0;
    if (m_isFlat) {
        // The flat panels start at the scale's key and span the host's octave range: key name "C",
        // position 4 and range 2 read "C3 - 5".
        text = std::string(vesk::zx9app::scale::GetNoteName(m_scaleHost->key())) + std::to_string(h - 1) +
               " - " + std::to_string(m_scaleHost->octaveRange() + h - 1);
        x = 14;
    } else if (m_isiPhone) {
        // The phone's perspective panels show no octave tooltip.
        return;
    } else {
        text = "C" + std::to_string(h - 1) + " - " + std::to_string(h + 2);
        // The horizontal offset places the tooltip by each instrument's buttons. Instrument 5 is
        // tied to the up button, the others to the down button; a missing anchor makes
        // presentTooltip_ do nothing.
        switch (t) {
        case 0:
            x = 17;
            break;
        case 1:
        case 2:
            x = 15;
            break;
        case 3:
            x = 16;
            break;
        case 4:
            x = 20;
            break;
        case 5: {
            x = 10;
            const auto& va = panel(BramelInstrumentVA, false);
            anchor = va && va->isViewLoaded() ? va->octaveUpButton() : nullptr;
            break;
        }
        default:
            x = 0;
            break;
        }
    }
    const std::string desc = "Octave";
    presentTooltip_(anchor.get(), text, &desc, Point{x, -20});
}

void BramelProgramViewController::octave3dButtonPushed(Button& button) {
    // A new popover is made for each press. Its delegate is weak, because this controller holds
    // the popover and a strong pointer back would keep both alive.
    m_octaveViewController = std::make_shared<BramelOctaveViewController>();
    m_octaveViewController->setModalPresentationStyle(PresentationStyle::Popover);
    auto self = std::static_pointer_cast<BramelProgramViewController>(shared_from_this());
    m_octaveViewController->setDelegate(std::weak_ptr<BramelOctaveViewControllerDelegate>(self));
    m_octaveViewController->setScaleHost(m_scaleHost);
    auto& popover = m_octaveViewController->popoverPresentation();
    popover.sourceView = button.shared_from_this();
    popover.sourceRect = button.bounds();
    popover.permittedArrowDirections = ArrowDirection::Down;
    present(m_octaveViewController, true);
}

// ---------------------------------------------------------------------------------------------------
// Popovers

std::shared_ptr<ViewController>& BramelProgramViewController::popoverSlot_(int kind) {
    // The minimum just keeps the index in the array: a kind without a popover would get the last
    // slot. Callers therefore pass kinds from sm_popoverKinds only, and popover() is the lookup
    // for arbitrary kinds.
    return m_popovers[std::min(popoverIndex(kind), m_popovers.size() - 1)];
}

std::shared_ptr<ViewController> BramelProgramViewController::popover(int kind) const {
    const std::size_t i = popoverIndex(kind);
    return i < m_popovers.size() ? m_popovers[i] : nullptr;
}

const ScreenFactory* BramelProgramViewController::popoverFactory_(int kind) const {
    if (m_screens == nullptr)
        return nullptr;
    switch (kind) {
    case kEditViewProgramBrowser:
        return &m_screens->programBrowser;
    case kEditViewVelocity:
        return &m_screens->velocityPopover;
    case kEditViewPlayer:
        return &m_screens->midiFilePlayer;
    case kEditViewRecording:
        return &m_screens->recordingPanel;
    default:
        return nullptr;
    }
}

// Popovers hang from the top of the safe area over its whole width. On the phone the browser and
// the velocity pane take the full height, while the player and the recorder leave the lower part
// free.
Rect BramelProgramViewController::popoverFrame_(int kind) const {
    const Rect s = safeAreaOnRoot();
    auto withHeight = [&](double h) { return Rect(s.minX(), s.minY(), s.width(), h); };
    switch (kind) {
    case kEditViewPlayer:
        return withHeight(m_isiPhone ? 250 : 512);
    case kEditViewRecording:
        return withHeight(m_isiPhone ? 296 : 312);
    default:
        return m_isiPhone ? s : withHeight(512);
    }
}

void BramelProgramViewController::showPopover_(int kind) {
    // An open popover is left as it is, so presentEditView may be called again with the same kind
    // without rebuilding it.
    if (popover(kind))
        return;
    const ScreenFactory* factory = popoverFactory_(kind);
    // Two things can be absent: the kind's factory entry and the function inside it. Calling an
    // empty std::function would throw.
    if (factory == nullptr || !*factory)
        return;
    auto vc = (*factory)(m_context);
    if (!vc)
        return;
    popoverSlot_(kind) = vc;
    addChild(vc);
    const Rect target = popoverFrame_(kind);
    // The start state, transparent and 32 points too high, is set outside any running animation;
    // otherwise an enclosing one would animate the way to the start as well.
    View::performWithoutAnimation([&] {
        vc->view()->setAlpha(0);
        vc->view()->setFrame(target.offsetBy(0, -kDropDistance));
    });
    m_rootView->addSubview(vc->view());
    View::animate(BramelUISettings::fadeInDuration(), [&] {
        vc->view()->setAlpha(1);
        vc->view()->setFrame(target);
        if (kind == kEditViewProgramBrowser)
            view()->setNeedsLayout();
    });
}

void BramelProgramViewController::hidePopover_(int kind) {
    // The slot is free from this moment, although the view is still fading. popover() reports the
    // kind as closed, and the same kind can be opened again at once with a new controller.
    auto vc = std::move(popoverSlot_(kind));
    popoverSlot_(kind) = nullptr;
    if (!vc)
        return;
    auto detach = [](ViewController& closed) {
        if (closed.isViewLoaded())
            closed.view()->removeFromSuperview();
        closed.removeFromParent();
    };
    // Without a loaded view there is nothing to fade, and asking for the view would load it just
    // to remove it.
    if (!vc->isViewLoaded()) {
        detach(*vc);
        return;
    }
    // The fading popover is held here, not by its own animation, so that it goes with the screen.
    m_fadingPopovers.push_back(vc);
    std::weak_ptr<ViewController> weak = vc;
    View::animate(
        BramelUISettings::fadeOutDuration(), [&] { vc->view()->setAlpha(0); },
        [this, weak, detach, alive = lifetime()](bool) {
            // The animation holds a weak pointer, so the list above decides the lifetime. If the
            // screen has gone, its list has released the popover and there is nothing left to
            // detach.
            auto faded = weak.lock();
            if (alive.expired() || !faded)
                return;
            detach(*faded);
            std::erase(m_fadingPopovers, faded);
        });
}

double BramelProgramViewController::calcIAATransportViewsAlpha() const {
    // On the phone the open effect section takes the place of the transport bar, so the bar is
    // hidden fully and not just dimmed.
    if (m_isiPhone && m_isShowingMasterFX)
        return 0;
    return m_iaaTransportVisible ? 1 : 0.2;
}

void BramelProgramViewController::presentEditView(int kind) {
    // The flag is set before the alphas are worked out, as calcIAATransportViewsAlpha reads it.
    m_iaaTransportVisible = kind == kEditViewNone;
    // At most one popover stays open: the wanted kind is shown and the others are hidden.
    // kEditViewNone and kEditViewMasterFx are not in the table, so they close whatever is open.
    for (int k : sm_popoverKinds) {
        if (k == kind)
            showPopover_(k);
        else
            hidePopover_(k);
    }
    if (!isViewLoaded())
        return;
    if (m_isiPhone) {
        m_isShowingMasterFX = kind == kEditViewMasterFx;
        if (m_isShowingMasterFX)
            View::performWithoutAnimation([&] {
                // The effect section drops in like a popover: it is put 32 points higher first,
                // and the animation below moves it to its real frame.
                m_masterFxView->setAlpha(0);
                m_masterFxView->setFrame(masterFxFrame().offsetBy(0, -kDropDistance));
            });
        const double duration =
            m_isShowingMasterFX ? BramelUISettings::fadeInDuration() : BramelUISettings::fadeOutDuration();
        View::animate(duration, [&] {
            // On the phone the program section stays bright beside the effect section and is
            // dimmed to 0.2 behind a popover.
            m_programSectionView->setAlpha(m_isShowingMasterFX || kind == kEditViewNone ? 1 : 0.2);
            m_masterFxView->setAlpha(m_isShowingMasterFX ? 1 : 0);
            m_masterFxView->setFrame(masterFxFrame());
            if (m_iaaTransportView)
                m_iaaTransportView->setAlpha(calcIAATransportViewsAlpha());
        });
        return;
    }
    const double duration =
        kind == kEditViewNone ? BramelUISettings::fadeInDuration() : BramelUISettings::fadeOutDuration();
    // On tablets both sections stay in place at all times; a popover just dims them to 0.2, and
    // closing it brings them back.
    View::animate(duration, [&] {
        const double alpha = kind == kEditViewNone ? 1 : 0.2;
        m_programSectionView->setAlpha(alpha);
        m_masterFxView->setAlpha(alpha);
        if (m_iaaTransportView)
            m_iaaTransportView->setAlpha(calcIAATransportViewsAlpha());
    });
}

void BramelProgramViewController::presentProgramBrowserView() {
    // A second request for an open popover closes it. The other present methods toggle in the same
    // way.
    presentEditView(popover(kEditViewProgramBrowser) ? kEditViewNone : kEditViewProgramBrowser);
}

void BramelProgramViewController::presentVelocityView() {
    presentEditView(popover(kEditViewVelocity) ? kEditViewNone : kEditViewVelocity);
}

void BramelProgramViewController::hideVelocityView() {
    // Just the pane is closed; the dimming of the sections behind it stays as presentEditView left
    // it.
    hidePopover_(kEditViewVelocity);
}

void BramelProgramViewController::presentPlayerView() {
    presentEditView(popover(kEditViewPlayer) ? kEditViewNone : kEditViewPlayer);
}

void BramelProgramViewController::presentRecordingView() {
    presentEditView(popover(kEditViewRecording) ? kEditViewNone : kEditViewRecording);
}

void BramelProgramViewController::presentMasterFXView() {
    // Tablets show the effect section permanently, so there is nothing to toggle.
    if (!m_isiPhone)
        return;
    presentEditView(m_isShowingMasterFX ? kEditViewNone : kEditViewMasterFx);
}

void BramelProgramViewController::startupProgramSectionViewAnimated(bool animated) {
    if (!isViewLoaded())
        return;
    auto reveal = [this] {
        m_iaaTransportVisible = true;
        m_programSectionView->setAlpha(1);
        m_programSectionView->setFrame(programSectionFrame());
        m_masterFxView->setAlpha(!m_isiPhone || m_isShowingMasterFX ? 1 : 0);
        m_masterFxView->setFrame(masterFxFrame());
        if (m_iaaTransportView)
            m_iaaTransportView->setAlpha(calcIAATransportViewsAlpha());
    };
    if (animated) {
        m_isInStartupAnimation = true;
        // The sections are moved up before the reveal, so that they slide down 32 points while
        // they fade in.
        View::performWithoutAnimation([&] {
            m_programSectionView->setFrame(programSectionFrame().offsetBy(0, -kDropDistance));
            m_masterFxView->setFrame(masterFxFrame().offsetBy(0, -kDropDistance));
        });
        View::animate(kRevealSeconds, reveal, [this, guard = lifetime()](bool) {
            if (!guard.expired())
                m_isInStartupAnimation = false;
        });
        return;
    }
    // The direct reveal must not cut short a running startup animation, whose end state is the
    // same anyway.
    if (m_isInStartupAnimation)
        return;
    // An open popover has dimmed the sections; revealing them now would make them bright behind
    // it. The return leaves the whole method, not just the loop.
    for (const auto& p : m_popovers)
        if (p)
            return;
    reveal();
}

void BramelProgramViewController::setupInterAppStuff_() {
    // The bar is made once, and just when the factories were set before the view loaded.
    if (m_iaaTransportView || m_screens == nullptr || !m_screens->transportBar)
        return;
    m_iaaTransportView = m_screens->transportBar(m_context);
    if (!m_iaaTransportView)
        return;
    const Rect p = programSectionFrame();
    m_iaaTransportView->setFrame(m_isiPhone ? Rect(p.maxX() + 1, p.minY(), 176, 44)
                                            : Rect(p.minX(), p.maxY() + 1, 176, 44));
    m_iaaTransportView->setAlpha(calcIAATransportViewsAlpha());
    m_rootView->addSubview(m_iaaTransportView);
}

// ---------------------------------------------------------------------------------------------------
// Tips and tooltip

Rect BramelProgramViewController::storeTipFrame_() const {
    const Rect browser = popoverFrame_(kEditViewProgramBrowser);
    // Worked example for a phone with a 736-point safe area: the store tip spans x 386 to 726 and
    // the browser tip 200 to 500. They overlap, so the store tip begins at 500 + 8 = 508 and is
    // 218 points wide. On a 1024-point tablet the tips are apart and the full 340 points stay.
    Rect tip(browser.maxX() - 350, browser.minY() - 4, 340, 70);
    // Where the other tip stands beside it (a phone's screen is too narrow for both at full width), the
    // store tip gives up width on its left; its arrow stays at its right end, over the Store button.
    if (m_tipsViewProgramBrowser) {
        // The frame is rebuilt from center and bounds, because frame() of a view with a transform,
        // for instance during an animation, would not give its resting place.
        const Point c = m_tipsViewProgramBrowser->center();
        const Size size = m_tipsViewProgramBrowser->bounds().size;
        const Rect other(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height);
        const double clear = other.maxX() + kTipsGap;
        if (tip.minX() < clear && tip.maxX() > other.minX() && tip.minY() < other.maxY() &&
            tip.maxY() > other.minY())
            tip = Rect(clear, tip.minY(), std::max(0.0, tip.maxX() - clear), tip.height());
    }
    return tip;
}

void BramelProgramViewController::setupTips_() {
    const Rect p = programSectionFrame();
    m_tipsViewProgramBrowser = std::make_shared<TipsViewButton>(Rect(p.midX(), p.maxY() - 4, 300, 70));
    m_tipsViewProgramBrowser->setArrowDirection(0);
    // Both tips are opaque: what lies beneath (the panel's title, the master effects' titles on a
    // tablet) does not show through their texts.
    m_tipsViewProgramBrowser->setBubbleColor(kTipsColor);
    m_tipsViewProgramBrowser->setDescription(std::string(OrvaneLocalizedMessage::getText(31)));
    m_tipsViewProgramBrowser->setShowTips(m_showTipsProgramBrowser);
    const Rect v = view()->frame();
    // This frame is a placeholder; the next layout puts the tip in place through storeTipFrame_.
    m_tipsViewStoreButton = std::make_shared<TipsViewButton>(Rect(v.maxX(), v.minY() - 4, 340, 70));
    m_tipsViewStoreButton->setArrowDirection(4);
    m_tipsViewStoreButton->setBubbleColor(kTipsColor);
    m_tipsViewStoreButton->setDescription(std::string(OrvaneLocalizedMessage::getText(32)));
    m_tipsViewStoreButton->setShowTips(m_showTipsStoreButton);
    for (auto* tip : {&m_tipsViewProgramBrowser, &m_tipsViewStoreButton}) {
        // The handler captures a plain pointer: a shared one would make the button own itself
        // through its own target.
        TipsViewButton* raw = tip->get();
        raw->addTarget(
            this,
            [this, raw](Control&, std::uint32_t) {
                (raw == m_tipsViewProgramBrowser.get() ? m_showTipsProgramBrowser : m_showTipsStoreButton) =
                    false;
                // Tapping a tip clears its own flag alone; the other tip stays up.
                refreshTips(true);
            },
            ControlEvent::TouchDown);
        m_rootView->addSubview(*tip);
    }
}

void BramelProgramViewController::presentOrvaneTips() {
    // With one of these popovers open, the tips would point at things that are covered, so they
    // are not shown.
    if (popover(kEditViewProgramBrowser) || popover(kEditViewVelocity) || popover(kEditViewPlayer))
        return;
    m_showTipsProgramBrowser = true;
    m_showTipsStoreButton = true;
    refreshTips(false);
    m_rootView->bringSubviewToFront(*m_tipsViewProgramBrowser);
    m_rootView->bringSubviewToFront(*m_tipsViewStoreButton);
}

void BramelProgramViewController::refreshTips(bool animated) {
    // The flags may change before the tips exist; setupTips_ reads them when it makes the buttons.
    if (!m_tipsViewProgramBrowser)
        return;
    const std::array<std::pair<TipsViewButton*, bool>, 2> tips{
        {{m_tipsViewProgramBrowser.get(), m_showTipsProgramBrowser},
         {m_tipsViewStoreButton.get(), m_showTipsStoreButton}}};
    for (auto [tip, wanted] : tips)
        tip->setShowTips(wanted);
    for (auto [tip, wanted] : tips) {
        if (!wanted)
            continue;
        if (animated)
            tip->setShowTips(true);
        else
            tip->setVisible(true);
    }
}

void BramelProgramViewController::setupTooltip_() {
    if (m_tooltip)
        return;
    // The superview is preferred as host, for the same reason as with the effect tooltip: this
    // view clips its subviews.
    View* host = view()->superview() ? view()->superview() : view().get();
    m_tooltip = std::make_unique<TooltipView>(host->shared_from_this());
    // The colours come from the members, where updateTooltipColor stored them, since the tooltip
    // is made on its first use and the instrument may have been chosen long before.
    m_tooltip->setTextColor(m_tooltipText);
    m_tooltip->setTextBackgroundColor(m_tooltipBackground);
    m_tooltip->setBorderColor(m_tooltipBorder);
    updateTooltipColor(m_instrumentType);
}

void BramelProgramViewController::updateTooltipColor(int type) {
    struct Colours {
        Color text, background, border;
    };
    static const std::array<Colours, 5> sm_colours{{
        {Color::rgb255(217, 176, 106), Color::rgb255(8, 8, 8, 0.9), Color::rgb255(217, 176, 106, 0.95)},
        {Color::rgb255(40, 40, 40), Color::rgb255(210, 211, 214, 0.9), Color::rgb255(40, 40, 40, 0.95)},
        {Color::rgb255(30, 30, 30), Color::rgb255(180, 107, 52, 0.9), Color::rgb255(30, 30, 30, 0.95)},
        {Color::rgb255(230, 231, 225), Color::rgb255(33, 33, 33, 0.9), Color::rgb255(122, 67, 31, 0.95)},
        {Color::rgb255(81, 205, 255), Color::rgb255(8, 8, 8, 0.9), Color::rgb255(81, 205, 255, 0.95)},
    }};
    // There are colours for the types 0 to 4. Another type keeps the colours that were set last.
    if (type < 0 || type >= static_cast<int>(sm_colours.size()))
        return;
    const Colours& c = sm_colours[static_cast<std::size_t>(type)];
    // The colours are stored even without a tooltip, so that setupTooltip_ can apply them later.
    m_tooltipText = c.text;
    m_tooltipBackground = c.background;
    m_tooltipBorder = c.border;
    if (!m_tooltip)
        return;
    m_tooltip->setTextColor(c.text);
    m_tooltip->setTextBackgroundColor(c.background);
    m_tooltip->setBorderColor(c.border);
}

void BramelProgramViewController::presentTooltip_(View* control, const std::string& title,
                                                  const std::string* desc, Point offset) {
    if (control == nullptr)
        return;
    setupTooltip_();
    // The control's frame is converted into the tooltip's coordinates and rounded before the
    // offset is added, so the offset counts in the tooltip's points.
    m_tooltip->setFrame(m_tooltip->convertFrame(*control).integral().offsetBy(offset.x, offset.y));
    if (desc)
        m_tooltip->setValueDisplay(title, *desc);
    else
        m_tooltip->setValueDisplay(title);
}

} // namespace vesk::bramel
