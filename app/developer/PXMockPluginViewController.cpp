/*
 * Shows one slider row per parameter of an instance and offers a file menu that saves, loads,
 * exports and imports its programs. Menu entries open a name dialog or a file chooser marked with
 * a tag; the dialog answers through the delegate methods, where the tag picks the program or the
 * macro program path. The file work itself goes to the context's file operations, and outcomes
 * come back as alerts. Changes that replace macro records or reset the generator run inside
 * runStructuralEdit, so the instance does not render meanwhile. Dialogs and callbacks hold the
 * page weakly and do nothing once it is gone.
 */
#include "app/developer/PXMockPluginViewController.h"

#include "app/content/FileInDocuments.h"
#include "app/developer/DeveloperScreenKit.h"
#include "app/developer/PXMockProgramWriteViewController.h"
#include "app/developer/macro/DeveloperProgramName.h"
#include "app/engine/BramelEventNotifier.h"
#include "app/hosting/MacroProgramWriter.h"
#include "app/hosting/ProgramBundle.h"
#include "app/widgets/UISliderWithTextValue.h"
#include "core/macro/MacroFormat.h"
#include "core/macro/MacroSetLinear.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;

namespace {

// The page's layout (points).
constexpr double kTitleWidth = 400.0;
constexpr double kTitleHeight = 34.0;
constexpr double kLockFieldWidth = 320.0;
// The switch stands 8 points right of the 320 point text and, being 51 wide, ends at 379, inside
// the 400 point title view.
constexpr double kLockSwitchX = 328.0;
constexpr double kRowHeight = 44.0;
// The insets count on both sides: a 44 point row leaves the slider 34 points of height and the
// table's width less 24.
constexpr double kRowInsetX = 12.0;
constexpr double kRowInsetY = 5.0;
constexpr double kRowLabelFont = 11.0;
constexpr const char* kFileButtonTitle = "File";
// The file menu's title while the instance has no program file yet (it has not been saved or loaded).
constexpr const char* kNoProgramFileTitle = "Untitled";
// The parameter rows stand on the macro page's light grey, where their dark texts read.
constexpr double kRowsGrey = 0.7;
constexpr Size kNameDialogSize{400, 120};
constexpr Size kChooserSize{540, 600};

} // namespace

// Feeds the table straight from the page's instance and lock state and keeps no copy, so a reload
// is enough to show any change.
class PXMockPluginViewController::Rows : public TableViewDataSource, public TableViewDelegate {
public:
    explicit Rows(PXMockPluginViewController& owner) : owner_(owner) {}
    // Without an instance the table is empty, so cellForRow is never asked for a parameter that
    // does not exist.
    long numberOfRows(TableView&, long) override {
        return owner_.plugin_ != nullptr ? owner_.plugin_->plugin->generator->numParameters() : 0;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell(kCellIdentifier);
        std::shared_ptr<UISliderWithTextValue> row;
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
            cell->setSelectionStyle(TableViewCellSelectionStyle::None);
            // The slider is built once per cell and must stay the first subview of the content
            // view, because a reused cell finds it there.
            row = std::make_shared<UISliderWithTextValue>();
            row->label().setFont(Font::system(kRowLabelFont));
            row->textField().setFont(Font::system(kRowLabelFont));
            row->setTag(1);
            cell->contentView().addSubview(row);
        } else {
            row = std::dynamic_pointer_cast<UISliderWithTextValue>(cell->contentView().subviews().front());
        }
        cell->setBackgroundColor(Color::white(kRowsGrey));
        // The width comes from the table and the height from the constant, not from the cell,
        // which may not have been laid out yet.
        const Rect b = {0, 0, table.bounds().width(), kRowHeight};
        row->setFrame({kRowInsetX, kRowInsetY, b.width() - 2 * kRowInsetX, b.height() - 2 * kRowInsetY});
        // A reused cell still carries its former row's parameter, so instance and parameter id are
        // set each time before updateValue reads them. The row number is the parameter id.
        row->setPlugin(owner_.plugin_);
        row->setParamId(static_cast<int>(path.row));
        // The lock reaches the sliders only here, which is why a change of the lock has to reload
        // the table.
        row->setEnabled(owner_.isMacroEditable_);
        row->updateValue();
        return cell;
    }

private:
    PXMockPluginViewController& owner_;
};

PXMockPluginViewController::PXMockPluginViewController(AppPluginComponent* plugin,
                                                       DeveloperHostContext context)
    : plugin_(plugin), context_(std::move(context)) {}

PXMockPluginViewController::~PXMockPluginViewController() = default;

void PXMockPluginViewController::loadView() {
    auto root = std::make_shared<View>();
    rows_ = std::make_shared<Rows>(*this);
    table_ = developer::makeListTable(*root, rows_, rows_);
    table_->setRowHeight(kRowHeight);
    table_->setBackgroundColor(Color::white(kRowsGrey));
    setView(root);
    // The page owns the button through its navigation item, so the action keeps only a weak
    // pointer; a strong one would keep the page alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    fileButton_ = developer::makeBarButton(kFileButtonTitle, [weak] {
        if (auto self = std::static_pointer_cast<PXMockPluginViewController>(weak.lock()))
            self->fileButtonPressed();
    });
    navigationItem().rightItem = fileButton_;

    auto titleView = std::make_shared<View>(Rect(0, 0, kTitleWidth, kTitleHeight));
    lockField_ = std::make_shared<TextField>(Rect(0, 0, kLockFieldWidth, kTitleHeight));
    lockField_->setText(kLockText);
    lockField_->setTextAlignment(TextAlignment::Right);
    lockField_->setTextColor(look::text());
    lockField_->setBorderStyle(TextBorderStyle::None);
    // The text field serves as a plain label beside the switch and takes no input.
    lockField_->setEnabled(false);
    titleView->addSubview(lockField_);
    lockSwitch_ = std::make_shared<Switch>();
    // Centres the 31 point switch in the 34 point title, which puts its top at 1.5.
    lockSwitch_->setFrame({kLockSwitchX, (kTitleHeight - 31) / 2, 51, 31});
    lockSwitch_->setOn(true);
    lockSwitch_->addTarget(
        this, [this](Control&, std::uint32_t) { lockSwitchPressed(); }, ControlEvent::ValueChanged);
    titleView->addSubview(lockSwitch_);
    navigationItem().titleView = titleView;
    table_->reloadData();
}

void PXMockPluginViewController::viewWillAppear(bool) {
    // Parameter changes are followed only from here until viewDidDisappear. A later appearance
    // loads a new set in place of the old.
    observers_ = std::make_unique<NotificationObservers>(context_.notificationCenter());
    observers_->add(vesk::bramel::BramelEventPluginParameterUpdated,
                    [this](const orvane::platform::foundation::Notification&) { parametersUpdated(); });
}

void PXMockPluginViewController::viewDidDisappear(bool) {
    observers_.reset();
}

// The switch means locked when on, so the flag is its opposite, and the reload enables or disables
// the visible sliders.
void PXMockPluginViewController::lockSwitchPressed() {
    isMacroEditable_ = !lockSwitch_->isOn();
    table_->reloadData();
}

// The notification's content is not looked at: whichever parameter changed, the visible rows all
// read their values again.
void PXMockPluginViewController::parametersUpdated() {
    if (table_)
        table_->reloadData();
}

// Needs an instance, as it reads plugin_ without a check. The menu is built afresh at each press,
// so its title and entries follow the current program file.
std::shared_ptr<AlertController> PXMockPluginViewController::makeFileMenu() {
    // Titled with the program file the menu saves to, or says there is none yet.
    const std::string title =
        plugin_->programFileName.empty() ? kNoProgramFileTitle : plugin_->programFileName;
    auto menu = std::make_shared<AlertController>(title, "", AlertStyle::ActionSheet);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto action = [weak](void (PXMockPluginViewController::*member)()) {
        return [weak, member] {
            if (auto self = std::static_pointer_cast<PXMockPluginViewController>(weak.lock()))
                ((*self).*member)();
        };
    };
    // Save needs a file to write to, so it is offered only once there is a name. The name is
    // copied, so the entry saves to the file that the menu's title shows.
    if (!plugin_->programFileName.empty()) {
        const std::string name = plugin_->programFileName;
        menu->addAction({"Save", AlertActionStyle::Default, [weak, name] {
                             if (auto self =
                                     std::static_pointer_cast<PXMockPluginViewController>(weak.lock()))
                                 self->actionSave(name);
                         }});
    }
    menu->addAction(
        {"Save As", AlertActionStyle::Default, action(&PXMockPluginViewController::openSaveAsView)});
    menu->addAction({"Load", AlertActionStyle::Default, action(&PXMockPluginViewController::openImportView)});
    menu->addAction(
        {"Export Programs", AlertActionStyle::Default, action(&PXMockPluginViewController::openExportView)});
    menu->addAction({"Import Programs", AlertActionStyle::Default,
                     action(&PXMockPluginViewController::openImportProgramView)});
    menu->addAction({"Migrate Ellmoor Macro", AlertActionStyle::Default,
                     action(&PXMockPluginViewController::openMigrateView)});
    return menu;
}

// The action sheet is shown as a popover, which needs an anchor; the File button's own bounds make
// the arrow point at it.
void PXMockPluginViewController::fileButtonPressed() {
    auto menu = makeFileMenu();
    menu->setModalPresentationStyle(PresentationStyle::Popover);
    PopoverPresentation& popover = menu->popoverPresentation();
    popover.sourceView = fileButton_;
    popover.sourceRect = fileButton_ ? fileButton_->bounds() : Rect{};
    popover.permittedArrowDirections = ArrowDirection::Any;
    developer::presentAbove(*this, menu);
}

// The tag travels with the dialog and comes back in makeNameViewNamedAs, which is how one dialog
// serves both saving and exporting.
void PXMockPluginViewController::openNameDialog_(std::int64_t tag) {
    auto dialog = std::make_shared<MakeNameViewController>();
    // The delegate interface is not a base of ViewController, so a dynamic cast is needed to reach
    // it. The result is held weakly, so an open dialog does not keep the page alive.
    dialog->setDelegate(std::weak_ptr<MakeNameViewControllerDelegate>(
        std::dynamic_pointer_cast<MakeNameViewControllerDelegate>(shared_from_this())));
    dialog->setTag(tag);
    auto nav = std::make_shared<NavigationController>(dialog);
    nav->setModalPresentationStyle(PresentationStyle::FormSheet);
    nav->setPreferredContentSize(kNameDialogSize);
    developer::presentAbove(*this, nav);
}

void PXMockPluginViewController::openChooser_(std::int64_t tag, const std::string& extension) {
    auto chooser = std::make_shared<PXMockPindleContentLoaderViewController>();
    chooser->setDelegate(std::weak_ptr<PXMockPindleContentLoaderDelegate>(
        std::dynamic_pointer_cast<PXMockPindleContentLoaderDelegate>(shared_from_this())));
    chooser->setPlugin(plugin_);
    chooser->setTag(tag);
    // The extension is the chooser's filter: only files of that kind are asked for, and they are
    // fetched before the chooser gets its source.
    auto files = std::make_shared<FileInDocumentsManagedContext>(std::vector<std::string>{extension});
    files->fetch("", 0);
    chooser->setDatasource(files);
    auto nav = std::make_shared<NavigationController>(chooser);
    nav->setModalPresentationStyle(PresentationStyle::FormSheet);
    nav->setPreferredContentSize(kChooserSize);
    developer::presentAbove(*this, nav);
}

void PXMockPluginViewController::openSaveAsView() {
    openNameDialog_(kTagProgram);
}
void PXMockPluginViewController::openExportView() {
    openNameDialog_(kTagMacroProgram);
}
void PXMockPluginViewController::openImportView() {
    // A program file carries the plug-in's name as its extension, so the chooser offers programs
    // of this plug-in only; macro programs share one fixed extension instead.
    openChooser_(kTagProgram, plugin_->plugin->name);
}
void PXMockPluginViewController::openImportProgramView() {
    openChooser_(kTagMacroProgram, kMacroProgramExtension);
}

// The dialog sits in a navigation controller, and that outer controller is the one presented. The
// walk up the parents finds it; if nobody presents it, nothing happens.
void PXMockPluginViewController::closeDialog_(ViewController& dialog) {
    ViewController* top = &dialog;
    while (top->parent() != nullptr)
        top = top->parent();
    if (top->presentingViewController() != nullptr) {
        // The dialog is still answering its button: it goes at the next turn of the main loop.
        std::shared_ptr<ViewController> keep = top->shared_from_this();
        top->dismiss(false);
        // The empty block exists for its capture: it holds the controllers until the main loop
        // runs it. Without it the dismissal could free the dialog while its own button handler is
        // still running.
        MainQueue::async([keep] {});
    }
}

// The alert is kept in lastAlert_ even when the page is in no window and nothing can be presented,
// so the result can still be read from there.
void PXMockPluginViewController::showResult_(const std::string& title, const std::string& message) {
    lastAlert_ = std::make_shared<AlertController>(title, message);
    lastAlert_->addAction({"OK", AlertActionStyle::Default, {}});
    if (window() != nullptr)
        developer::presentAbove(*this, lastAlert_);
}

// Without file operations the request ends silently. The result may arrive after the page has
// gone, and is then dropped.
void PXMockPluginViewController::actionSave(const std::string& name) {
    if (context_.files == nullptr)
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    context_.files->backupVoicingDirectory(*plugin_, name, false, [weak](const FileOperationResult& result) {
        if (auto self = std::static_pointer_cast<PXMockPluginViewController>(weak.lock())) {
            self->showResult_(kWriteTitle, result.ok ? kSuccess : result.error);
        }
    });
}

// Follows the same course as actionSave but writes an archive of the macro program; the alert has
// the same title, so only its message tells success from failure.
void PXMockPluginViewController::actionExport(const std::string& name) {
    if (context_.files == nullptr)
        return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    context_.files->exportMacroProgramArchive(*plugin_, name, [weak](const FileOperationResult& result) {
        if (auto self = std::static_pointer_cast<PXMockPluginViewController>(weak.lock())) {
            self->showResult_(kWriteTitle, result.ok ? kSuccess : result.error);
        }
    });
}

// Missing file operations count as a failed load, so the caller reports both in the same way.
bool PXMockPluginViewController::loadPluginData(const std::string& path) {
    return context_.files != nullptr && context_.files->importProgramArchive(*plugin_, path);
}

// The import replaces macro records, so it runs while the instance does not render. The edit
// writes `loaded` by reference, so the pause must run it before returning, never later.
bool PXMockPluginViewController::loadMacroProgram(const std::string& path) {
    bool loaded = false;
    if (context_.files != nullptr) {
        developer::runStructuralEdit(context_.pause(plugin_), [&] {
            loaded = context_.files->importMacroProgramArchive(*plugin_, path);
        });
    }
    return loaded;
}

// Success shows no alert; the reloaded rows are the sign of it. Only a failure is reported.
void PXMockPluginViewController::importMacroData(const std::string& path) {
    if (!loadPluginData(path)) {
        showResult_(kError, "");
    } else if (table_) {
        table_->reloadData();
    }
}

void PXMockPluginViewController::importMacroProgram(const std::string& path) {
    if (!loadMacroProgram(path))
        showResult_(kError, "");
}

void PXMockPluginViewController::makeNameViewNamedAs(MakeNameViewController& dialog,
                                                     const std::string& name) {
    // The tag is read before the dialog is closed, and the closing comes before the action, so
    // that a result alert is not presented over a dialog on its way out. Any tag but kTagProgram
    // means export.
    const std::int64_t tag = dialog.tag();
    closeDialog_(dialog);
    if (tag == kTagProgram) {
        actionSave(name);
    } else {
        actionExport(name);
    }
}

void PXMockPluginViewController::makeNameViewCancelButtonPushed(MakeNameViewController& dialog) {
    closeDialog_(dialog);
}

void PXMockPluginViewController::loadViewFileSelected(PXMockPindleContentLoaderViewController& dialog,
                                                      const std::string& path) {
    // Same order as for the name dialog: tag, close, then load, because a failed load presents an
    // alert of its own.
    const std::int64_t tag = dialog.tag();
    closeDialog_(dialog);
    if (tag == kTagProgram) {
        importMacroData(path);
    } else {
        importMacroProgram(path);
    }
}

// Nothing is reset until OK is pressed; Cancel has no action.
void PXMockPluginViewController::initButtonPressed() {
    auto alert = std::make_shared<AlertController>("Initialize", "TBD");
    std::weak_ptr<ViewController> weak = weak_from_this();
    alert->addAction({"OK", AlertActionStyle::Default, [weak] {
                          auto self = std::static_pointer_cast<PXMockPluginViewController>(weak.lock());
                          // The alert can outlive the page, so both page and instance are checked
                          // when OK is pressed, not when the alert is made.
                          if (!self || self->plugin_ == nullptr)
                              return;
                          // The reset touches the whole generator, so it runs while the instance
                          // does not render; the rows are read again afterwards, once the defaults
                          // are in.
                          developer::runStructuralEdit(self->context_.pause(self->plugin_), [&] {
                              self->plugin_->plugin->generator->resetToDefaults();
                          });
                          if (self->table_)
                              self->table_->reloadData();
                      }});
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    lastAlert_ = alert;
    if (window() != nullptr)
        developer::presentAbove(*this, alert);
}

// Opens the program write list anchored to the File button; a press while it still shows closes
// it.
void PXMockPluginViewController::writeButtonPressed() {
    if (plugin_ == nullptr)
        return;
    AppPluginComponent* plugin = plugin_;
    developer::StructuralEdit pause = context_.pause(plugin_);
    developer::togglePopover(*this, programWrite_, fileButton_, [plugin, pause] {
        return std::make_shared<PXMockProgramWriteViewController>(plugin->plugin.get(), pause);
    });
}

void PXMockPluginViewController::textFieldDidEndEditing(TextField& field) {
    if (plugin_ != nullptr) {
        auto& controller = *plugin_->plugin->macroController;
        // The new name is made from the stored one together with the field's text, so the stored
        // form is not simply overwritten by what was typed.
        controller.setProgramName(renamedStoredProgramName(controller.getProgramName(), field.text()));
    }
}

// Replaces the instance's macros with one control per parameter, in parameter order, and writes
// the result as a program bundle. False means no instance, no folder or a failed write; in the
// last two cases the macros have already been replaced.
bool PXMockPluginViewController::buildMacroTemplate() {
    if (plugin_ == nullptr)
        return false;
    AppPluginControllable& instance = *plugin_->plugin;
    // Clearing and rebuilding share one pause, so the instance never renders with only some of the
    // controls in place.
    developer::runStructuralEdit(context_.pause(plugin_), [&] {
        auto& controller = *instance.macroController;
        controller.clearMacros();
        Generator<float>& generator = *instance.generator;
        for (std::int32_t p = 0; p < generator.numParameters(); ++p) {
            appendMacroSet(controller);
            // The set just appended is the last one, so its control is found from the count.
            auto& control = controller.getControl(controller.getNumControls() - 1);
            control.addCurve(std::make_unique<MacroSetLinear>(p, 0.0f, 1.0f));
            ParameterDescription description{};
            // The header is edited as a copy and takes effect only through setHeader at the end of
            // the pass.
            auto header = control.header();
            // Zeroing the whole name first leaves no remains after a shorter name, and leaves the
            // name blank when the parameter has no description.
            std::fill_n(header.begin(), macroformat::kControlNameBytes, std::uint8_t{0});
            if (generator.getParameterDescription(p, description)) {
                // The length is bounded twice: by the source array, should it lack a terminator,
                // and by the header's name field. A name that fills the field is stored without a
                // closing zero.
                const std::size_t length = std::min<std::size_t>(
                    strnlen(description.name, sizeof description.name), macroformat::kControlNameBytes);
                std::memcpy(header.data(), description.name, length);
                // Counts the positions from 0 to 1 with both ends: a step of 0.25 gives 4 + 1 = 5,
                // and 0.3 is rounded up to 4 + 1 = 5. A step of zero or less gives 0, which also
                // avoids the division.
                control.setStepCount(description.step > 0.0f
                                         ? static_cast<std::int32_t>(
                                               std::ceil(1.0 / static_cast<double>(description.step)) + 1.0)
                                         : 0);
            }
            control.setHeader(header);
        }
    });
    // With the error code a failure to create the folder ends in false instead of an exception,
    // and a folder that already exists is no error. The folder is named after the instance, so a
    // later run for the same name writes to the same place.
    std::error_code ec;
    const std::filesystem::path folder =
        orvane::platform::foundation::Paths::temporaryDirectory() / instance.name;
    std::filesystem::create_directories(folder, ec);
    return !ec && ProgramBundleWriter(*plugin_, folder.string());
}

} // namespace vesk::morv
