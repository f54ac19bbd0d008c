/*
 * Shows the current set list's title in a large label and lets the user rename it through a
 * popover. A tap on the label presents the popover, whose OK handler renames through the manager
 * and then calls back through a weak delegate so the pane dismisses it. The label text is not
 * passed back along that path: it is read again from the manager on each layout pass and on two
 * notifications. The view must be loaded before the label's frame is asked for or the popover
 * opened, since both use the label unchecked.
 */
#include "app/setlists/BramelSetListTitleViewController.h"

#include "app/content/DocumentScreenStyle.h"
#include "app/midi/ci/MidiCiAppState.h"
#include "app/setlists/BramelSetListDataManager.h"
#include "app/setlists/SetListConstants.h"
#include "controls/BramelPalette.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

#include <cerrno>

namespace vesk::bramel {

using namespace orvane::platform::ui;
using orvane::platform::foundation::Notification;

// ---- Rename popover ----

std::string BramelSetListTitleRenameViewController::initialText() const {
    return manager_.currentSetListTitle();
}

void BramelSetListTitleRenameViewController::viewDidAppear(bool) {
    if (textFieldTitle())
        textFieldTitle()->becomeFirstResponder();
}

void BramelSetListTitleRenameViewController::onButtonOKTouchUp() {
    const std::string text = textFieldTitle()->text();
    if (text != manager_.currentSetListTitle()) {
        // Library calls that succeed need not reset errno, so clearing it keeps an older error
        // from being read as the cause of this failure.
        errno = 0;
        if (!manager_.renameSetListWithTitle(text)) {
            presentAlert_(makeSaveFailedAlert(text));
            return;
        }
    }
    if (auto d = delegate_.lock())
        d->didSetListTitleRenamed();
}

// ---- Title pane ----

BramelSetListTitleViewController::BramelSetListTitleViewController(
    BramelSetListDataManager& manager, orvane::platform::foundation::NotificationCenter& center)
    : manager_(manager), center_(center) {}

BramelSetListTitleViewController::~BramelSetListTitleViewController() {
    stopObserving_();
}

void BramelSetListTitleViewController::stopObserving_() {
    for (auto token : tokens_)
        center_.removeObserver(token);
    // Emptying the list makes a second call harmless, as when the destructor runs after an earlier
    // stop.
    tokens_.clear();
}

void BramelSetListTitleViewController::loadView() {
    auto v = std::make_shared<View>();
    v->setBackgroundColor(BramelColor::darkerBackgroundColorWithAlpha(1.0));
    label_ = std::make_shared<Label>();
    label_->setText("");
    label_->setTextColor(BramelColor::normalLabelColor());
    label_->setFont(BramelFont::defaultMediumFontOfSize(28));
    label_->setAdjustsFontSizeToFitWidth(true);
    label_->setUserInteractionEnabled(true);
    label_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(
        [this](GestureRecognizer&) { onSetListTitleTapGesturesRecognized(); }));
    v->addSubview(label_);
    // The title is filled in here too, so it shows without waiting for a notification.
    v->setLayoutHooks({}, [this] {
        label_->setFrame(frameLabelSetlistTitle());
        syncWithSetListRecord();
    });
    setView(v);
}

Rect BramelSetListTitleViewController::frameLabelSetlistTitle() const {
    const Rect b = label_->superview() ? label_->superview()->bounds() : Rect{};
    // Centres a 48-high strip with 16 at each side: bounds of 400 by 100 give x 16, y 26, width
    // 368.
    return {16, b.height() / 2 - 24, b.width() - 32, 48};
}

void BramelSetListTitleViewController::syncWithSetListRecord() {
    // The label is null until loadView has run.
    if (label_)
        label_->setText(manager_.currentSetListTitle());
}

void BramelSetListTitleViewController::viewWillAppear(bool) {
    // The view can appear repeatedly; dropping the old tokens first keeps one observer per
    // notification.
    stopObserving_();
    std::weak_ptr<const void> alive = lifetime();
    for (const char* name :
         {BramelSetListDidChangeCurrentSetListNotification, BramelSetListDidSavedSetListNotification}) {
        tokens_.push_back(center_.addObserver(name, [this, alive](const Notification&) {
            if (!alive.expired())
                syncWithSetListRecord();
        }));
    }
}

void BramelSetListTitleViewController::onSetListTitleTapGesturesRecognized() {
    auto popover = std::make_shared<BramelSetListTitleRenameViewController>(manager_);
    // shared_from_this requires that this pane is owned by a shared_ptr.
    popover->setDelegate(
        std::dynamic_pointer_cast<BramelSetListTitleRenameViewControllerDelegate>(shared_from_this()));
    popover->setModalPresentationStyle(PresentationStyle::Popover);
    PopoverPresentation& p = popover->popoverPresentation();
    p.sourceView = label_;
    p.sourceRect = label_->bounds();
    p.permittedArrowDirections = ArrowDirection::Left;
    p.backgroundColor = vesk::morv::style::systemBackground();
    renamePopover_ = popover;
    present(popover, true);
}

void BramelSetListTitleViewController::didSetListTitleRenamed() {
    if (presentedViewController() != nullptr)
        dismiss(true);
}

} // namespace vesk::bramel
