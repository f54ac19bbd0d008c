/*
 * Puts pages into popovers, shows a closing alert and subscribes panes to song changes. The picker
 * function builds its page and passes it to the popover function, so both are presented the same
 * way. These functions keep no state: the returned controller and the observer tokens are left
 * with the caller.
 */
#include "app/setlists/ScorePaneSupport.h"

#include "app/content/PopoverSizing.h"
#include "app/setlists/SetListConstants.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"

namespace vesk::bramel {

using namespace orvane::platform::ui;

std::shared_ptr<NavigationController> presentPopoverBeside(ViewController& from,
                                                           std::shared_ptr<ViewController> page,
                                                           const std::shared_ptr<View>& source) {
    // Read before the move on the next line, which leaves `page` null.
    const Size size = page->preferredContentSize();
    auto nav = std::make_shared<NavigationController>(std::move(page));
    nav->setPreferredContentSize(vesk::morv::popoverSizeFor(size, *nav));
    nav->setModalPresentationStyle(PresentationStyle::Popover);
    nav->popoverPresentation().permittedArrowDirections = ArrowDirection::Left;
    nav->popoverPresentation().sourceView = source;
    nav->popoverPresentation().sourceRect = source->bounds();
    from.present(nav, true);
    return nav;
}

std::shared_ptr<NavigationController>
presentDocumentPickerBeside(ViewController& from, const std::string& extension, const std::string& title,
                            std::weak_ptr<vesk::morv::BramelDocumentPickerDelegate> delegate,
                            const std::shared_ptr<View>& source) {
    auto picker = std::make_shared<vesk::morv::BramelDocumentPicker>(std::vector<std::string>{extension});
    picker->setHideFolderButton(false);
    // Has to be set before presentPopoverBeside, which reads the page's preferred size once to
    // size the popover.
    picker->setPreferredContentSize({380, Device::screenSize(Device::idiom()).height});
    picker->setTitle(title);
    picker->setDelegate(std::move(delegate));
    return presentPopoverBeside(from, picker, source);
}

void presentCloseAlert(ViewController& from, const std::string& title, const std::string& message) {
    auto alert = std::make_shared<AlertController>(title, message);
    // The alert holds its action, so a strong pointer captured here would form a cycle and keep
    // the alert alive.
    std::weak_ptr<AlertController> weak = alert;
    alert->addAction({"Close", AlertActionStyle::Default, [weak] {
                          if (auto a = weak.lock())
                              a->dismiss(true);
                      }});
    vesk::morv::presentFromTop(from, alert);
}

void observeCurrentSong(orvane::platform::foundation::NotificationCenter& center,
                        std::vector<orvane::platform::foundation::NotificationCenter::Token>& tokens,
                        std::weak_ptr<const void> alive, std::function<void()> sync) {
    // A second call with the same vector would otherwise subscribe twice and run `sync` twice for
    // one notification.
    if (!tokens.empty())
        return;
    for (const char* name : {BramelSetListDidChangeCurrentSetListNotification,
                             BramelSetListDidChangeCurrentSongIDNotification}) {
        tokens.push_back(
            center.addObserver(name, [alive, sync](const orvane::platform::foundation::Notification&) {
                // Tested at each delivery, because an observer can outlive its owner; `sync` must
                // not own what `alive` watches, or it would not expire.
                if (!alive.expired())
                    sync();
            }));
    }
}

} // namespace vesk::bramel
