// The plug-ins of one track, in order (row 0 the instrument or mixer, which stays where it is). A row
// marks the track as the one being edited and opens the plug-in's developer screen through its edit
// interface; "Add" opens the instance picker, whose instance is placed on the track. Main thread only.
#pragma once

#include "app/developer/DeveloperHostContext.h"
#include "app/developer/DeveloperScreenKit.h"
#include "app/developer/PXMockInstumentsSelectController.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace orvane::platform::ui {
class TableView;
}

namespace vesk::bramel {
class Track;
}

namespace vesk::morv {

class PXMockTrackViewController : public orvane::platform::ui::ViewController,
                                  public PXMockInstumentsSelectDelegate {
public:
    static constexpr const char* kTitle = "Track";
    static constexpr const char* kCellIdentifier = "Cell";

    PXMockTrackViewController(DeveloperHostContext context, vesk::bramel::Track* track);
    ~PXMockTrackViewController() override;

    vesk::bramel::Track* track() const { return track_; }
    long numberOfRows() const;
    std::string rowText(long row) const;
    bool canEditRow(long row) const { return row > 0; }
    // Marks this track (and no other) and pushes the developer screen of the plug-in at `row`. False
    // when the plug-in has no edit screen.
    bool selectRow(long row);
    void deleteRow(long row);
    void moveRow(long from, long to);
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);

    void itemAdded();
    void reloadTableView();
    std::shared_ptr<orvane::platform::ui::ViewController> addPopup() const { return addPopup_.lock(); }
    orvane::platform::ui::TableView& tableView() const { return *table_; }

    // PXMockInstumentsSelectDelegate
    void mockInstrumentsSelectPluginSelected(PXMockInstumentsSelectController& picker,
                                             std::unique_ptr<AppPluginComponent> plugin) override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class Rows;
    DeveloperHostContext context_;
    vesk::bramel::Track* track_;
    bool editing_ = false;
    std::weak_ptr<orvane::platform::ui::ViewController> addPopup_;
    std::shared_ptr<orvane::platform::ui::Button> addButton_, editButton_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<developer::DeveloperToolbar> toolbar_;
    std::unique_ptr<orvane::platform::ui::NotificationObservers> observers_;
};

} // namespace vesk::morv
