// The plug-in page of the developer plug-in screen: one slider row per sound-generator parameter
// (enabled only with the lock switch off), and the file menu: save and load program archives
// ("<name>.<plug-in>"), export and import the factory bank as macro program archives
// ("<name>_<plug-in>.prog"). Every file operation shows its real result. Main thread only.
#pragma once

#include "app/content/MakeNameViewController.h"
#include "app/content/PXMockPindleContentLoaderViewController.h"
#include "app/developer/DeveloperHostContext.h"
#include "app/hosting/PluginFileOperations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class Switch;
class TableView;
class TextField;
} // namespace orvane::platform::ui

namespace vesk::morv {

class PXMockPluginViewController : public orvane::platform::ui::ViewController,
                                   public MakeNameViewControllerDelegate,
                                   public PXMockPindleContentLoaderDelegate {
public:
    static constexpr const char* kLockText = "Instrument Macro       Lock:";
    static constexpr const char* kCellIdentifier = "Cell2";
    static constexpr const char* kWriteTitle = "Write to file";
    static constexpr const char* kSuccess = "Success";
    static constexpr const char* kError = "Error";
    static constexpr const char* kMacroProgramExtension = "prog";
    enum Tag : std::int64_t { kTagProgram = 0, kTagMacroProgram = 1 };

    PXMockPluginViewController(AppPluginComponent* plugin, DeveloperHostContext context);
    ~PXMockPluginViewController() override;

    AppPluginComponent* plugin() const { return plugin_; }
    bool isMacroEditable() const { return isMacroEditable_; }
    orvane::platform::ui::Switch& lockSwitch() const { return *lockSwitch_; }
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    const std::shared_ptr<orvane::platform::ui::Button>& fileButton() const { return fileButton_; }

    // The switch changed: rows are editable when it is off.
    void lockSwitchPressed();
    void parametersUpdated();

    // The file menu: an action sheet titled with the current program file name.
    std::shared_ptr<orvane::platform::ui::AlertController> makeFileMenu();
    void fileButtonPressed();
    void openSaveAsView();
    void openExportView();
    void openImportView();
    void openImportProgramView();
    void openMigrateView() {}

    // Save (tag 0) and Export Programs (tag 1) of a typed name; the alert shows the real result.
    void actionSave(const std::string& name);
    void actionExport(const std::string& name);
    // Load (tag 0) and Import Programs (tag 1) of a chosen file; "Error" when they fail.
    void importMacroData(const std::string& path);
    void importMacroProgram(const std::string& path);
    bool loadPluginData(const std::string& path);
    bool loadMacroProgram(const std::string& path);

    // "Initialize" / "TBD": OK puts every sound-generator parameter back to its initial value.
    void initButtonPressed();
    // The program write popover of the instance, anchored at the file button (a second press closes it).
    void writeButtonPressed();
    // The edited name becomes the macro controller's current program name.
    void textFieldDidEndEditing(orvane::platform::ui::TextField& field);
    // One macro control per sound-generator parameter (a linear 0..1 curve, named and stepped from the
    // parameter's description), then the instance's program bundle written to
    // <temporary directory>/<plug-in name>. False when the bundle could not be written.
    bool buildMacroTemplate();

    // The last result alert shown (tests read it).
    const std::shared_ptr<orvane::platform::ui::AlertController>& lastAlert() const { return lastAlert_; }

    // MakeNameViewControllerDelegate
    void makeNameViewNamedAs(MakeNameViewController& dialog, const std::string& name) override;
    void makeNameViewCancelButtonPushed(MakeNameViewController& dialog) override;
    // PXMockPindleContentLoaderDelegate
    void loadViewFileSelected(PXMockPindleContentLoaderViewController& dialog,
                              const std::string& path) override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class Rows;
    void openNameDialog_(std::int64_t tag);
    void openChooser_(std::int64_t tag, const std::string& extension);
    void closeDialog_(orvane::platform::ui::ViewController& dialog);
    void showResult_(const std::string& title, const std::string& message);

    AppPluginComponent* plugin_;
    DeveloperHostContext context_;
    bool isMacroEditable_ = false;
    std::shared_ptr<orvane::platform::ui::Switch> lockSwitch_;
    std::shared_ptr<orvane::platform::ui::TextField> lockField_;
    std::shared_ptr<orvane::platform::ui::Button> fileButton_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<orvane::platform::ui::AlertController> lastAlert_;
    std::weak_ptr<orvane::platform::ui::ViewController> programWrite_;
    std::unique_ptr<orvane::platform::ui::NotificationObservers> observers_;
};

} // namespace vesk::morv
