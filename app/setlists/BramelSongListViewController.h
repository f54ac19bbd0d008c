// The song list pane of the set-list screen: the song table under two buttons, Edit (the table's edit
// mode) and Add (a new song at the end). It follows the set-list manager's notifications and tells the
// table when to rebuild, select or scroll; the title of a song's linked audio becomes the current
// song's title. The table's program button is passed on to the delegate. Main thread only.
#pragma once

#include "app/setlists/BramelSetListTableViewController.h"

#include <memory>
#include <vector>

namespace vesk::bramel {

class BramelSongListViewController;

class BramelSongListViewControllerDelegate {
public:
    virtual ~BramelSongListViewControllerDelegate() = default;
    // Open or close the layer editor.
    virtual void presentLayerEditor(BramelSongListViewController&) = 0;
};

class BramelSongListViewController final : public orvane::platform::ui::ViewController,
                                           public BramelSetListTableViewControllerDelegate {
public:
    static constexpr double kButtonSide = 35;

    BramelSongListViewController(BramelSetListDataManager& manager,
                                 orvane::platform::foundation::NotificationCenter& center);
    ~BramelSongListViewController() override;

    void setDelegate(std::weak_ptr<BramelSongListViewControllerDelegate> d) { delegate_ = std::move(d); }

    void editButtonTouched(BramelSetListTableViewController& table) override;
    void updateAllButtonState();
    void onEditButtonTouchUp();
    void onAddButtonTouchUp();

    BramelSetListTableViewController& listTableViewController() const { return *table_; }
    orvane::platform::ui::Button& buttonEdit() const { return *buttonEdit_; }
    orvane::platform::ui::Button& buttonAdd() const { return *buttonAdd_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void stopObserving_();

    BramelSetListDataManager& manager_;
    orvane::platform::foundation::NotificationCenter& center_;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> tokens_;
    std::weak_ptr<BramelSongListViewControllerDelegate> delegate_;
    std::shared_ptr<BramelSetListTableViewController> table_;
    std::shared_ptr<orvane::platform::ui::Button> buttonEdit_;
    std::shared_ptr<orvane::platform::ui::Button> buttonAdd_;
};

} // namespace vesk::bramel
