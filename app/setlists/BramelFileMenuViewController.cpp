/*
 * Runs the set list popover: the menu page pushes a name dialog or the document picker, and the
 * pages act on the one set-list data manager they hold by reference. New and Open replace the
 * current set list, so both pass through afterUnsavedEdits, which may finish long after the tap;
 * Save and Save As write directly. Writes follow an errno protocol: the caller clears errno, calls
 * the manager, and on failure makeSaveFailedAlert turns what is left in errno into the reason. On
 * success the close handler, passed from the menu to its dialogs, closes the whole popover.
 */
#include "app/setlists/BramelFileMenuViewController.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/content/PopoverSizing.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "core/container/OrvaneLocalizedMessage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace vesk::bramel {

using namespace orvane::platform::ui;
namespace style = vesk::morv::style;
using vesk::morv::applyPreferredSize;

namespace {

// Keys into the localized message table. The ids for New, Open and Save As title both the menu
// button and the page it opens.
constexpr std::uint32_t kMessageNew = 2;
constexpr std::uint32_t kMessageOpen = 3;
constexpr std::uint32_t kMessageSave = 4;
constexpr std::uint32_t kMessageSaveAs = 5;

std::string message(std::uint32_t id) {
    return std::string(OrvaneLocalizedMessage::getText(id));
}

std::shared_ptr<Button> systemButton(const std::string& title) {
    auto b = std::make_shared<Button>();
    b->setTitle(title);
    b->setTitleColor(style::tint());
    b->setTitleColor(style::tint().withAlpha(0.3), ControlState::Highlighted);
    b->setTitleFont(style::buttonFont());
    return b;
}

std::shared_ptr<View> separatorView() {
    auto s = std::make_shared<View>();
    s->setBackgroundColor(style::separator(0.5));
    return s;
}

} // namespace

// Must be called straight after the failed write, with errno set to 0 before that write, or a
// stale reason is shown. errno is copied first because building the text may change it. With title
// "Gig" and ENOSPC the text reads: "Gig" could not be written to Documents: No space left on
// device. With errno 0 it ends after "Documents".
std::shared_ptr<ViewController> makeSaveFailedAlert(const std::string& title) {
    const int error = errno;
    std::string text = "\"" + title + "\" could not be written to Documents";
    if (error != 0)
        text += ": " + std::string(std::strerror(error));
    return AlertController::plain("Save Failed", text + ".");
}

namespace {

// Runs `proceed` once the current set list's unsaved edits are saved or given up: without any at once,
// else after the user's answer to the alert (Save, Don't Save, Cancel), shown from `from`. A failed save
// says so and goes no further.
void afterUnsavedEdits(ViewController& from, BramelSetListDataManager& manager,
                       std::function<void()> proceed) {
    // Here `proceed` runs before this function returns; on the other path it runs later from the
    // alert. Callers must therefore put nothing after the call that relies on it having run.
    if (!manager.hasUnsavedEdits()) {
        proceed();
        return;
    }
    // The actions hold the screen weakly, so the alert does not keep a closed popover alive and an
    // answer after that does nothing. The manager is captured by reference and must outlive the
    // alert.
    std::weak_ptr<ViewController> weak = from.shared_from_this();
    auto alert = std::make_shared<AlertController>(
        BramelFileMenuViewController::kUnsavedTitle,
        BramelFileMenuViewController::unsavedMessage(manager.currentSetListTitle()));
    alert->addAction({"Save", AlertActionStyle::Default, [weak, &manager, proceed] {
                          auto screen = weak.lock();
                          if (!screen)
                              return;
                          // Clears any older error, so the alert can report just what this save
                          // left behind.
                          errno = 0;
                          if (!manager.saveRecord()) {
                              // Returning without `proceed` keeps the unsaved edits in place, so a
                              // failed save cannot lose them to the New or Open that was waiting.
                              vesk::morv::presentFromTop(*screen,
                                                         makeSaveFailedAlert(manager.currentSetListTitle()));
                              return;
                          }
                          proceed();
                      }});
    alert->addAction({"Don't Save", AlertActionStyle::Destructive, [weak, proceed] {
                          if (weak.lock())
                              proceed();
                      }});
    // With no handler, `proceed` is dropped and the current set list stays as it is.
    alert->addAction({"Cancel", AlertActionStyle::Cancel, {}});
    vesk::morv::presentFromTop(from, alert);
}

} // namespace

// ---- Name dialogs ----

BramelSetListNameDialog::BramelSetListNameDialog(BramelSetListDataManager& manager) : manager_(manager) {
    setPreferredContentSize(kScrollViewContentSize);
}

// The page is 109 high: a 68-high row for the field, a separator line at 68, and the button from
// 69 to 109. The field has a margin of 14 on each side of its row, which makes it 380 - 28 = 352
// wide and 68 - 28 = 40 high. Change these numbers together with kScrollViewContentSize.
void BramelSetListNameDialog::loadView() {
    PXMenuViewController::loadView();
    view()->setBackgroundColor(style::systemBackground());
    scrollView_ = std::make_shared<ScrollView>();
    scrollView_->setContentSize(kScrollViewContentSize);
    scrollView_->setScrollEnabled(true);
    view()->addSubview(scrollView_);
    textFieldTitle_ = std::make_shared<TextField>(Rect(14, 14, kScrollViewContentSize.width - 28, 68 - 28));
    textFieldTitle_->setBorderStyle(TextBorderStyle::RoundedRect);
    textFieldTitle_->setTextAlignment(TextAlignment::Left);
    textFieldTitle_->setBackgroundColor(Color::clear());
    textFieldTitle_->setTextColor(style::fieldText());
    // initialText is pure virtual, so it is asked for here and not in the constructor, where the
    // subclass's version cannot be reached yet.
    textFieldTitle_->setText(initialText());
    // Makes this dialog receive the field's return key through shouldReturn. shared_from_this
    // requires the dialog to be owned by a shared_ptr.
    textFieldTitle_->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
    scrollView_->addSubview(textFieldTitle_);
    separator_ = separatorView();
    separator_->setFrame({0, 68, kScrollViewContentSize.width, 1});
    scrollView_->addSubview(separator_);
    okButton_ = systemButton("OK");
    okButton_->setFrame({0, 69, kScrollViewContentSize.width, 40});
    okButton_->addTarget(
        this, [this](Control&, std::uint32_t) { onButtonOKTouchUp(); }, ControlEvent::TouchUpInside);
    scrollView_->addSubview(okButton_);
}

void BramelSetListNameDialog::viewWillAppear(bool animated) {
    PXMenuViewController::viewWillAppear(animated);
    // The popover's pages differ in size (the menu is 160 by 204, this page 380 by 109), so a page
    // asks for its own size again when it appears and at layout.
    applyPreferredSize(*this, kScrollViewContentSize);
}

void BramelSetListNameDialog::viewWillLayoutSubviews() {
    PXMenuViewController::viewWillLayoutSubviews();
    applyPreferredSize(*this, kScrollViewContentSize);
    // A popover's page: its own bounds are its safe area.
    if (scrollView_)
        scrollView_->setFrame(view()->bounds());
}

void BramelSetListNameDialog::presentAlert_(std::shared_ptr<ViewController> alert) {
    vesk::morv::presentFromTop(*this, std::move(alert));
}

// The title is read now and copied, since the unsaved-edits alert may delay the rest. The set list
// is created first, then given its preset songs, and the current song ID is read after both, so
// the song loaded belongs to the new list. Closing comes last because it ends the popover this
// page lives in.
void BramelFileNewDialogViewController::onButtonOKTouchUp() {
    const std::string title = textFieldTitle()->text();
    std::weak_ptr<ViewController> weak = shared_from_this();
    afterUnsavedEdits(*this, manager_, [this, weak, title] {
        // `this` is a raw pointer, so the weak pointer is tested before any member is used.
        if (!weak.lock())
            return;
        manager_.createNewSetListWithTitle(title);
        manager_.setupPresetProgram();
        manager_.loadProgramWithSongID(manager_.currentSongID());
        if (closeHandler())
            closeHandler()();
    });
}

std::string BramelFileSaveAsDialogViewController::initialText() const {
    return manager_.currentSetListTitle();
}

// Needs no unsaved-edits question, as the edits go into the file being written. The manager
// returns the title it used, or none on failure; the alert shows that returned title, which may
// differ from the text typed.
void BramelFileSaveAsDialogViewController::onButtonOKTouchUp() {
    const std::string wanted = textFieldTitle()->text();
    errno = 0;
    const auto used = manager_.saveAsSetListWithTitle(wanted);
    if (!used) {
        presentAlert_(makeSaveFailedAlert(wanted));
        return;
    }
    auto alert = std::make_shared<AlertController>(
        OrvaneLocalizedMessage::isPreferredLanguageJapanese() ? "保存されました" : "Save completed", *used);
    // The close handler itself is the action, so the popover stays open until the user confirms.
    alert->addAction({"OK", AlertActionStyle::Default, closeHandler()});
    presentAlert_(alert);
}

bool BramelFileSaveAsDialogViewController::shouldReturn(TextField& field) {
    if (!Device::isPhone())
        return false;
    // Editing ends before the OK action runs, so the field has given up focus by the time an alert
    // appears.
    field.resignFirstResponder();
    onButtonOKTouchUp();
    return true;
}

// ---- Menu ----

BramelFileMenuViewController::BramelFileMenuViewController(BramelSetListDataManager& manager)
    : manager_(manager) {
    setTitle(kMenuTitle);
    setPreferredContentSize(kMenuContentSize);
}

void BramelFileMenuViewController::loadView() {
    PXMenuViewController::loadView();
    view()->setBackgroundColor(style::systemBackground());
    // The order here is the order from top to bottom, and also the order buttons() returns.
    const std::pair<std::uint32_t, void (BramelFileMenuViewController::*)()> entries[] = {
        {kMessageNew, &BramelFileMenuViewController::onNewButtonTouchUp},
        {kMessageOpen, &BramelFileMenuViewController::onOpenButtonTouchUp},
        {kMessageSave, &BramelFileMenuViewController::onSaveButtonTouchUp},
        {kMessageSaveAs, &BramelFileMenuViewController::onSaveAsButtonTouchUp},
    };
    for (const auto& [id, action] : entries) {
        auto b = systemButton(message(id));
        // `action = action` makes a copy under the same name, because C++17 does not let a lambda
        // capture a structured binding directly.
        b->addTarget(
            this, [this, action = action](Control&, std::uint32_t) { (this->*action)(); },
            ControlEvent::TouchUpInside);
        view()->addSubview(b);
        buttons_.push_back(b);
    }
    // Three lines for the gaps between four buttons; adding an entry above needs one more here and
    // a taller kMenuContentSize.
    for (int i = 0; i < 3; ++i) {
        separators_.push_back(separatorView());
        view()->addSubview(separators_.back());
    }
}

void BramelFileMenuViewController::viewWillAppear(bool animated) {
    PXMenuViewController::viewWillAppear(animated);
    applyPreferredSize(*this, kMenuContentSize);
}

void BramelFileMenuViewController::viewWillLayoutSubviews() {
    PXMenuViewController::viewWillLayoutSubviews();
    applyPreferredSize(*this, kMenuContentSize);
    const Rect safe = view()->bounds(); // a popover's page: its own bounds are its safe area
    // Rows repeat every 51: a 50-high button and a 1-high line. The buttons start at 0, 51, 102
    // and 153, and the lines lie at 50, 101 and 152, measured from the top of the bounds.
    for (std::size_t n = 0; n < buttons_.size(); ++n)
        buttons_[n]->setFrame({safe.minX(), safe.minY() + 51.0 * double(n), safe.width(), 50});
    for (std::size_t n = 0; n < separators_.size(); ++n)
        separators_[n]->setFrame({safe.minX(), safe.minY() + 51.0 * double(n + 1) - 1, safe.width(), 1});
}

// Opening the dialog changes no data; the question about unsaved edits waits until its OK button.
// The close handler must be handed on, or the dialog could not close the popover.
void BramelFileMenuViewController::onNewButtonTouchUp() {
    auto dialog = std::make_shared<BramelFileNewDialogViewController>(manager_);
    dialog->setTitle(message(kMessageNew));
    dialog->setCloseHandler(closeHandler());
    transitToViewController(dialog, true);
}

// Offers files of type "mdsl". The picker gets no close handler: it reports to this menu as its
// delegate, and didSelectedItemUrl or documentPickerDidCancel closes the popover.
void BramelFileMenuViewController::onOpenButtonTouchUp() {
    auto picker = std::make_shared<vesk::morv::BramelDocumentPicker>(std::vector<std::string>{"mdsl"});
    picker->setPreferredContentSize({380, Device::screenSize(Device::idiom()).height});
    picker->setHideFolderButton(true);
    picker->setEnableEdit(true);
    picker->setTitle(message(kMessageOpen));
    picker->setDelegate(
        std::dynamic_pointer_cast<vesk::morv::BramelDocumentPickerDelegate>(shared_from_this()));
    transitToViewController(picker, true);
}

void BramelFileMenuViewController::onSaveButtonTouchUp() {
    errno = 0;
    if (!manager_.saveRecord()) {
        vesk::morv::presentFromTop(*this, makeSaveFailedAlert(manager_.currentSetListTitle()));
        return;
    }
    if (closeHandler())
        closeHandler()();
}

void BramelFileMenuViewController::onSaveAsButtonTouchUp() {
    auto dialog = std::make_shared<BramelFileSaveAsDialogViewController>(manager_);
    dialog->setTitle(message(kMessageSaveAs));
    dialog->setCloseHandler(closeHandler());
    transitToViewController(dialog, true);
}

// The URL is captured by copy because the unsaved-edits alert may answer after the picker's
// reference is gone. If the file cannot be opened, the popover stays up so another can be chosen.
void BramelFileMenuViewController::didSelectedItemUrl(const std::filesystem::path& url) {
    std::weak_ptr<ViewController> weak = shared_from_this();
    afterUnsavedEdits(*this, manager_, [this, weak, url] {
        if (!weak.lock())
            return;
        if (!manager_.changeCurrentSetListWithURL(url)) {
            // The current set list stays as it was.
            vesk::morv::presentFromTop(*this,
                                       AlertController::plain(kOpenFailedTitle, openFailedMessage(url)));
            return;
        }
        if (closeHandler())
            closeHandler()();
    });
}

std::string BramelFileMenuViewController::openFailedMessage(const std::filesystem::path& url) {
    return "\"" + url.filename().string() + "\" cannot be read as a set list. Nothing was changed.";
}

std::string BramelFileMenuViewController::unsavedMessage(const std::string& title) {
    return "The set list \"" + title + "\" has changes that are not saved.";
}

// Cancelling the picker closes the whole popover; it does not go back to the menu page.
void BramelFileMenuViewController::documentPickerDidCancel() {
    if (closeHandler())
        closeHandler()();
}

} // namespace vesk::bramel
