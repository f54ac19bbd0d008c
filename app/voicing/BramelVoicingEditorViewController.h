// The sound designer's screen for the instrument that is current on one keyboard layer: the
// instrument's content grid under a bar with the editor modes, the name being edited, the program file
// and its action menu; Load, Save and Misc; the batch checks, exports and conversions over the stored
// programs and variations (run as steps on the main queue behind a busy overlay, printing to standard
// output).
//
// The plug-in component, its track UI layer and the program layer belong to the presenter, which sets
// them (the program layer before the view loads). Main thread only.
#pragma once

#include "app/content/MakeNameViewController.h"
#include "app/content/PXMockPindleContentLoaderViewController.h"
#include "app/hosting/BramelProgramLayer.h"
#include "app/hosting/PluginComponent.h"
#include "app/hosting/TrackUILayer.h"
#include "app/voicing/BramelVoicingEditorContentViewController.h"
#include "app/voicing/VoicingBatchRunner.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk::voicing {

class BramelVoicingEditorViewControllerDelegate {
public:
    virtual ~BramelVoicingEditorViewControllerDelegate() = default;
    // The app's main screen shows its instrument page.
    virtual void requestInstrumentView() = 0;
};

// What Merge Macro keeps of the stored programs before another program file is loaded.
struct MergeSnapshot {
    std::vector<vesk::uilayer::TotalDescriptor> programs;
    std::vector<vesk::uilayer::TotalDescriptor> variations;
    std::vector<std::vector<float>> programKnobs;      // knob order
    std::vector<std::vector<float>> variationControls; // controller order
};

class BramelVoicingEditorViewController final : public orvane::platform::ui::ViewController,
                                                public orvane::platform::ui::TextFieldDelegate,
                                                public vesk::morv::MakeNameViewControllerDelegate,
                                                public vesk::morv::PXMockPindleContentLoaderDelegate {
public:
    using DspAssignMap = std::map<BramelInstrumentType, std::vector<std::int32_t>>;

    // Editor modes (the selected segment).
    static constexpr std::int32_t kModeNone = -1;
    static constexpr std::int32_t kModeProgram = 0;
    static constexpr std::int32_t kModeVariation = 1;
    static constexpr std::int32_t kModeNormal = 2;
    // Confirmations (`alertMode`).
    enum AlertMode : std::int32_t {
        kAlertNone = 0,
        kAlertInitialize = 1,
        kAlertSaveAs = 2,
        kAlertExportCsv = 3,
        kAlertProgramMode = 4,
        kAlertVariationMode = 5,
        kAlertNormalMode = 6,
    };
    // Layout, points.
    static constexpr double kTitleViewWidth = 440, kTitleViewHeight = 36;
    // The file line stops short of the bar's action item (on a 1024-point bar).
    static constexpr double kFileLabelWidth = 170;
    static constexpr double kButtonsY = 8, kButtonWidth = 80, kButtonHeight = 40;
    static constexpr double kGridTop = 56;
    static constexpr double kSaveAsWidth = 300, kSaveAsHeight = 200;
    // Follow-ups, seconds.
    static constexpr double kReselectDelay = 1.0;
    // Steps of the batch tools, milliseconds.
    static constexpr std::int32_t kShortWait = 200, kWait = 500, kLongWait = 1000;
    // The controls the exports step as switches.
    static constexpr std::int32_t kSampleSwitchControl = 56;
    static constexpr std::int32_t kSynthesizerSwitchControl = 338;
    // Knobs the CSV shows as effect names, and the parameters they name.
    static constexpr const char* kAmbienceKnob = "Ambi Fx Type";
    static constexpr const char* kModulationKnob = "Mod Fx Type";
    static constexpr std::int32_t kAmbienceTypeParameter = 188;
    static constexpr std::int32_t kModulationTypeParameter = 176;
    // Export file names.
    static constexpr const char* kPindleExportName = "PindleExport";
    static constexpr const char* kPindleExportVAName = "PindleExportVA";
    static constexpr const char* kLissanoFileName = "Lissano.txt";
    // The package of the entries Initialize stores.
    static constexpr vesk::uilayer::PackageDescriptor kInitPackage{0, 0};
    // The one name the synthesizer's factory programs may use twice.
    static constexpr const char* kAllowedDuplicate = "2 VCOs & Lows - Suction";

    // Per instrument type: icon, code name (default program file name).
    static const char* iconName(BramelInstrumentType type);
    static const char* codeName(BramelInstrumentType type);

    BramelVoicingEditorViewController();
    ~BramelVoicingEditorViewController() override;

    // ---- Presenter ----
    void setPlugin(vesk::morv::AppPluginComponent* plugin);
    void setUilayer(vesk::dspif::TrackUILayer* layer);
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer);
    void setSoundMode(std::int32_t mode);
    void setDelegate(std::weak_ptr<BramelVoicingEditorViewControllerDelegate> d) {
        m_delegate = std::move(d);
    }
    DspAssignMap dspAssigns() const { return m_dspAssigns; }
    void setDspAssigns(DspAssignMap assigns) { m_dspAssigns = std::move(assigns); }
    void setEditPath(orvane::platform::ui::Point p);
    orvane::platform::ui::Point getEditPath();
    void applyEditPath();

    std::int32_t soundMode() const { return m_soundMode; }
    std::int32_t alertMode() const { return m_alertMode; }
    std::int32_t loadMode() const { return m_loadMode; }
    const std::string& pendingSaveFileName() const { return m_pendingSaveFileName; }
    vesk::morv::AppPluginComponent* plugin() const { return m_plugin; }
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    BramelVoicingEditorContentViewController* contentViewController() const { return m_content.get(); }

    // ---- Views (tests and screenshots) ----
    orvane::platform::ui::SegmentedControl& modeControl() { return *m_modeControl; }
    orvane::platform::ui::TextField& nameField() { return *m_nameField; }
    orvane::platform::ui::TextField& descLabel() { return *m_descLabel; }
    orvane::platform::ui::Label& fileNameLabel() { return *m_fileNameLabel; }
    orvane::platform::ui::Button& loadButton() { return *m_loadButton; }
    orvane::platform::ui::Button& saveButton() { return *m_saveButton; }
    orvane::platform::ui::Button& miscButton() { return *m_miscButton; }
    orvane::platform::ui::Button& actionButton() { return *m_actionButton; }
    const std::vector<std::shared_ptr<orvane::platform::ui::Button>>& jumpButtons() const {
        return m_jumpButtons;
    }
    // Whether the busy overlay covers the screen (a batch tool runs).
    bool isBusy() const;
    VoicingBatchRunner& batchRunner() { return m_runner; }

    // ---- Commands of the screen ----
    void modeChanged();
    // Opens confirmation `mode` (or, for 3 outside Normal mode, the information alert).
    void popAlert(std::int32_t mode);
    // The answer to the open confirmation.
    void alertAnswered(bool ok);
    void resetEditorMode();
    void resetProgramName();
    void resetSoundMode(bool force);
    void loadButtonPushed();
    void saveButtonPushed();
    void miscButtonPushed();
    void processJump(std::int32_t tag);
    // The action menu: its title and its entries as made at this opening.
    std::string actionMenuTitle() const;
    std::vector<orvane::platform::ui::MenuElement> actionMenuEntries();
    void openActionMenu();
    void openInitView();
    void openLoadView();
    void openSaveAsView();
    void openListPopover(std::int32_t editorMode);
    void processInit(std::int32_t);
    void processLoad(const std::string& path);
    void processSave(const std::string& name);
    void processCheckFile(const std::string& name);
    void processResetKnobs();
    void updateTitle();
    // The menu and context menu of the Misc commands.
    std::optional<orvane::platform::ui::MenuElement> miscContextMenu() const;

    // ---- Batch checks and exports ----
    bool variationNameCheck();
    bool programNameCheck();
    void printVariationNames();
    void setUniqueVariationName();
    void openPackageDialog();
    void setPackageInfo(BramelInstrumentType, std::int32_t company, std::int32_t package);
    void setProgramPackageInfo(BramelInstrumentType, std::int32_t company, std::int32_t package,
                               const std::vector<std::int32_t>& indexes);
    void processV2P(BramelInstrumentType);
    void prepareMerge(std::shared_ptr<MergeSnapshot> snapshot);
    void processMerge(std::shared_ptr<MergeSnapshot> snapshot);
    void processRemoveVariations();
    void processRemoveAllVariations();
    void processRemoveAllPrograms();
    // The macro controls named after the knobs and parameters; false (and an alert) when the
    // controls or `dspAssigns` do not fit the instrument, and then nothing changes.
    bool processFix();
    void processExport();
    void processPindleExportVA();
    void processExportCsv();

    // ---- Conversions (no menu entry) ----
    void convertBuiltinToVersion2();
    // `variationName`: the only variation whose programs go.
    void removedUnwantedProgram(const std::string& variationName);
    void trimWhiteSpaces();
    void setLayerSplit();
    void processMigrate();
    void removePrograms(const std::vector<std::string>& names);
    void disposeExcepts(const std::vector<std::string>& names);
    void processExportLissano();
    void processVendor() {}

    // TextFieldDelegate
    void didEndEditing(orvane::platform::ui::TextField& field) override;
    bool shouldReturn(orvane::platform::ui::TextField& field) override;
    // MakeNameViewControllerDelegate
    void makeNameViewNamedAs(vesk::morv::MakeNameViewController& dialog, const std::string& name) override;
    void makeNameViewCancelButtonPushed(vesk::morv::MakeNameViewController& dialog) override;
    // PXMockPindleContentLoaderDelegate
    void loadViewFileSelected(vesk::morv::PXMockPindleContentLoaderViewController& dialog,
                              const std::string& path) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void setupOutlets_();
    // Background, frame, busy overlay and grid follow the view's bounds.
    void layoutContent_();
    std::shared_ptr<orvane::platform::ui::Button> generateButton_(orvane::platform::ui::Rect frame,
                                                                  const std::string& text);
    void presentAlert_(const std::string& title, const std::string& message);
    void presentConfirmation_(const std::string& title, const std::string& message);
    void presentOver_(std::shared_ptr<orvane::platform::ui::ViewController> vc);
    void presentPopover_(std::shared_ptr<orvane::platform::ui::ViewController> vc,
                         orvane::platform::ui::View& source, orvane::platform::ui::Rect rect);
    std::string currentFileName_() const;
    BramelInstrumentType instrument_() const;
    vesk::morv::AppPluginControllable* controllable_() const;
    // Runs the queued steps behind the busy overlay; `finished` after the last one.
    void runBatch_(std::function<void()> finished = {});
    void showBusy_(bool busy);
    void processV2PStep_(std::int32_t i);
    void setPackageStep_(bool program, std::int32_t index, std::int32_t company, std::int32_t package);
    void storeCurrent_(const vesk::uilayer::ProgramFilter* filter, std::int32_t index,
                       const vesk::uilayer::TotalDescriptor& descriptor);
    void saveTypeArchive_(BramelInstrumentType type);
    void reportSaveResult_(const std::string& name, bool ok, const std::string& error);
    void mergeLoadedFile_(const std::string& path);
    bool exportPreparation_(std::int32_t switchControl);
    void pushControl_(std::int32_t control, float value);
    void finishPindleExport_(std::uint32_t program, std::int32_t pauseMs, const char* name);

    std::int32_t m_soundMode = kModeNone;
    std::int32_t m_alertMode = kAlertNone;
    std::int32_t m_loadMode = 0;
    vesk::morv::AppPluginComponent* m_plugin = nullptr;
    vesk::dspif::TrackUILayer* m_uilayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    std::weak_ptr<BramelVoicingEditorViewControllerDelegate> m_delegate;
    DspAssignMap m_dspAssigns;
    std::shared_ptr<BramelVoicingEditorContentViewController> m_content;
    std::shared_ptr<orvane::platform::ui::View> m_backgroundView, m_contentFrameView, m_titleView, m_busyView;
    std::shared_ptr<orvane::platform::ui::TextField> m_descLabel, m_nameField;
    std::shared_ptr<orvane::platform::ui::Label> m_fileNameLabel;
    std::shared_ptr<orvane::platform::ui::Button> m_loadButton, m_saveButton, m_miscButton, m_actionButton;
    std::vector<std::shared_ptr<orvane::platform::ui::Button>> m_jumpButtons;
    std::shared_ptr<orvane::platform::ui::ImageView> m_instIconView;
    std::shared_ptr<orvane::platform::ui::SegmentedControl> m_modeControl;
    std::string m_pendingSaveFileName;
    std::string m_menuTitle;
    orvane::platform::ui::Point m_cachePath{};
    VoicingBatchRunner m_runner;
    std::shared_ptr<MergeSnapshot> m_mergeSnapshot;
    orvane::platform::ui::NotificationObservers m_observers;
    std::shared_ptr<orvane::platform::ui::ViewController> m_modal;
};

} // namespace vesk::voicing
