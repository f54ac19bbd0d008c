/*
 * Runs the voicing editor's screen: a navigation bar with mode switch, sound name and action menu,
 * a row of buttons, and below it a parameter grid chosen by the current instrument. The program
 * layer holds the sound; the screen reads and writes its current descriptor, asks it to load, save
 * or initialise, and hands the same layer to the grid and popups. Changes that would discard the
 * sound go through one confirmation alert, whose pending action is kept in a member until the
 * answer arrives. The program layer has to be set before the view loads, because title, jump
 * buttons and grid type are fixed during set-up. Callbacks that may outlive the controller test a
 * weak lifetime token before touching it.
 */
#include "app/voicing/BramelVoicingEditorViewController.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/content/FileInDocuments.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/hosting/PluginFileOperations.h"
#include "app/voicing/BramelVoicingEditorLoadPopup.h"
#include "app/voicing/BramelVoicingEditorQTGContentViewController.h"
#include "app/voicing/BramelVoicingEditorSavePopup.h"
#include "app/voicing/BramelVoicingEditorTundrelContentViewController.h"
#include "app/voicing/VoicingExportText.h"
#include "core/program/ProgramQuery.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace vesk::voicing {

using namespace orvane::platform::ui;
using vesk::uilayer::ProgramNameQuery;
using vesk::uilayer::TotalDescriptor;
using vesk::uilayer::VariationNameQuery;
namespace style = vesk::morv::style;

namespace {

// The position is both the segment index and the sound mode value, so the order here has to match
// the mode constants.
constexpr const char* kModeTitles[] = {"Program", "Variation", "Normal"};
// Replaces the Variation title for the synthesizer. modeChanged() recognises the blocked segment
// by comparing against this text, so it must differ from the real mode titles.
constexpr const char* kNoVariationTitle = "----";
constexpr double kModeControlWidth = 270, kModeControlHeight = 30;

// The title shown on a jump button and the number that processJump() passes to the grid's
// scrollTo().
struct JumpButton {
    const char* title;
    std::int32_t tag;
};
constexpr JumpButton kJumpButtons[] = {{"VCO", 7},     {"Filter", 8},  {"LFO 1", 9}, {"LFO 2", 10},
                                       {"V.Patch", 4}, {"Effects", 5}, {"Macro", 6}};
// The seven jump buttons start at x 400 and stand 90 apart: VCO at 400, Filter at 490, and so on
// to Macro at 400 + 6 * 90 = 940.
constexpr double kJumpX = 400, kJumpStep = 90;
constexpr double kLoadX = 20, kSaveX = 110, kMiscX = 200;

// The icon name and code name of one instrument. The code name also serves as the file name
// offered when a sound without a file is saved.
struct InstrumentRow {
    const char* icon;
    const char* code;
};
// Indexed directly by the instrument type, so the rows must stay in the order of that enumeration.
constexpr InstrumentRow kInstruments[kBramelInstrumentCount] = {
    {"apiano_icon", "Brenvik"}, {"epiano_icon", "Dorvale"}, {"clav_icon", "Lissano"},
    {"organ_icon", "Tammerel"}, {"synth_icon", "Quorran"},  {"va_icon", "Tundrel"}};

// The bundle resources the sample instrument and the synthesizer initialise from.
struct InitResource {
    BramelInstrumentType type;
    const char* name;
    const char* extension;
};
// An instrument with no row here is initialised by the program layer instead of from a file; see
// processInit().
constexpr InitResource kInitResources[] = {{BramelInstrumentSample, "torb2", "BramelSample"},
                                           {BramelInstrumentVA, "Tundrel Init", "BramelVA"}};

// Title and question of one confirmation.
struct AlertText {
    const char* title;
    const char* message;
};
constexpr const char* kModeMessage =
    "Transition between Voicing Editor Modes discards current sound setting. Sure to continue?";
// Indexed by the alert code. The empty first row keeps the codes and positions aligned; popAlert()
// rejects codes below kAlertInitialize, so it is not shown. The last three rows follow the order
// of the mode segments, which lets a segment index be turned into an alert code by addition.
const AlertText kAlerts[] = {
    {"", ""},
    {"Initialize", "Sure to initialize?"},
    {"Save As", "Sure to overwrite?"},
    {"Export CSV", "This function discards current sound setting. Sure to continue?"},
    {"Program Mode", kModeMessage},
    {"Variation Mode", kModeMessage},
    {"Normal Mode", kModeMessage}};

const Color kSystemBlue = Color::rgb255(10, 132, 255);
// The bar's action item (the window system has no share symbol of its own).
constexpr const char* kActionTitle = "Action \u25BE";

// Everything under the busy overlay waits: it takes every touch.
class BusyView final : public View {
public:
    BusyView() {
        setBackgroundColor(Color{0, 0, 0, 0.45});
        m_label = std::make_shared<Label>();
        m_label->setText("Working\u2026");
        m_label->setTextColor({1, 1, 1, 1});
        m_label->setFont(Font::boldSystem(20));
        m_label->setTextAlignment(TextAlignment::Center);
        addSubview(m_label);
        // The label has no frame of its own until layout; the hook then stretches it over the
        // whole overlay, which centres the text.
        setLayoutHooks({}, [this] { m_label->setFrame(bounds()); });
    }

private:
    std::shared_ptr<Label> m_label;
};

} // namespace

// Gives an empty string for a type outside the table, so a value beyond the known instruments does
// not index past its end.
const char* BramelVoicingEditorViewController::iconName(BramelInstrumentType type) {
    return type >= 0 && type < kBramelInstrumentCount ? kInstruments[type].icon : "";
}

const char* BramelVoicingEditorViewController::codeName(BramelInstrumentType type) {
    return type >= 0 && type < kBramelInstrumentCount ? kInstruments[type].code : "";
}

BramelVoicingEditorViewController::BramelVoicingEditorViewController()
    : m_runner([this] {
          // The layer is read when the runner calls this, not when the controller is built, so a
          // layer set later is still used and a missing one means there is nothing to wait for.
          if (m_programLayer != nullptr)
              m_programLayer->WaitForRequestedLoads();
      }) {}

BramelVoicingEditorViewController::~BramelVoicingEditorViewController() {
    // The runner's wait function holds a raw pointer to this controller, so the runner is
    // cancelled before the members go away.
    m_runner.cancel();
}

// ---- Presenter ----

void BramelVoicingEditorViewController::setPlugin(vesk::morv::AppPluginComponent* plugin) {
    // Setting the same plugin again does nothing, so the grid is not set up a second time and
    // keeps its edit path.
    if (plugin == m_plugin)
        return;
    m_plugin = plugin;
    // Before the view is loaded there is no grid; the pointer is just kept, and setupOutlets_()
    // passes it on once the grid exists.
    if (plugin != nullptr && m_content) {
        m_content->setPlugin(plugin);
        applyEditPath();
    }
}

void BramelVoicingEditorViewController::setUilayer(vesk::dspif::TrackUILayer* layer) {
    m_uilayer = layer;
    if (layer != nullptr && m_content) {
        m_content->setUilayer(layer);
        applyEditPath();
    }
}

void BramelVoicingEditorViewController::setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) {
    m_programLayer = layer;
    // Initialize stores its program and variation under package (0, 0): registered, they are listed
    // (and loaded) like every other entry.
    if (layer != nullptr && !layer->IsPackageRegistered(kInitPackage))
        layer->RegisterPackage(kInitPackage);
    if (m_content)
        m_content->setProgramLayer(layer);
}

void BramelVoicingEditorViewController::setEditPath(Point p) {
    // Kept as well as applied, because the path may be set before the grid exists. setupOutlets_()
    // and the plugin and UI layer setters apply the kept value again.
    m_cachePath = p;
    applyEditPath();
}

Point BramelVoicingEditorViewController::getEditPath() {
    // With a grid, the grid's own path is the current one; the cached point answers until then.
    return m_content ? m_content->getEditPath() : m_cachePath;
}

void BramelVoicingEditorViewController::applyEditPath() {
    if (m_content)
        m_content->setEditPath(m_cachePath);
}

BramelInstrumentType BramelVoicingEditorViewController::instrument_() const {
    // Without a program layer the answer is the first piano, so a view loaded too early gets the
    // non-synthesizer grid and no jump buttons.
    return m_programLayer != nullptr ? m_programLayer->GetCurrentInstrument() : BramelInstrumentAPiano;
}

vesk::morv::AppPluginControllable* BramelVoicingEditorViewController::controllable_() const {
    return m_plugin != nullptr ? m_plugin->plugin.get() : nullptr;
}

std::string BramelVoicingEditorViewController::currentFileName_() const {
    // An empty string stands for "no file yet": it disables Save File and makes the menu title
    // read "New File".
    return m_plugin != nullptr ? m_plugin->programFileName : std::string();
}

// ---- Building ----

void BramelVoicingEditorViewController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(style::systemBackground());
    setView(root);
}

void BramelVoicingEditorViewController::viewDidLoad() {
    setupOutlets_();
}

// Makes a button in the common style and adds it to the content frame, which therefore has to
// exist before the first call. The caller attaches the action.
std::shared_ptr<Button> BramelVoicingEditorViewController::generateButton_(Rect frame,
                                                                           const std::string& text) {
    auto b = std::make_shared<Button>(frame);
    b->setTitle(text);
    b->setTitleColor(kSystemBlue);
    b->setTitleColor(Color::rgb255(142, 142, 147), ControlState::Disabled);
    b->setTitleFont(Font::system(17));
    b->layer().setCornerRadius(5);
    b->layer().setBorderWidth(1);
    b->layer().setBorderColor(kSystemBlue);
    m_contentFrameView->addSubview(b);
    return b;
}

void BramelVoicingEditorViewController::setupOutlets_() {
    // Read once: the blocked Variation segment, the jump buttons and the grid class all follow
    // from this value and are not rebuilt if the instrument changes later.
    const bool va = instrument_() == BramelInstrumentVA;
    // 1. The modes, as the bar's left item.
    m_modeControl = std::make_shared<SegmentedControl>(
        std::vector<std::string>{kModeTitles[0], va ? kNoVariationTitle : kModeTitles[1], kModeTitles[2]},
        Rect(0, (NavigationController::kBarHeight - kModeControlHeight) / 2, kModeControlWidth,
             kModeControlHeight));
    m_modeControl->setSelectedSegmentIndex(m_soundMode);
    m_modeControl->addTarget(
        this, [this](Control&, std::uint32_t) { modeChanged(); }, ControlEvent::ValueChanged);
    auto modeItem =
        std::make_shared<Button>(Rect(0, 0, kModeControlWidth + 10, NavigationController::kBarHeight));
    // Moves the 270-wide control 8 points to the right inside its 280-wide item, leaving 2 points
    // on the far side.
    m_modeControl->setFrame(m_modeControl->frame().offsetBy(8, 0));
    modeItem->addSubview(m_modeControl);
    navigationItem().leftItem = modeItem;

    // 2. The title: caption, name, instrument icon, file.
    m_titleView = std::make_shared<View>(Rect(0, 0, kTitleViewWidth, kTitleViewHeight));
    m_descLabel = std::make_shared<TextField>(Rect(0, 0, 122, 36));
    m_descLabel->setText("Program Name:");
    m_descLabel->setTextAlignment(TextAlignment::Right);
    m_descLabel->setBorderStyle(TextBorderStyle::None);
    m_descLabel->setTextColor(style::label());
    m_descLabel->setEnabled(false);
    m_nameField = std::make_shared<TextField>(Rect(130, 0, 280, 36));
    m_nameField->setBorderStyle(TextBorderStyle::RoundedRect);
    m_nameField->setTextAlignment(TextAlignment::Center);
    m_nameField->setTextColor(style::fieldText());
    // The pointer shares ownership with the controller but carries this class's type, so that it
    // can be converted to the delegate interface. shared_from_this() needs a controller already
    // owned by a shared_ptr, so this cannot run from the constructor.
    m_nameField->setDelegate(std::static_pointer_cast<TextFieldDelegate>(
        std::shared_ptr<BramelVoicingEditorViewController>(shared_from_this(), this)));
    m_fileNameLabel = std::make_shared<Label>(Rect(470, 2, kFileLabelWidth, 40));
    m_fileNameLabel->setTextAlignment(TextAlignment::Right);
    m_fileNameLabel->setTextColor(style::label());
    m_fileNameLabel->setFont(Font::system(14));
    m_instIconView = std::make_shared<ImageView>(Image::named(iconName(instrument_())), Rect(430, 2, 40, 40));
    m_instIconView->setContentMode(ContentMode::ScaleAspectFit);
    for (auto v :
         std::vector<std::shared_ptr<View>>{m_descLabel, m_nameField, m_fileNameLabel, m_instIconView})
        m_titleView->addSubview(v);
    navigationItem().titleView = m_titleView;

    // 3. The action menu on the bar's right item, its entries made at every opening.
    m_menuTitle = actionMenuTitle();
    m_actionButton = std::make_shared<Button>(Rect(0, 0, 90, NavigationController::kBarHeight));
    m_actionButton->setTitle(kActionTitle);
    m_actionButton->setTitleFont(Font::system(17));
    m_actionButton->setTitleColor(kSystemBlue);
    // A weak token of the controller's lifetime. The closures below hold a raw this, and a menu or
    // event can fire after the controller is gone; an expired token makes them do nothing.
    std::weak_ptr<const void> alive = lifetime();
    // The entries are deferred because their enabled state depends on the sound mode and on
    // whether a file name is set, and both change after set-up.
    m_actionButton->setMenu(MenuElement::menu(m_menuTitle, {MenuElement::deferred([this, alive] {
                                                  return alive.expired() ? std::vector<MenuElement>{}
                                                                         : actionMenuEntries();
                                              })}));
    navigationItem().rightItem = m_actionButton;

    // 4. Background and the frame of buttons and grid (the navigation controller places the view below its
    // bar).
    m_backgroundView = std::make_shared<View>(view()->bounds());
    m_backgroundView->setBackgroundColor(style::systemBackground());
    m_contentFrameView = std::make_shared<View>(view()->bounds());
    m_contentFrameView->setBackgroundColor(style::systemBackground());
    view()->addSubview(m_backgroundView);
    view()->addSubview(m_contentFrameView);

    // 5. Load, Save, Misc react on touch-down.
    m_loadButton = generateButton_(Rect(kLoadX, kButtonsY, kButtonWidth, kButtonHeight), "Load");
    m_saveButton = generateButton_(Rect(kSaveX, kButtonsY, kButtonWidth, kButtonHeight), "Save");
    m_miscButton = generateButton_(Rect(kMiscX, kButtonsY, kButtonWidth, kButtonHeight), "Misc");
    m_loadButton->addTarget(
        this, [this](Control&, std::uint32_t) { loadButtonPushed(); }, ControlEvent::TouchDown);
    m_saveButton->addTarget(
        this, [this](Control&, std::uint32_t) { saveButtonPushed(); }, ControlEvent::TouchDown);
    m_miscButton->addTarget(
        this, [this](Control&, std::uint32_t) { miscButtonPushed(); }, ControlEvent::TouchDown);
    // The same button also answers a context menu, with the first two entries of the sheet that a
    // press opens.
    ContextMenu::install(*m_miscButton, [this, alive](Point) -> std::optional<MenuElement> {
        return alive.expired() ? std::nullopt : miscContextMenu();
    });

    // 6. The synthesizer's section jumps.
    if (va) {
        double x = kJumpX;
        for (const auto& jump : kJumpButtons) {
            auto b = generateButton_(Rect(x, kButtonsY, kButtonWidth, kButtonHeight), jump.title);
            b->setTag(jump.tag);
            // The tag is copied into the closure, so the button keeps its own section number after
            // the loop has moved on.
            b->addTarget(
                this, [this, tag = jump.tag](Control&, std::uint32_t) { processJump(tag); },
                ControlEvent::TouchUpInside);
            m_jumpButtons.push_back(b);
            x += kJumpStep;
        }
    }

    // 7. The content grid of the instrument's family.
    if (va) {
        m_content = std::make_shared<BramelVoicingEditorTundrelContentViewController>();
    } else {
        m_content = std::make_shared<BramelVoicingEditorQTGContentViewController>();
    }
    addChild(m_content);
    m_contentFrameView->addSubview(m_content->view());
    // Handed over even when null, whereas plugin and UI layer are passed on just when they are
    // already set; their setters supply them later.
    m_content->setProgramLayer(m_programLayer);
    if (m_plugin != nullptr)
        m_content->setPlugin(m_plugin);
    if (m_uilayer != nullptr)
        m_content->setUilayer(m_uilayer);
    m_busyView = std::make_shared<BusyView>();
    // Hidden until a batch starts; showBusy_() also raises it above whatever has been added since.
    m_busyView->setHidden(true);
    view()->addSubview(m_busyView);

    std::weak_ptr<const void> layoutAlive = lifetime();
    // Installed after the background, frame, grid and overlay exist, since layoutContent_() places
    // all of them.
    view()->setLayoutHooks({}, [this, layoutAlive] {
        if (!layoutAlive.expired())
            layoutContent_();
    });

    // 8.
    resetEditorMode();
    // The grid now exists and knows its mode, so a path given before loading can finally take
    // effect.
    applyEditPath();
    updateTitle();
}

void BramelVoicingEditorViewController::viewWillLayoutSubviews() {
    layoutContent_();
}

void BramelVoicingEditorViewController::layoutContent_() {
    // The content frame stands for the whole set-up here: while it is missing, the background and
    // overlay used below may be missing too.
    if (!m_contentFrameView)
        return;
    const Rect b = view()->bounds();
    m_backgroundView->setFrame(b);
    m_contentFrameView->setFrame(b);
    m_busyView->setFrame(b);
    // The grid takes the area under the button row. The height is clamped to zero, so a view
    // shorter than kGridTop gives an empty grid and not a negative size.
    const Rect grid(0, kGridTop, b.width(), std::max(0.0, b.height() - kGridTop));
    // The grid is refreshed just when its frame really changes. Layout can run many times with the
    // same bounds, and a refresh each time would be wasted work.
    if (m_content && m_content->view()->frame() != grid) {
        m_content->view()->setFrame(grid);
        m_content->updateUI();
    }
}

void BramelVoicingEditorViewController::viewWillAppear(bool) {
    std::weak_ptr<const void> alive = lifetime();
    // Cleared before adding, so that appearing twice without a disappearance in between does not
    // register the observer twice.
    m_observers.removeAll();
    // A program change made elsewhere, for example from the load popup, updates the name field
    // through this event.
    m_observers.add(vesk::bramel::BramelEventMacroProgramChanged, [this, alive](const auto&) {
        if (!alive.expired())
            resetProgramName();
    });
}

void BramelVoicingEditorViewController::viewWillDisappear(bool) {
    m_observers.removeAll();
}

// ---- Modes ----

void BramelVoicingEditorViewController::setSoundMode(std::int32_t mode) {
    if (mode == m_soundMode)
        return;
    const std::int32_t previous = m_soundMode;
    // Stored before the calls below, because resetSoundMode() and resetEditorMode() both work from
    // the member.
    m_soundMode = mode;
    if (m_modeControl)
        m_modeControl->setSelectedSegmentIndex(mode);
    // Leaving kModeNone is the first choice of a mode, so no sound is being replaced and none is
    // loaded; just the controls and the grid are brought into line.
    if (previous != kModeNone)
        resetSoundMode(false);
    resetEditorMode();
}

// The control has already moved to the new segment when this runs, while m_soundMode still holds
// the old mode. The mode changes after the user confirms; otherwise the control is set back.
void BramelVoicingEditorViewController::modeChanged() {
    const long k = m_modeControl->selectedSegmentIndex();
    // The synthesizer has no variation mode: its middle segment carries the dash title, so a tap
    // on it returns the control to the current mode without asking.
    if (m_modeControl->titleForSegment(k) == kNoVariationTitle) {
        m_modeControl->setSelectedSegmentIndex(m_soundMode);
        return;
    }
    // Segment index plus the first mode alert gives the alert code. In the alert table the Program
    // Mode row is at 4, so Variation, segment 1, leads to row 5.
    if (k != m_soundMode)
        popAlert(static_cast<std::int32_t>(k) + kAlertProgramMode);
}

void BramelVoicingEditorViewController::resetEditorMode() {
    resetProgramName();
    // Before set-up there are no buttons and no grid, so just the stored mode matters;
    // setupOutlets_() calls this again when it is done.
    if (!m_loadButton)
        return;
    const bool normal = m_soundMode == kModeNormal;
    // Programs and variations can be loaded, saved and renamed; Normal mode disables the three
    // buttons and hides the jumps and the name. Another mode value leaves the controls as they
    // are, yet still reaches the grid.
    if (m_soundMode == kModeProgram || m_soundMode == kModeVariation || normal) {
        for (auto* b : {m_loadButton.get(), m_saveButton.get(), m_miscButton.get()})
            b->setEnabled(!normal);
        for (auto& b : m_jumpButtons)
            b->setHidden(normal);
        m_descLabel->setHidden(normal);
        m_nameField->setHidden(normal);
        if (!normal)
            m_descLabel->setText("Name");
    }
    if (m_content)
        m_content->setEditorMode(m_soundMode);
}

void BramelVoicingEditorViewController::resetProgramName() {
    if (m_programLayer == nullptr || !m_nameField)
        return;
    const TotalDescriptor c = m_programLayer->GetCurrentProgramDescriptor();
    // A name is shown just when the kind of the current sound fits the mode. A factory program in
    // Variation mode, for instance, shows "* Error *". Normal mode ends there too, but
    // resetEditorMode() hides the field then.
    if (c.Program.PresetType == vesk::uilayer::kPresetTypeFactory && m_soundMode == kModeProgram) {
        m_nameField->setText(c.Program.ProgramName);
    } else if (c.Program.PresetType == vesk::uilayer::kPresetTypeVariation && m_soundMode == kModeVariation) {
        m_nameField->setText(c.Program.VariationName);
    } else {
        m_nameField->setText("* Error *");
    }
}

// Makes the current sound fit the mode. Unforced, a sound already of the right kind stays
// untouched; forced, it is loaded again, which is needed after a file has replaced the lists.
void BramelVoicingEditorViewController::resetSoundMode(bool force) {
    if (m_programLayer == nullptr)
        return;
    auto& layer = *m_programLayer;
    const TotalDescriptor c = layer.GetCurrentProgramDescriptor();
    // Loads the entry last edited: variations through the variation filter and its edit name,
    // programs through the factory filter and theirs. An empty list loads nothing.
    const auto loadProgramOfMode = [&](bool editing) {
        const auto* f = editing ? layer.GetVariationProgramFilter() : layer.GetPluginFactoryProgramFilter();
        if (layer.GetProgramCount(f) == 0)
            return;
        std::int32_t i = editing ? layer.FindProgram(f, VariationNameQuery(layer.GetEditVariationName()))
                                 : layer.FindProgram(f, ProgramNameQuery(layer.GetEditProgramName()));
        // A negative index means the name is not in the list, for example after another file was
        // loaded; the first entry is taken then. The list is known not to be empty at this point.
        if (i < 0)
            i = 0;
        if (editing) {
            // A variation goes through the editing load, a program through the plain one.
            layer.LoadProgramForEditing(f, i);
        } else {
            layer.LoadProgram(f, i);
        }
    };
    switch (m_soundMode) {
    case kModeProgram:
        if (force || c.Program.PresetType != vesk::uilayer::kPresetTypeFactory)
            loadProgramOfMode(false);
        break;
    case kModeVariation:
        if (force || c.Program.PresetType != vesk::uilayer::kPresetTypeVariation)
            loadProgramOfMode(true);
        break;
    case kModeNormal:
        // Normal mode does not look at the kind of the current sound: whenever there are programs,
        // it loads one again.
        if (!force && layer.GetProgramCount(layer.GetPluginFactoryProgramFilter()) == 0)
            return;
        loadProgramOfMode(false);
        break;
    default:
        break;
    }
}

// ---- Alerts ----

void BramelVoicingEditorViewController::presentOver_(std::shared_ptr<ViewController> vc) {
    // Recorded before the window test, so it is set even when there is no window to present in.
    m_modal = vc;
    if (window() == nullptr)
        return;
    // Over whatever shows already (an alert over an open popover).
    ViewController* top = this;
    while (top->parent() != nullptr)
        top = top->parent();
    while (top->presentedViewController() != nullptr)
        top = top->presentedViewController();
    top->present(std::move(vc), true);
}

void BramelVoicingEditorViewController::presentAlert_(const std::string& title, const std::string& message) {
    presentOver_(AlertController::plain(title, message));
}

// Both buttons lead to alertAnswered() with just yes or no. What was asked is in m_alertMode, so
// callers set that first.
void BramelVoicingEditorViewController::presentConfirmation_(const std::string& title,
                                                             const std::string& message) {
    auto alert = std::make_shared<AlertController>(title, message);
    std::weak_ptr<const void> alive = lifetime();
    alert->addAction({"OK", AlertActionStyle::Default, [this, alive] {
                          if (!alive.expired())
                              alertAnswered(true);
                      }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, [this, alive] {
                          if (!alive.expired())
                              alertAnswered(false);
                      }});
    presentOver_(alert);
}

void BramelVoicingEditorViewController::popAlert(std::int32_t mode) {
    if (mode < kAlertInitialize || mode > kAlertNormalMode)
        return;
    // Exporting needs Normal mode. The refusal is a plain notice, and m_alertMode is left alone
    // because no answer will follow.
    if (mode == kAlertExportCsv && m_soundMode != kModeNormal) {
        presentAlert_("! Export CSV", "This function is available in Normal Mode.");
        return;
    }
    m_alertMode = mode;
    presentConfirmation_(kAlerts[mode].title, kAlerts[mode].message);
}

void BramelVoicingEditorViewController::alertAnswered(bool ok) {
    // The code is copied and cleared before anything runs. An action may open another
    // confirmation, and clearing afterwards would wipe the code that one had just set.
    const std::int32_t mode = m_alertMode;
    m_alertMode = kAlertNone;
    if (!ok) {
        // The mode alerts are the highest codes. When one is declined the control still shows the
        // wanted segment, so it is put back to the mode in force.
        if (mode >= kAlertProgramMode && m_modeControl)
            m_modeControl->setSelectedSegmentIndex(m_soundMode);
        return;
    }
    switch (mode) {
    case kAlertInitialize:
        processInit(0);
        break;
    case kAlertSaveAs: {
        // The name was parked here by processCheckFile(), as the alert cannot carry it. A local
        // copy is taken so the member can be emptied before saving.
        const std::string name = m_pendingSaveFileName;
        m_pendingSaveFileName.clear();
        processSave(name);
        break;
    }
    case kAlertExportCsv:
        processExportCsv();
        break;
    case kAlertProgramMode:
    case kAlertVariationMode:
        // Reverses the addition in modeChanged(): the Program alert gives mode 0 and the Variation
        // alert gives mode 1.
        setSoundMode(mode - kAlertProgramMode);
        // The delegate is held weakly and may be gone. It is asked for the instrument view on
        // entering Program or Variation mode, not on entering Normal mode.
        if (auto d = m_delegate.lock())
            d->requestInstrumentView();
        break;
    case kAlertNormalMode:
        setSoundMode(kModeNormal);
        break;
    default:
        break;
    }
}

// ---- Name field ----

bool BramelVoicingEditorViewController::shouldReturn(TextField& field) {
    // Giving up the focus ends the editing, and it is didEndEditing() that stores the name.
    field.resignFirstResponder();
    return true;
}

void BramelVoicingEditorViewController::didEndEditing(TextField& field) {
    if (&field != m_nameField.get() || m_programLayer == nullptr)
        return;
    if (m_soundMode != kModeProgram && m_soundMode != kModeVariation)
        return;
    // The whole descriptor is read, one name replaced and the whole written back, so its other
    // fields keep their values. Just the name belonging to the mode changes: a rename in Variation
    // mode leaves the program name alone.
    TotalDescriptor d = m_programLayer->GetCurrentProgramDescriptor();
    const std::string name = trimmedSpace(field.text());
    if (m_soundMode == kModeProgram) {
        d.Program.ProgramName = name;
    } else {
        d.Program.VariationName = name;
    }
    m_programLayer->SetCurrentProgramDescriptor(d);
}

// ---- Buttons ----

void BramelVoicingEditorViewController::presentPopover_(std::shared_ptr<ViewController> vc, View& source,
                                                        Rect rect) {
    auto nav = std::make_shared<NavigationController>(vc);
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    nav->setPreferredContentSize(vc->preferredContentSize());
    nav->popoverPresentation().sourceView = source.weak_from_this();
    nav->popoverPresentation().sourceRect = rect;
    presentOver_(nav);
}

void BramelVoicingEditorViewController::loadButtonPushed() {
    if (m_programLayer == nullptr)
        return;
    auto popup = std::make_shared<BramelVoicingEditorLoadPopup>();
    popup->setPreferredContentSize(
        {BramelVoicingEditorLoadPopup::kWidth, BramelVoicingEditorLoadPopup::kHeight});
    popup->setEditorMode(m_soundMode);
    popup->setProgramLayer(m_programLayer);
    presentPopover_(popup, *m_loadButton, m_loadButton->bounds());
}

void BramelVoicingEditorViewController::saveButtonPushed() {
    if (m_programLayer == nullptr)
        return;
    auto popup = std::make_shared<BramelVoicingEditorSavePopup>();
    popup->setEditorMode(m_soundMode);
    popup->setProgramLayer(m_programLayer);
    popup->setSaveMacroAsFile(true);
    std::string name = currentFileName_();
    // A sound without a file gets the instrument's code name, such as "Tundrel" for the
    // synthesizer. It is also stored in the plugin, so from then on the editor counts the sound as
    // having a file name.
    if (name.empty()) {
        name = codeName(instrument_());
        if (m_plugin != nullptr)
            m_plugin->programFileName = name;
    }
    popup->setMacroFileName(name);
    std::weak_ptr<const void> alive = lifetime();
    // The popup just reports the chosen name; the save itself runs here, so success and failure
    // are handled as for the menu's own save entries.
    popup->setFileSaver([this, alive](const std::string& file) {
        if (!alive.expired())
            processSave(file);
    });
    presentPopover_(popup, *m_saveButton, m_saveButton->bounds());
}

// Shows the save popup as a mere list: it gets no file name and no saver. The mode passed in picks
// programs (0) or variations (1) regardless of the editor's own mode, which is Normal when the
// menu offers this.
void BramelVoicingEditorViewController::openListPopover(std::int32_t editorMode) {
    if (m_programLayer == nullptr)
        return;
    auto popup = std::make_shared<BramelVoicingEditorSavePopup>();
    popup->setEditorMode(editorMode);
    popup->setProgramLayer(m_programLayer);
    presentPopover_(popup, *m_actionButton, m_actionButton->bounds());
}

std::optional<MenuElement> BramelVoicingEditorViewController::miscContextMenu() const {
    // The method is const but its entries reset knobs and validate parameters, so they need a
    // non-const pointer to the controller.
    auto* self = const_cast<BramelVoicingEditorViewController*>(this);
    std::weak_ptr<const void> alive = lifetime();
    return MenuElement::menu("", {MenuElement::action(
                                      "Reset Knobs",
                                      [self, alive] {
                                          if (!alive.expired())
                                              self->processResetKnobs();
                                      },
                                      Image::named("sun.min")),
                                  MenuElement::action(
                                      "Param Validation",
                                      [self, alive] {
                                          if (!alive.expired() && self->m_content)
                                              self->m_content->processParameterValidation();
                                      },
                                      Image::named("checkmark.circle.fill"))});
}

void BramelVoicingEditorViewController::miscButtonPushed() {
    auto sheet = std::make_shared<AlertController>("Misc", "", AlertStyle::ActionSheet);
    std::weak_ptr<const void> alive = lifetime();
    sheet->addAction({"Reset Knobs", AlertActionStyle::Default, [this, alive] {
                          if (!alive.expired())
                              processResetKnobs();
                      }});
    sheet->addAction({"Parameter Validation", AlertActionStyle::Default, [this, alive] {
                          if (!alive.expired() && m_content)
                              m_content->processParameterValidation();
                      }});
    sheet->addAction({"Initial Macro Setup", AlertActionStyle::Default, [this, alive] {
                          if (!alive.expired() && m_content)
                              m_content->processInitialMacroSetup();
                      }});
    // The sheet is shown as a popover, so it needs the button as its anchor.
    sheet->setModalPresentationStyle(PresentationStyle::Popover);
    sheet->popoverPresentation().sourceView = m_miscButton;
    sheet->popoverPresentation().sourceRect = m_miscButton->bounds();
    presentOver_(sheet);
}

void BramelVoicingEditorViewController::processJump(std::int32_t tag) {
    if (m_content)
        m_content->scrollTo(tag);
}

// The order matters: the parameters are reset first, then the plugin is told, and the grid redraws
// last so that its cells pick up the new values.
void BramelVoicingEditorViewController::processResetKnobs() {
    if (m_uilayer != nullptr)
        m_uilayer->ResetParameters();
    if (auto* p = controllable_())
        p->pluginParametersChanged();
    if (m_content)
        m_content->updateUI();
}

// ---- Action menu ----

std::string BramelVoicingEditorViewController::actionMenuTitle() const {
    const std::string name = currentFileName_();
    // The file label in the title uses the same text: "File: New File" without a name, otherwise
    // "File: " and the name.
    return "File: " + (name.empty() ? std::string("New File") : name);
}

std::vector<MenuElement> BramelVoicingEditorViewController::actionMenuEntries() {
    // Entries that work on the whole set of programs and variations are enabled just in Normal
    // mode, which has no single sound being edited.
    const bool normal = m_soundMode == kModeNormal;
    const bool hasFile = !currentFileName_().empty();
    std::weak_ptr<const void> alive = lifetime();
    // Wraps an entry's function in the lifetime test, so the functions below can use a raw this.
    // The function is moved into the closure and outlives this call; a null image gives an entry
    // without an icon.
    auto act = [this, alive](const std::string& title, std::function<void()> f, const char* image = nullptr) {
        return MenuElement::action(
            title,
            [alive, f = std::move(f)] {
                if (!alive.expired())
                    f();
            },
            image ? Image::named(image) : Image());
    };
    std::vector<MenuElement> entries;
    entries.push_back(act(
        "Initialize", [this] { openInitView(); }, "plus.circle"));
    entries.push_back(act(
        "Load File",
        [this] {
            // Remembered for loadViewFileSelected(), since the same file dialog serves two
            // purposes: 1 replaces the current content, 2 merges the file into it.
            m_loadMode = 1;
            openLoadView();
        },
        "externaldrive"));
    // Needs a file name to write to; without one, Save File As is the way to give it.
    entries.push_back(act(
                          "Save File", [this] { processSave(currentFileName_()); }, "doc")
                          .withDisabled(!hasFile));
    entries.push_back(act(
        "Save File As", [this] { openSaveAsView(); }, "doc.on.doc"));
    entries.push_back(act("! Merge Macro", [this] {
                          m_loadMode = 2;
                          openLoadView();
                      }).withDisabled(!normal));
    entries.push_back(MenuElement::menu(
        "Delete...", {act("Variations", [this] { processRemoveVariations(); }).withDisabled(!normal),
                      act(
                          "Programs", [this] { processRemoveAllPrograms(); }, "doc")
                          .withDisabled(!normal)}));
    entries.push_back(MenuElement::menu(
        "Display", {act("Program List", [this] { openListPopover(0); }).withDisabled(!normal),
                    act("Variation List", [this] { openListPopover(1); }).withDisabled(!normal)}));
    entries.push_back(MenuElement::menu(
        "Check before shipping",
        {act("Variation Names in Console", [this] { printVariationNames(); }),
         act("Variation Name Dup Check",
             [this] {
                 // True means that duplicates were found, so the unhappy title belongs to true.
                 const bool dup = variationNameCheck();
                 presentAlert_(
                     dup ? "Sad" : "Success",
                     dup ? "There are some duplicated variations. Please contact the dev team for the details"
                         : "There is no duplicated variations in the current settings");
             })
             .withDisabled(!normal),
         act("Program Name Dup Check", [this] {
             const bool dup = programNameCheck();
             presentAlert_(
                 dup ? "Sad" : "Success",
                 dup ? "There are some duplicated programs. Please contact the dev team for the details"
                     : "There is no duplicated programs in the current settings");
         }).withDisabled(!normal)}));
    entries.push_back(
        act("Update VariationName", [this] { setUniqueVariationName(); }).withDisabled(!normal));
    entries.push_back(act("Set Package ID", [this] { openPackageDialog(); }).withDisabled(!normal));
    entries.push_back(
        act("Variation To Program (Tundrel)", [this] { processV2P(instrument_()); }).withDisabled(!normal));
    // The synthesizer has an export of its own; the other instruments share the general one.
    entries.push_back(act("Export Pindle Macro", [this] {
        if (instrument_() == BramelInstrumentVA) {
            processPindleExportVA();
        } else {
            processExport();
        }
    }));
    // Stays enabled in all modes: popAlert() explains the restriction when the mode is not Normal.
    entries.push_back(act("Export CSV", [this] { popAlert(kAlertExportCsv); }));
    return entries;
}

void BramelVoicingEditorViewController::openActionMenu() {
    Window* w = window();
    if (w == nullptr || !m_actionButton)
        return;
    const auto& menu = m_actionButton->menu();
    if (!menu)
        return;
    // Opens the same menu object as a tap on the bar item, placed at the button's rectangle after
    // conversion out of the button's own coordinates.
    ContextMenu::show(*w, m_actionButton->convertRect(m_actionButton->bounds(), nullptr), *menu);
}

// ---- Files ----

void BramelVoicingEditorViewController::openInitView() {
    popAlert(kAlertInitialize);
}

void BramelVoicingEditorViewController::processInit(std::int32_t) {
    if (m_programLayer == nullptr)
        return;
    const BramelInstrumentType type = instrument_();
    for (const auto& resource : kInitResources) {
        if (resource.type != type)
            continue;
        const auto path =
            orvane::platform::foundation::Bundle::pathForResource(resource.name, resource.extension);
        // A missing resource becomes an empty path, which processLoad() reports as a failed load.
        processLoad(path ? path->string() : std::string());
        return;
    }
    // The new program starts from the sound the instrument plays, every parameter on a control of its
    // own. The descriptions' defaults cannot make one: they give the instrument level 0 (silence) and
    // point every knob-assign slot at the first parameter.
    m_programLayer->InitProgram(true);
    resetSoundMode(false);
}

void BramelVoicingEditorViewController::processLoad(const std::string& path) {
    if (m_programLayer == nullptr)
        return;
    // An empty path counts as a failure without asking the layer.
    const bool loaded = !path.empty() && m_programLayer->LoadProgramFile(path);
    if (!loaded)
        presentAlert_("Error", "");
    std::weak_ptr<const void> alive = lifetime();
    // Runs after this call has returned, whether or not the load succeeded. The reload is forced,
    // because the current sound may have the right kind and still come from before the load.
    MainQueue::after(kReselectDelay, [this, alive] {
        if (!alive.expired())
            resetSoundMode(true);
    });
}

// Opens the file dialog for the plugin's own files. Callers set m_loadMode beforehand, as the
// dialog returns just a path.
void BramelVoicingEditorViewController::openLoadView() {
    if (m_plugin == nullptr || !m_plugin->plugin)
        return;
    auto loader = std::make_shared<vesk::morv::PXMockPindleContentLoaderViewController>();
    loader->setDelegate(std::static_pointer_cast<vesk::morv::PXMockPindleContentLoaderDelegate>(
        std::shared_ptr<BramelVoicingEditorViewController>(shared_from_this(), this)));
    loader->setPlugin(m_plugin);
    loader->setTag(0);
    auto list = std::make_shared<vesk::morv::FileInDocumentsManagedContext>(
        std::vector<std::string>{m_plugin->plugin->name});
    std::string locations;
    for (const auto& l : list->locations())
        locations += (locations.empty() ? "" : ", ") + l.string();
    std::printf("loader.datasource.locations (%s)\n", locations.c_str());
    std::fflush(stdout);
    // The list is filled before the dialog receives it as its data source.
    list->fetch("", 0);
    loader->setDatasource(list);
    auto nav = std::make_shared<NavigationController>(loader);
    nav->setModalPresentationStyle(PresentationStyle::FormSheet);
    presentOver_(nav);
}

void BramelVoicingEditorViewController::loadViewFileSelected(
    vesk::morv::PXMockPindleContentLoaderViewController& dialog, const std::string& path) {
    // The dialog sits inside a navigation controller, and that outer controller is the one
    // presented, so the dismissal has to go to the top of the parent chain.
    ViewController* top = &dialog;
    while (top->parent() != nullptr)
        top = top->parent();
    top->dismiss(true);
    // Merging adds to what is open and leaves the file label alone; a normal load refreshes it.
    if (m_loadMode == 2) {
        mergeLoadedFile_(path);
        return;
    }
    processLoad(path);
    updateTitle();
}

void BramelVoicingEditorViewController::openSaveAsView() {
    auto dialog = std::make_shared<vesk::morv::MakeNameViewController>();
    dialog->setDelegate(std::static_pointer_cast<vesk::morv::MakeNameViewControllerDelegate>(
        std::shared_ptr<BramelVoicingEditorViewController>(shared_from_this(), this)));
    auto nav = std::make_shared<NavigationController>(dialog);
    nav->setModalPresentationStyle(PresentationStyle::FormSheet);
    nav->setPreferredContentSize({kSaveAsWidth, kSaveAsHeight});
    presentOver_(nav);
}

void BramelVoicingEditorViewController::makeNameViewNamedAs(vesk::morv::MakeNameViewController& dialog,
                                                            const std::string& name) {
    ViewController* top = &dialog;
    while (top->parent() != nullptr)
        top = top->parent();
    top->dismiss(true);
    std::weak_ptr<const void> alive = lifetime();
    // After the dialog has gone, so the confirmation can show.
    MainQueue::async([this, alive, name] {
        if (!alive.expired())
            processCheckFile(name);
    });
}

void BramelVoicingEditorViewController::makeNameViewCancelButtonPushed(
    vesk::morv::MakeNameViewController& dialog) {
    ViewController* top = &dialog;
    while (top->parent() != nullptr)
        top = top->parent();
    top->dismiss(true);
}

void BramelVoicingEditorViewController::processCheckFile(const std::string& name) {
    // An existing file needs a confirmation first. The name waits in m_pendingSaveFileName until
    // alertAnswered() collects it; a new name is saved at once.
    if (m_plugin != nullptr && m_plugin->plugin &&
        vesk::morv::PluginFileOperations::programFileExistsInDocuments(*m_plugin, name)) {
        m_pendingSaveFileName = name;
        popAlert(kAlertSaveAs);
        return;
    }
    processSave(name);
}

void BramelVoicingEditorViewController::reportSaveResult_(const std::string& name, bool ok,
                                                          const std::string& error) {
    if (ok) {
        updateTitle();
        return;
    }
    presentAlert_("Error", "\"" + name + "\" was not saved: " + error);
}

void BramelVoicingEditorViewController::processSave(const std::string& name) {
    if (m_programLayer == nullptr)
        return;
    std::weak_ptr<const void> alive = lifetime();
    // The outcome comes through the callback, so nothing after this call may assume the file is
    // written. The name is copied into the closure because the caller's string may be gone by
    // then.
    m_programLayer->BackupVoicing(name, false,
                                  [this, alive, name](const vesk::morv::FileOperationResult& result) {
                                      if (!alive.expired())
                                          reportSaveResult_(name, result.ok, result.error);
                                  });
}

void BramelVoicingEditorViewController::updateTitle() {
    if (m_plugin == nullptr || !m_fileNameLabel)
        return;
    // Uses the action menu's title text, so the label and the menu name files the same way.
    m_fileNameLabel->setText(actionMenuTitle());
}

bool BramelVoicingEditorViewController::isBusy() const {
    // The overlay's visibility is the busy state itself; there is no separate flag to keep in
    // step.
    return m_busyView && !m_busyView->isHidden();
}

void BramelVoicingEditorViewController::showBusy_(bool busy) {
    if (!m_busyView)
        return;
    m_busyView->setHidden(!busy);
    // Raised on each start so that views added after set-up cannot lie above it and take touches.
    if (busy)
        view()->bringSubviewToFront(*m_busyView);
}

// Starts the batch runner behind the busy overlay. The runner waits for requested loads through
// the function given in the constructor.
void BramelVoicingEditorViewController::runBatch_(std::function<void()> finished) {
    showBusy_(true);
    std::weak_ptr<const void> alive = lifetime();
    m_runner.start([this, alive, finished = std::move(finished)] {
        if (alive.expired())
            return;
        // The overlay goes before the closing function runs, so a notice opened there does not
        // appear while the screen is still blocked. An empty function is allowed.
        showBusy_(false);
        if (finished)
            finished();
    });
}

} // namespace vesk::voicing
