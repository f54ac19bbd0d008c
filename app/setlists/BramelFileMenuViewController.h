// The "Set List" file menu: a small popover of four buttons (New, Open, Save, Save As) that pushes its
// dialog pages onto the popover's navigation stack: the New and Save As name dialogs and the document
// picker for opening. All work on files is done by the set-list data manager; every page can close the
// whole popover through the close handler the menu hands on. Also the name dialog's layout, which the
// title pane's rename popover shares. Main thread only.
#pragma once

#include "app/content/BramelDocumentPicker.h"
#include "app/widgets/PXMenuViewController.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {
class Button;
class ScrollView;
class View;
} // namespace orvane::platform::ui

namespace vesk::bramel {

class BramelSetListDataManager;

// A page of one text field over an "OK" button: the New and Save As dialogs and the rename popover.
class BramelSetListNameDialog : public PXMenuViewController, public orvane::platform::ui::TextFieldDelegate {
public:
    static constexpr orvane::platform::ui::Size kScrollViewContentSize{380, 109};

    explicit BramelSetListNameDialog(BramelSetListDataManager& manager);
    orvane::platform::ui::TextField* textFieldTitle() const { return textFieldTitle_.get(); }
    orvane::platform::ui::Button* okButton() const { return okButton_.get(); }
    orvane::platform::ui::ScrollView* scrollView() const { return scrollView_.get(); }
    // The OK button's action.
    virtual void onButtonOKTouchUp() = 0;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

protected:
    // The text the field starts with.
    virtual std::string initialText() const = 0;
    // Shows an alert above the popover.
    void presentAlert_(std::shared_ptr<orvane::platform::ui::ViewController> alert);
    BramelSetListDataManager& manager_;

private:
    std::shared_ptr<orvane::platform::ui::ScrollView> scrollView_;
    std::shared_ptr<orvane::platform::ui::TextField> textFieldTitle_;
    std::shared_ptr<orvane::platform::ui::View> separator_;
    std::shared_ptr<orvane::platform::ui::Button> okButton_;
};

class BramelFileNewDialogViewController final : public BramelSetListNameDialog {
public:
    using BramelSetListNameDialog::BramelSetListNameDialog;
    static constexpr const char* kInitialTitle = "New Set List";
    // New set list under the field's title, with the preset songs, loaded; then the popover closes.
    void onButtonOKTouchUp() override;
    // Return does nothing here.
    bool shouldReturn(orvane::platform::ui::TextField&) override { return false; }

protected:
    std::string initialText() const override { return kInitialTitle; }
};

class BramelFileSaveAsDialogViewController final : public BramelSetListNameDialog {
public:
    using BramelSetListNameDialog::BramelSetListNameDialog;
    // Saves under the field's title and shows "Save completed" with the title used, whose OK closes the
    // popover; a failed write shows why and keeps the dialog open.
    void onButtonOKTouchUp() override;
    // On a phone, return ends editing and does OK; on a tablet it does nothing.
    bool shouldReturn(orvane::platform::ui::TextField&) override;

protected:
    std::string initialText() const override;
};

class BramelFileMenuViewController final : public PXMenuViewController,
                                           public vesk::morv::BramelDocumentPickerDelegate {
public:
    static constexpr orvane::platform::ui::Size kMenuContentSize{160, 204};
    static constexpr const char* kMenuTitle = "Set List";
    // Opening a file that is no readable set list.
    static constexpr const char* kOpenFailedTitle = "Cannot Open Set List";
    static std::string openFailedMessage(const std::filesystem::path& url);
    // New or Open over edits that are not saved.
    static constexpr const char* kUnsavedTitle = "Unsaved Changes";
    static std::string unsavedMessage(const std::string& title);

    explicit BramelFileMenuViewController(BramelSetListDataManager& manager);

    void onNewButtonTouchUp();
    void onOpenButtonTouchUp();
    void onSaveButtonTouchUp();
    void onSaveAsButtonTouchUp();
    const std::vector<std::shared_ptr<orvane::platform::ui::Button>>& buttons() const { return buttons_; }

    // The picker's answers.
    void didSelectedItemUrl(const std::filesystem::path& url) override;
    void documentPickerDidCancel() override;
    std::vector<std::string> importableDocumentTypes() override { return {}; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    BramelSetListDataManager& manager_;
    std::vector<std::shared_ptr<orvane::platform::ui::View>> separators_;
    std::vector<std::shared_ptr<orvane::platform::ui::Button>> buttons_;
};

// The alert a failed set-list write shows.
std::shared_ptr<orvane::platform::ui::ViewController> makeSaveFailedAlert(const std::string& title);

} // namespace vesk::bramel
