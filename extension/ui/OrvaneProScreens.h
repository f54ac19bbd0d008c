// Orvane Pro's screens: the principal controller that scales the 1024-point design into the window, the
// main screen (floor, header, program section, the current instrument's panel, the master-effect panel,
// the program browser and the settings popover), the variation popover, the control-change screen and
// the debug overlay. They reach the plug-in only through an OrvaneProRemote and hear its notices on the
// remote's own center.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/BramelSlideValueButton.h"
#include "extension/ui/OrvaneProRemote.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

namespace orvane::lv2ui {

namespace ui = orvane::platform::ui;

// The bundle's art folder (resources/ui inside the bundle); images of the registry are read from there,
// else from the main bundle.
void SetArtFolder(const std::string& folder);
// Views ask for their art while they build their outlets, as the synthesizer panel does for its
// knob strips, so SetArtFolder has to run before the first view is loaded.
ui::Image ArtNamed(const std::string& name);

// The panels of the instruments and of the master effect are built elsewhere; until one is given, a
// type shows a plain placeholder.
using PanelFactory =
    std::function<std::shared_ptr<ui::ViewController>(std::int32_t type, OrvaneProRemote& remote)>;
// It has the signature of PanelFactory, so it can be passed wherever a factory is expected. A
// factory gets the remote by reference, so there must be a remote by the time a panel is made,
// although the controllers below hold it as a pointer.
std::shared_ptr<ui::ViewController> MakePlaceholderPanel(std::int32_t type, OrvaneProRemote& remote);
// This value lies outside the six slots of panels_, so it must not be used with panel(). The
// master-effect panel is held apart and is reached through masterFx().
inline constexpr std::int32_t kMasterEffectPanelType = 100;

// A frame in the main design space.
inline constexpr double kDesignWidth = 1024.0;
inline constexpr double kDesignHeight = 335.0;
inline constexpr double kHeaderHeight = 44.0;

// What the principal controller does with a view of `width` x `height` points.
struct DesignPlacement {
    // Window points per design point. Here height is in window points and designHeight in the
    // design's own, so the two may stand in for each other only at a scale of 1.
    double scale;
    double x;
    double width;
    double height;       // in the window's points
    double designHeight; // the main screen's own height in points
};
DesignPlacement PlaceDesign(double width, double height);

class OrvaneAUProgramSectionViewController : public ui::ViewController {
public:
    // The remote is kept as a bare pointer and is not owned, so it has to outlive every use this
    // controller makes of it.
    explicit OrvaneAUProgramSectionViewController(OrvaneProRemote* engine) : engine_(engine) {}
    void loadView() override;
    void refreshOutlets();
    void shiftProgramNumber(int step);
    const std::shared_ptr<ui::Button>& browseButton() const { return browseButton_; }
    const std::shared_ptr<ui::Button>& incButton() const { return incButton_; }
    const std::shared_ptr<ui::Button>& decButton() const { return decButton_; }
    // The label does not exist until the view is built, so the name reads as empty before then.
    // The category and package texts below follow the same rule for their buttons.
    std::string programName() const { return programNameLabel_ ? programNameLabel_->text() : std::string(); }
    std::string categoryText() const {
        return categoryNameButton_ ? categoryNameButton_->currentTitle() : std::string();
    }
    std::string packageText() const {
        return packageNameButton_ ? packageNameButton_->currentTitle() : std::string();
    }
    // Call this only when the view has been loaded. It reads the button directly, where the text
    // getters above first test for it.
    bool categoryHidden() const { return categoryNameButton_->isHidden(); }

private:
    void layout_();
    OrvaneProRemote* engine_;
    vesk::uilayer::TotalDescriptor currentDescriptor_;
    std::shared_ptr<ui::Button> browseButton_, categoryNameButton_, packageNameButton_, incButton_,
        decButton_;
    std::shared_ptr<ui::Label> programNameLabel_, programTitleLabel_, categoryTitle_;
    // Declared last so that it is destroyed first: members go in reverse order, and the observers
    // are dropped while the labels and buttons above still exist.
    std::unique_ptr<ui::NotificationObservers> remoteObservers_;
};

class OrvaneAUProgramBrowserViewController;
// The way back from the browser to the screen that opened it. The browser passes itself, so the
// receiver can tell which one wants to close, and OrvaneAUMainViewController implements it.
class OrvaneAUProgramBrowserViewControllerDelegate {
public:
    virtual ~OrvaneAUProgramBrowserViewControllerDelegate() = default;
    virtual void dismissProgramBrowser(OrvaneAUProgramBrowserViewController& browser) = 0;
};

class OrvaneAUProgramBrowserViewController : public ui::ViewController {
public:
    explicit OrvaneAUProgramBrowserViewController(OrvaneProRemote* engine);
    void loadView() override;
    // The delegate is not owned. It must stay alive as long as the browser may still ask to be
    // dismissed.
    void setDelegate(OrvaneAUProgramBrowserViewControllerDelegate* d) { delegate_ = d; }
    // The category list (evaluated on demand).
    const std::vector<vesk::uilayer::CategoryTag>& categoryTags();
    long categoryItemCount();
    long programItemCount();
    std::string categoryTitle(const vesk::uilayer::CategoryTag& tag) const;
    void selectCategory(const vesk::uilayer::CategoryTag& tag);
    void selectProgram(long row);
    // The program grid row shown highlighted (the loaded program); -1 when none.
    long highlightedRow();
    const std::shared_ptr<ui::CollectionView>& categoryGrid() const { return categoryTable_; }
    const std::shared_ptr<ui::CollectionView>& programGrid() const { return programTable_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    void updateProgramSelection();
    // Hears the remote no more (the browser is closing; it may outlive the remote in a fade-out).
    void stopObserving() { remoteObservers_.reset(); }

private:
    // Only named here and defined with the implementation. A shared_ptr member accepts an
    // incomplete type, and as a nested class Source can reach the private members of the browser.
    class Source;
    void evaluateCategoryList_();
    void updateCategoryDisplay_(ui::CollectionScrollPosition position);
    void programDidChange_();
    long findProgramIndex_();
    OrvaneProRemote* engine_;
    OrvaneAUProgramBrowserViewControllerDelegate* delegate_ = nullptr;
    std::vector<vesk::uilayer::CategoryTag> categoryTags_;
    vesk::uilayer::TotalDescriptor currentDescriptor_;
    // Kept apart from categoryTags_ because an empty list can mean two things: not evaluated yet,
    // or evaluated with nothing found.
    bool isCategoryListEvaluated_ = false;
    bool isCategoryDisplayed_ = false;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::Button> dismissButton_, closeButton_;
    std::shared_ptr<ui::Label> categoryLabel_, programLabel_;
    std::shared_ptr<ui::CollectionView> categoryTable_, programTable_;
    std::shared_ptr<Source> source_;
    // May be released before the browser itself through stopObserving(). From then on the browser
    // gets no more program changes from the remote.
    std::unique_ptr<ui::NotificationObservers> remoteObservers_;
};

class OrvaneAUVariationTableViewController : public ui::ViewController {
public:
    // Unlike the other screens this one is constructed without a remote. Both the instrument type
    // and the engine have to be set before the table can have variations to list.
    OrvaneAUVariationTableViewController();
    void setInstrumentType(std::int32_t type);
    void setEngine(OrvaneProRemote* engine);
    void loadView() override;
    void viewWillAppear(bool animated) override;
    long rowCount() const;
    void selectRow(long row);
    std::int32_t variationIndex() const { return variationIndex_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void updateVariationSelection();

private:
    class Source;
    void setupFilter_();
    // -1 stands for no instrument. 0 could not serve, because it is a usable type: the main screen
    // starts with it and indexes its panels by it.
    std::int32_t instrumentType_ = -1;
    OrvaneProRemote* engine_ = nullptr;
    vesk::uilayer::ProgramFilter* filter_ = nullptr;
    std::int32_t variationIndex_ = 0;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<Source> source_;
};

class OrvaneAUCCSettingsViewController;

class OrvaneAUGlobalSettingsViewController : public ui::ViewController {
public:
    explicit OrvaneAUGlobalSettingsViewController(OrvaneProRemote* engine);
    void loadView() override;
    void viewWillAppear(bool animated) override;
    std::int32_t getMasterTune() const;
    void masterTuneValueChanged();
    void ccLearnButtonPushed();
    const std::shared_ptr<BramelSlideValueButton>& masterTuneButton() const { return masterTuneButton_; }
    const std::shared_ptr<ui::Button>& ccLearnButton() const { return ccLearnButton_; }
    // Both frame helpers are static: a frame follows from the column and row alone, so it can be
    // worked out without a loaded view.
    static ui::Rect calcLabelFrame(int column, int row);
    static ui::Rect calcButtonFrame(int column, int row);

private:
    OrvaneProRemote* engine_;
    std::shared_ptr<ui::Label> ccLearnLabel_, masterTuneLabel_;
    std::shared_ptr<ui::Button> ccLearnButton_;
    std::shared_ptr<BramelSlideValueButton> masterTuneButton_;
};

class OrvaneAUCCSettingsViewController : public ui::ViewController {
public:
    explicit OrvaneAUCCSettingsViewController(OrvaneProRemote* engine);
    ~OrvaneAUCCSettingsViewController() override;
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Static and returned by reference, so every controller works from the same list and callers
    // should not keep changes of their own in it.
    static const std::vector<std::int32_t>& sections();
    static std::string retrieveInstTypeName(std::int32_t type);
    std::int32_t instTypeToSection(std::int32_t type) const;
    std::vector<std::pair<std::int32_t, std::int32_t>> filterByInstType(std::int32_t type) const;
    void touchRow(const ui::IndexPath& path);
    std::vector<ui::ContextualAction> swipeActions(const ui::IndexPath& path);
    std::string detailText(const ui::IndexPath& path) const;
    bool isArmed(const ui::IndexPath& path) const;
    void exitMIDILearnMode(bool reload);
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    void scrollToCurrentInstType();

private:
    class Source;
    void setupSource_();
    OrvaneProRemote* engine_;
    std::vector<std::pair<std::int32_t, std::int32_t>> publicParams_;
    // 0 is a usable instrument type, so it is the -1 in second place that sets this starting value
    // apart from a real parameter. Whether learning is on is held separately in midiLearnMode_,
    // and the two have to be changed together.
    std::pair<std::int32_t, std::int32_t> midiLearnTarget_{0, -1};
    bool midiLearnMode_ = false;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<Source> source_;
    // Released first on destruction, as the last member, so that no notice reaches a table or
    // source that is already gone.
    std::unique_ptr<ui::NotificationObservers> remoteObservers_;
};

class OrvaneAUDebugInfoViewController : public ui::ViewController {
public:
    // The identity lines are taken by value, so the caller's list need not outlive the screen.
    // Left out, the list is empty.
    explicit OrvaneAUDebugInfoViewController(OrvaneProRemote* engine, std::vector<std::string> identity = {});
    ~OrvaneAUDebugInfoViewController() override;
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void updateInfolabels();
    const std::vector<std::shared_ptr<ui::Label>>& infoLabels() const { return infoLabels_; }
    const std::vector<std::shared_ptr<ui::Label>>& auInfoLabels() const { return auInfoLabels_; }

private:
    OrvaneProRemote* engine_;
    std::vector<std::string> identity_;
    std::vector<std::shared_ptr<ui::Label>> infoLabels_, auInfoLabels_;
    std::shared_ptr<ui::Timer> timer_;
};

// The main screen is both a view controller and the browser's delegate, so it can hand itself to
// the browser it opens and take it down again in dismissProgramBrowser.
class OrvaneAUMainViewController : public ui::ViewController,
                                   public OrvaneAUProgramBrowserViewControllerDelegate {
public:
    OrvaneAUMainViewController(OrvaneProRemote* engine, PanelFactory panels);
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void programDidChange();
    void refreshUI();
    void browseButtonPushed();
    void dismissProgramBrowser(OrvaneAUProgramBrowserViewController& browser) override;
    void settingsButtonPushed();
    void fxButtonPushed();
    void updateMasterEffectPanel();

    std::int32_t instrumentType() const { return instrumentType_; }
    OrvaneProRemote* engine() const { return engine_; }
    // The type is used as an index without a check, so only 0 to 5 are allowed. A type of -1 would
    // turn into a huge index, and kMasterEffectPanelType is out of range too. The pointer returned
    // is null for a slot that has not been filled.
    const std::shared_ptr<ui::ViewController>& panel(std::int32_t type) const {
        return panels_[static_cast<std::size_t>(type)];
    }
    const std::shared_ptr<OrvaneAUProgramSectionViewController>& programSection() const {
        return programSection_;
    }
    const std::shared_ptr<OrvaneAUProgramBrowserViewController>& programBrowser() const {
        return programBrowser_;
    }
    // Gives null once the popover is gone. Hold the returned pointer while using the popover,
    // since this screen does not keep it alive.
    std::shared_ptr<ui::ViewController> settings() const { return settingsViewController_.lock(); }
    const std::shared_ptr<ui::ViewController>& masterFx() const { return masterFx_; }
    const std::shared_ptr<ui::Button>& settingsButton() const { return settingsButton_; }
    const std::shared_ptr<ui::Button>& effectButton() const { return effectButton_; }
    // The header's status line: what the plug-in's last state restore could not read (hidden when empty).
    const std::shared_ptr<ui::Label>& statusLine() const { return statusLine_; }

private:
    void attach_(const std::shared_ptr<ui::ViewController>& child);
    void detach_(const std::shared_ptr<ui::ViewController>& child);
    void layout_();
    void refreshStatusLine_();
    OrvaneProRemote* engine_;
    PanelFactory factory_;
    std::shared_ptr<ui::ViewController> header_, floor_, masterFx_;
    std::shared_ptr<ui::Button> settingsButton_, effectButton_;
    std::shared_ptr<ui::Label> statusLine_;
    std::shared_ptr<OrvaneAUProgramSectionViewController> programSection_;
    std::shared_ptr<OrvaneAUProgramBrowserViewController> programBrowser_;
    // Weak on purpose: the popover lives as long as whoever presents it holds it, and this screen
    // can tell that it has closed because the pointer expires.
    std::weak_ptr<ui::ViewController> settingsViewController_;
    // Indexed by instrument type. The braces make every slot start out null.
    std::array<std::shared_ptr<ui::ViewController>, 6> panels_{};
    // Starts on a valid index, so panel(instrumentType()) stays within the array before any
    // program has been reported.
    std::int32_t instrumentType_ = 0;
    bool masterFxPanelPresented_ = false;
    // As the last member it is destroyed before the panels and views, so a late notice cannot
    // reach them.
    std::unique_ptr<ui::NotificationObservers> remoteObservers_;
};

// The window's root: a header and content gradient behind the main screen, scaled from the 1024 x 335
// design; with `debugOverlay`, the debug information screen on top.
class OrvaneAudioUnitViewController : public ui::ViewController {
public:
    // One remote and one factory are taken here for the whole window, and both are kept in members
    // until loadView needs them. The remote is not owned.
    OrvaneAudioUnitViewController(OrvaneProRemote* engine, PanelFactory panels, bool debugOverlay,
                                  std::vector<std::string> identity = {});
    void loadView() override;
    const std::shared_ptr<OrvaneAUMainViewController>& mainVc() const { return mainVc_; }
    const std::shared_ptr<OrvaneAUDebugInfoViewController>& debugVc() const { return debugVc_; }

private:
    void layout_();
    OrvaneProRemote* engine_;
    PanelFactory factory_;
    bool debugOverlay_;
    std::vector<std::string> identity_;
    std::shared_ptr<ui::GradientLayer> headerBackgroundLayer_, contentBackgroundLayer_;
    std::shared_ptr<OrvaneAUMainViewController> mainVc_;
    // Null until it is made, so code that wants the overlay has to test debugVc() first.
    std::shared_ptr<OrvaneAUDebugInfoViewController> debugVc_;
};

// Sizes asked for at window start.
inline constexpr int kPreferredWidth = 1024;
// Both preferred sizes equal kDesignWidth and kDesignHeight, so a window that is granted them
// shows the design at its own size. Change them together with the design.
inline constexpr int kPreferredHeight = 335;

} // namespace orvane::lv2ui
