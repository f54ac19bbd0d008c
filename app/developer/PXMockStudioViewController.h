// The mock studio: the engine's tracks in three sections ("Tracks", "Bus", "Master"); a row opens the
// track's plug-in list. Instrument tracks can be deleted and moved (requests the engine carries out
// between blocks; the list refreshes on the engine's track events). addButtonPushed (which no bar button
// calls) opens the instance picker, whose instruments become new instrument tracks. Main thread only.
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

class PXMockStudioViewController : public orvane::platform::ui::ViewController,
                                   public PXMockInstumentsSelectDelegate {
public:
    static constexpr const char* kTitle = "Studio";
    static constexpr const char* kCellIdentifier = "Cell";

    explicit PXMockStudioViewController(DeveloperHostContext context);
    ~PXMockStudioViewController() override;

    vesk::bramel::Engine* engine() const { return context_.engine; }
    PXPindleFactory* factory() const { return context_.factory; }

    long numberOfSections() const { return 3; }
    long numberOfRows(long section) const;
    std::string titleForHeader(long section) const;
    std::string rowText(long section, long row) const;
    // The track a row names; null when there is none.
    vesk::bramel::Track* trackAt(long section, long row) const;
    // Pushes the track screen of a row.
    void selectRow(long section, long row);
    // Instrument tracks only.
    void deleteRow(long row);
    void moveRow(long from, long to);

    void addButtonPushed();
    void reloadTableView();
    std::shared_ptr<orvane::platform::ui::ViewController> addPopup() const { return addPopup_.lock(); }
    orvane::platform::ui::TableView& tableView() const { return *table_; }
    developer::DeveloperToolbar& toolbar() const { return *toolbar_; }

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
    std::weak_ptr<orvane::platform::ui::ViewController> addPopup_;
    std::shared_ptr<orvane::platform::ui::Button> addButton_;
    std::shared_ptr<Rows> rows_;
    std::shared_ptr<orvane::platform::ui::TableView> table_;
    std::shared_ptr<developer::DeveloperToolbar> toolbar_;
    std::unique_ptr<orvane::platform::ui::NotificationObservers> observers_;
};

// "Track %d" and the fixed track set's suffix for instrument track `row`.
std::string studioTrackTitle(long row);

} // namespace vesk::morv
