// The base of the voicing editor's content grid: a scrolling grid of editor cells over the current
// instrument. It keeps the list of parameters to show, the macro values of the last program change and
// the two effect-type lists, answers its cells, opens the category and variation pickers as popovers
// and keeps the scroll position for the editor screen. It shows nothing by itself: each instrument
// family's subclass decides sections, items and the set-up of each cell.
//
// The plug-in component, track UI layer and program layer belong to the editor's owner. Main thread only.
#pragma once

#include "app/content/MakeNameViewController.h"
#include "app/hosting/PluginComponent.h"
#include "app/voicing/BramelVECell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk::voicing {

// One row of a picker (and of the effect-type lists): its text and its value.
struct OVEItem {
    std::string title;
    std::int64_t value = 0;
    friend bool operator==(const OVEItem&, const OVEItem&) = default;
};

// One section of a picker: heading, rows, and the number reported back with a choice (0 when absent).
struct OVESection {
    std::string title;
    std::vector<OVEItem> data;
    std::optional<std::int64_t> section;
};

class OVETableViewController;

class OVETableViewControllerDelegate {
public:
    virtual ~OVETableViewControllerDelegate() = default;
    virtual void oveTableViewControllerValueSelected(OVETableViewController&) = 0;
    virtual void oveTableViewControllerWasDismissed(OVETableViewController&) {}
};

// The small picker table of the editor.
class OVETableViewController : public orvane::platform::ui::ViewController,
                               public orvane::platform::ui::TableViewDataSource,
                               public orvane::platform::ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "IZTTableViewControllerCell";

    OVETableViewController(std::vector<OVESection> datasource, std::int64_t tag);

    const std::vector<OVESection>& datasource() const { return m_datasource; }
    std::int64_t tag() const { return m_tag; }
    std::int64_t section() const { return m_section; }
    void setSection(std::int64_t s) { m_section = s; }
    std::int64_t value() const { return m_value; }
    void setValue(std::int64_t v) { m_value = v; }
    bool hasHeaderView() const { return m_hasHeaderView; }
    void setHasHeaderView(bool h) { m_hasHeaderView = h; }
    void setDelegate(std::weak_ptr<OVETableViewControllerDelegate> d) { m_delegate = std::move(d); }
    orvane::platform::ui::TableView& tableView();

    // The row shown preselected: the first row of `section` whose value is `value`.
    std::optional<orvane::platform::ui::IndexPath> preselectedRow() const;
    // Takes the row's value and its section's number and tells the delegate.
    void choose(const orvane::platform::ui::IndexPath& path);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    long numberOfSections(orvane::platform::ui::TableView&) override;
    long numberOfRows(orvane::platform::ui::TableView&, long section) override;
    std::shared_ptr<orvane::platform::ui::TableViewCell>
    cellForRow(orvane::platform::ui::TableView&, const orvane::platform::ui::IndexPath&) override;
    std::string titleForHeader(orvane::platform::ui::TableView&, long section) override;
    void didSelectRow(orvane::platform::ui::TableView&,
                      const orvane::platform::ui::IndexPath& path) override {
        choose(path);
    }

private:
    std::vector<OVESection> m_datasource;
    std::int64_t m_tag;
    std::int64_t m_section = 0;
    std::int64_t m_value = 0;
    bool m_hasHeaderView = true;
    std::weak_ptr<OVETableViewControllerDelegate> m_delegate;
    std::shared_ptr<orvane::platform::ui::TableView> m_table;
};

class BramelVoicingEditorContentViewController : public orvane::platform::ui::ViewController,
                                                 public orvane::platform::ui::CollectionViewDataSource,
                                                 public orvane::platform::ui::CollectionViewDelegate,
                                                 public BramelVECellDelegate,
                                                 public OVETableViewControllerDelegate,
                                                 public vesk::morv::MakeNameViewControllerDelegate {
public:
    enum EditorCellType : std::int32_t {
        kCompanySelector = 0,
        kCategorySelector = 1,
        kVariationSelector = 2,
        kUserInterface = 3,
        kParameterEditor = 4,
        kParameterAssigner = 5,
        kInfoViewer = 6,
    };

    explicit BramelVoicingEditorContentViewController(orvane::platform::ui::FlowLayout layout = {});
    // The editor screen's layout of the instrument grids: 120 x 120 items by default, sized per item,
    // 1-point spacing and 44-point section headers.
    static orvane::platform::ui::FlowLayout editorLayout();
    ~BramelVoicingEditorContentViewController() override;

    static std::string editorCellNameForType(std::int32_t type);
    // A new cell of the class registered for the type (the sample-region cell of type 6 is another
    // editor's; this grid makes a parameter cell in its place).
    static std::shared_ptr<BramelVECell> makeEditorCell(std::int32_t type);
    // A cell of `type` from the grid's pool, or a new one.
    std::shared_ptr<BramelVECell> dequeueEditorCell(std::int32_t type);

    vesk::morv::AppPluginComponent* plugin() const { return m_plugin; }
    void setPlugin(vesk::morv::AppPluginComponent* component);
    vesk::dspif::TrackUILayer* uilayer() const { return m_uilayer; }
    void setUilayer(vesk::dspif::TrackUILayer* layer);
    vesk::uilayer::BramelProgramLayer* programLayer() const { return m_programLayer; }
    void setProgramLayer(vesk::uilayer::BramelProgramLayer* layer) { m_programLayer = layer; }
    std::int32_t editorMode() const { return m_editorMode; }
    void setEditorMode(std::int32_t mode);
    const std::vector<OVEItem>& fx2List() const { return m_fx2List; }
    const std::vector<OVEItem>& fx3List() const { return m_fx3List; }
    orvane::platform::ui::Label& guideView() { return *m_guideView; }
    // Why a read-only parameter cell cannot be edited, prefixed to `help` (empty when it can be edited).
    static std::string cellProblemText(BramelVECell& cell, const std::string& help = {});
    // Shows `text` in the guide beside `cell` (width `w`); hides the guide for an empty text.
    void showGuideBeside(BramelVECell& cell, const std::string& text, double w = 230);
    const std::vector<std::int32_t>& validParameterList() const { return m_validParameterList; }
    std::vector<std::int32_t>& validParameterList() { return m_validParameterList; }
    const std::vector<std::uint32_t>& parameterBlackList() const { return m_parameterBlackList; }
    const std::vector<float>& defaultValues() const { return m_defaultValues; }
    orvane::platform::ui::CollectionView& collectionView();

    void updateUI();
    orvane::platform::ui::Point getEditPath();
    void setEditPath(orvane::platform::ui::Point p);
    void applyEditPath();
    virtual void scrollTo(std::int32_t) {}
    virtual void processParameterValidation() {}
    virtual void processInitialMacroSetup() {}
    virtual void reorderParams() {}
    std::int32_t numberOfUIKnobs() const;
    std::int32_t uiKnobIndexForItem(const orvane::platform::ui::IndexPath& path) const;
    virtual bool shouldParameterDisplay(std::int32_t) { return true; }
    virtual std::int32_t numAssigns() { return 0; }
    virtual std::int32_t editorCellType(std::int32_t /*mode*/, long /*section*/) { return kParameterEditor; }
    virtual orvane::platform::ui::Size sizeForItemAtIndexPath(const orvane::platform::ui::IndexPath&) {
        return {100, 100};
    }
    // The size of an item in the current mode.
    orvane::platform::ui::Size itemSize(const orvane::platform::ui::IndexPath& path);
    // The title of a section's header.
    virtual std::string headerTitle(long section);

    // Cell delegate.
    void veCellValueChanged(BramelVECell& cell) override;
    void veCellSelected(BramelVECell& cell) override;
    void veCellValuePlacedFromTextEdit(BramelVECell& cell, const std::string& text) override;

    // Hooks for the subclasses.
    virtual void knobCellSelected(BramelVECell&) {}
    virtual void parameterCellSelected(BramelVECell&) {}
    virtual void parameterCellValueChanged(BramelVECell&) {}
    virtual void knobCellValueSelected(BramelVECell&, std::int64_t) {}
    virtual void parameterCellValueSelected(BramelVECell&, std::int64_t /*value*/, std::int64_t /*section*/) {
    }
    virtual void parameterChangedViaTextEdit(BramelVECell&, const std::string&) {}
    virtual void pluginParameterUpdated() {}
    virtual void parameterUpdated() {}

    void categoryCellSelected(BramelVECell& cell);
    void variationCellSelected(BramelVECell& cell);
    void categoryCellValueSelected(BramelVECell& cell, std::int64_t c);
    void variationCellValueSelected(BramelVECell& cell, std::int64_t i);
    void uiknobChangedViaTextEdit(BramelVECell& cell, const std::string& text);
    // The picker shown now (null when none).
    OVETableViewController* presentedPicker() const;

    // Picker delegate.
    void oveTableViewControllerValueSelected(OVETableViewController& picker) override;

    // Knob rename: the name dialog's Save (subclasses store the name) and Cancel (closes the dialog).
    void makeNameViewNamedAs(vesk::morv::MakeNameViewController&, const std::string&) override {}
    void makeNameViewCancelButtonPushed(vesk::morv::MakeNameViewController& dialog) override;
    // The name dialog shown now (null when none) and the last alert presented.
    vesk::morv::MakeNameViewController* presentedNameDialog() const;
    orvane::platform::ui::AlertController* lastAlert() const { return m_alert.get(); }
    // The cell shown for an item (null when it is out of sight).
    std::shared_ptr<BramelVECell> visibleCell(const orvane::platform::ui::IndexPath& path);

    // Collection view.
    long numberOfSections(orvane::platform::ui::CollectionView&) override { return 0; }
    long numberOfItems(orvane::platform::ui::CollectionView&, long) override { return 0; }
    std::shared_ptr<orvane::platform::ui::CollectionViewCell>
    cellForItem(orvane::platform::ui::CollectionView&, const orvane::platform::ui::IndexPath&) override;
    std::shared_ptr<orvane::platform::ui::View> headerForSection(orvane::platform::ui::CollectionView&,
                                                                 long section) override;
    std::optional<orvane::platform::ui::Size>
    sizeForItem(orvane::platform::ui::CollectionView&, const orvane::platform::ui::IndexPath& path) override {
        return itemSize(path);
    }

    // Takes the macro values of a program change of the instance.
    void macroProgramChanged();

    void loadView() override;
    void viewWillAppear(bool animated) override;

protected:
    // Presents `picker` as a popover from `cell`, the grid its delegate, 170 x 300 points unless given,
    // with or without section headers.
    void presentPicker(std::shared_ptr<OVETableViewController> picker, BramelVECell& cell,
                       orvane::platform::ui::Size size = {170, 300}, bool headers = false);
    // Opens the name dialog (200 x 80 points) from `cell` with `name` in its field; its tag is `tag`.
    void presentNameDialog(BramelVECell& cell, std::int64_t tag, const std::string& name);
    void dismissNameDialog();
    // An alert with one "OK"; `ok` runs when it is tapped.
    void presentAlert(const std::string& title, const std::string& message, std::function<void()> ok = {});
    // Runs `task` on the main queue after `seconds` while the grid lives.
    void later(double seconds, std::function<void()> task);
    // Reloads the whole grid now.
    void reloadGrid() { reloadAll_(); }
    // Moves each first parameter of `moves` out of the display list to just before the second (a move
    // whose parameters are not both listed is skipped).
    void applyMoves(const std::vector<std::pair<std::int32_t, std::int32_t>>& moves);
    // The menu of a knob item: what the knob drives (the assignment slots of `slotCount` starting at
    // `firstSlot`, read from the generator's stored values) and "Rename knob".
    orvane::platform::ui::MenuElement
    knobMenu(const orvane::platform::ui::IndexPath& path, std::int32_t firstSlot, std::int32_t slotCount,
             std::function<void(const orvane::platform::ui::IndexPath&)> rename);
    // Writes a knob name typed into the dialog (cut to `characters`) under `key` into the knob-name file
    // `fileName` of Documents, then closes the dialog and refreshes the knob item of `knobSection`; a
    // refused name or a file that is not UTF-8 is reported by an alert instead.
    void storeKnobName(vesk::morv::MakeNameViewController& dialog, const std::string& typed,
                       std::size_t characters, const std::string& fileName, const std::string& key,
                       long knobSection);
    // Sets a parameter back to the default of its description.
    void resetParameter(std::int32_t p);
    std::weak_ptr<BramelVoicingEditorContentViewController> weakSelf();

private:
    void rebuildParameterLists_();
    void reloadAll_();

    orvane::platform::ui::FlowLayout m_layout;
    vesk::morv::AppPluginComponent* m_plugin = nullptr;
    vesk::dspif::TrackUILayer* m_uilayer = nullptr;
    vesk::uilayer::BramelProgramLayer* m_programLayer = nullptr;
    std::int32_t m_editorMode = 1;
    std::vector<OVEItem> m_fx2List;
    std::vector<OVEItem> m_fx3List;
    std::shared_ptr<orvane::platform::ui::Label> m_guideView;
    std::shared_ptr<orvane::platform::ui::CollectionView> m_collection;
    orvane::platform::ui::Point m_cachePath;
    std::vector<std::int32_t> m_validParameterList;
    std::vector<std::uint32_t> m_parameterBlackList;
    std::vector<float> m_defaultValues;
    orvane::platform::ui::NotificationObservers m_observers;
    std::shared_ptr<orvane::platform::ui::ViewController> m_picker;
    std::shared_ptr<vesk::morv::MakeNameViewController> m_nameDialog;
    std::shared_ptr<orvane::platform::ui::AlertController> m_alert;
};

} // namespace vesk::voicing
