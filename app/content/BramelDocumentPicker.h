// The app's chooser of one kind of document: a table of the user's files in Documents with the given
// extensions, from which the user picks one, and a folder button that opens the file dialog to import a
// file from elsewhere into Documents under a free name. What the user picks or imports goes to the
// delegate as a path; the picker never opens a file and never dismisses itself. Main thread only.
#pragma once

#include "app/content/FileInDocuments.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class BramelDocumentPickerDelegate {
public:
    virtual ~BramelDocumentPickerDelegate() = default;
    // The user chose this file, or it was just imported into Documents.
    virtual void didSelectedItemUrl(const std::filesystem::path& /*url*/) {}
    // Uniform type identifiers the import may offer ("public.plain-text", "com.adobe.pdf"); asked each
    // time the folder button is pressed.
    virtual std::vector<std::string> importableDocumentTypes() { return {}; }
    // For the users of the picker; the picker itself never sends it.
    virtual void documentPickerDidCancel() {}
};

class BramelDocumentPicker : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kCellIdentifier = "Cell";
    static constexpr const char* kHeaderTitle = "Documents";

    // Lists Documents for the extensions (without the dot), sorted by file name, at once.
    explicit BramelDocumentPicker(std::vector<std::string> extensions);
    ~BramelDocumentPicker() override;

    bool enableEdit() const { return enableEdit_; }
    void setEnableEdit(bool on) { enableEdit_ = on; }
    bool hideFolderButton() const { return hideFolderButton_; }
    // Applied to the navigation item at once and again when the view loads.
    void setHideFolderButton(bool hidden);
    // Not owned: the delegate usually owns the navigation stack that holds the picker.
    void setDelegate(std::weak_ptr<BramelDocumentPickerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    FileInDocumentsManagedContext& datasource() { return *datasource_; }
    bool existsFilesInDocument() const { return datasource_->count() > 0; }

    // Opens the file dialog over the user's home folder for the delegate's importable types.
    void folderButtonPushed();
    // The file dialog's answer: of several picks only the first counts. A file that is gone or not a
    // regular file is ignored; a copy that cannot be made shows an alert and tells the delegate nothing.
    void importPickedURLs(const std::vector<std::filesystem::path>& urls);
    // Deletes a row's file as a committed swipe does; a deletion that fails reloads the list and alerts.
    void commitDeleteAt(long row);
    // Tapping a row.
    void selectRowAt(long row);

    orvane::platform::ui::TableView& tableView() const { return *table_; }

    void loadView() override;
    void viewDidLoad() override;
    // A picker in a navigation popover sizes it to its preferred size.
    void viewWillAppear(bool animated) override;

    // The extension the file dialog offers for a uniform type identifier; empty when unknown.
    static std::string extensionForDocumentType(const std::string& type);
    // Medium date without time, relative: "Today", "Yesterday", else like "Dec 15, 2026" (local time).
    static std::string formattedDate(std::chrono::system_clock::time_point date,
                                     std::chrono::system_clock::time_point now);

private:
    class Rows;
    void applyFolderButton_();
    void reloadList_();
    void alert_(const std::string& title, const std::string& message);

    bool enableEdit_ = false;
    bool hideFolderButton_ = false;
    std::weak_ptr<BramelDocumentPickerDelegate> delegate_;
    std::unique_ptr<FileInDocumentsManagedContext> datasource_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
