// The "Load File" dialog of the sound-design screens: the files of a documents list the opener fetched,
// one of which the user picks after a confirmation; the chosen file's path goes to the delegate, which
// loads it and closes the dialog. Rows can be swiped away (the file is deleted). Main thread only.
#pragma once

#include "app/content/FileInDocuments.h"
#include "platform/ui/ViewController.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::morv {

class PXMockPindleContentLoaderViewController;

class PXMockPindleContentLoaderDelegate {
public:
    virtual ~PXMockPindleContentLoaderDelegate() = default;
    virtual void loadViewFileSelected(PXMockPindleContentLoaderViewController& dialog,
                                      const std::string& path) = 0;
};

class PXMockPindleContentLoaderViewController : public orvane::platform::ui::ViewController {
public:
    static constexpr const char* kTitle = "Load File";
    static constexpr const char* kHeaderTitle = "In Documents Folder";
    static constexpr const char* kCellIdentifier = "ImportViewControllerCell";

    PXMockPindleContentLoaderViewController();
    ~PXMockPindleContentLoaderViewController() override;

    void setDatasource(std::shared_ptr<FileInDocumentsManagedContext> list) { datasource_ = std::move(list); }
    const std::shared_ptr<FileInDocumentsManagedContext>& datasource() const { return datasource_; }
    // The plug-in the file is meant for; kept for the delegate, never used here.
    void setPlugin(void* plugin) { plugin_ = plugin; }
    void* plugin() const { return plugin_; }
    void setDelegate(std::weak_ptr<PXMockPindleContentLoaderDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }

    // Dismisses the dialog; the delegate hears nothing.
    void cancelButtonPushed();
    // Tapping a row: selects it and asks "Sure to import this file?".
    void selectRowAt(long row);
    // The alert's "OK": the row selected at that moment goes to the delegate.
    void confirmImport();
    // A committed swipe; a deletion that fails reloads the list and alerts.
    void commitDeleteAt(long row);
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    // The platform's default text of a date: "2024-05-01 12:00:00 +0000" (UTC).
    static std::string dateDescription(std::chrono::system_clock::time_point date);

    void loadView() override;

private:
    class Rows;

    std::shared_ptr<FileInDocumentsManagedContext> datasource_;
    void* plugin_ = nullptr;
    std::weak_ptr<PXMockPindleContentLoaderDelegate> delegate_;
    std::int64_t tag_ = 0;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
};

} // namespace vesk::morv
