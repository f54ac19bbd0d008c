// The title pane of the set-list screen: the current set list's title in large type; a tap on it opens
// a small popover in which the user renames the set list. The pane follows the manager's current-set-list
// and saved notifications. Main thread only.
#pragma once

#include "app/setlists/BramelFileMenuViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <vector>

namespace orvane::platform::ui {
class Label;
}

namespace vesk::bramel {

class BramelSetListDataManager;

class BramelSetListTitleRenameViewControllerDelegate {
public:
    virtual ~BramelSetListTitleRenameViewControllerDelegate() = default;
    // The popover is done, whether the title changed or not.
    virtual void didSetListTitleRenamed() = 0;
};

class BramelSetListTitleRenameViewController final : public BramelSetListNameDialog {
public:
    using BramelSetListNameDialog::BramelSetListNameDialog;
    void setDelegate(std::weak_ptr<BramelSetListTitleRenameViewControllerDelegate> d) {
        delegate_ = std::move(d);
    }
    // Renames when the text differs from the current title, then tells the delegate; a rename that
    // cannot write shows why and keeps the popover open.
    void onButtonOKTouchUp() override;
    void viewDidAppear(bool animated) override;

protected:
    std::string initialText() const override;

private:
    std::weak_ptr<BramelSetListTitleRenameViewControllerDelegate> delegate_;
};

class BramelSetListTitleViewController final : public orvane::platform::ui::ViewController,
                                               public BramelSetListTitleRenameViewControllerDelegate {
public:
    // `center` is the one the manager posts to.
    BramelSetListTitleViewController(BramelSetListDataManager& manager,
                                     orvane::platform::foundation::NotificationCenter& center);
    ~BramelSetListTitleViewController() override;

    void syncWithSetListRecord();
    // Opens the rename popover, as a tap on the title does.
    void onSetListTitleTapGesturesRecognized();
    void didSetListTitleRenamed() override;
    orvane::platform::ui::Rect frameLabelSetlistTitle() const;
    orvane::platform::ui::Label& labelSetlistTitle() const { return *label_; }
    // The rename popover while it shows.
    std::shared_ptr<BramelSetListTitleRenameViewController> renamePopoverVc() const {
        return renamePopover_.lock();
    }

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void stopObserving_();

    BramelSetListDataManager& manager_;
    orvane::platform::foundation::NotificationCenter& center_;
    std::vector<orvane::platform::foundation::NotificationCenter::Token> tokens_;
    std::shared_ptr<orvane::platform::ui::Label> label_;
    std::weak_ptr<BramelSetListTitleRenameViewController> renamePopover_;
};

} // namespace vesk::bramel
