// What the notes and score panes share: a page shown as a popover beside one of their buttons, the
// document picker in such a popover, an alert with its one "Close" button, and following the manager's
// current-song and current-set-list notifications. Main thread only.
#pragma once

#include "app/content/BramelDocumentPicker.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk::bramel {

// `page` in a navigation controller presented by `from` as a popover whose arrow points left at `source`.
std::shared_ptr<orvane::platform::ui::NavigationController>
presentPopoverBeside(orvane::platform::ui::ViewController& from,
                     std::shared_ptr<orvane::platform::ui::ViewController> page,
                     const std::shared_ptr<orvane::platform::ui::View>& source);

// The document picker for `extension` with its folder button, 380 points wide and as high as the
// screen, titled `title`, in a popover beside `source`.
std::shared_ptr<orvane::platform::ui::NavigationController>
presentDocumentPickerBeside(orvane::platform::ui::ViewController& from, const std::string& extension,
                            const std::string& title,
                            std::weak_ptr<vesk::morv::BramelDocumentPickerDelegate> delegate,
                            const std::shared_ptr<orvane::platform::ui::View>& source);

// An alert with the title and message and one default "Close" action that dismisses it.
void presentCloseAlert(orvane::platform::ui::ViewController& from, const std::string& title,
                       const std::string& message);

// Runs `sync` on the current-set-list and current-song notifications while `alive` lives; the tokens
// go into `tokens` (nothing is added when it already holds some).
void observeCurrentSong(orvane::platform::foundation::NotificationCenter& center,
                        std::vector<orvane::platform::foundation::NotificationCenter::Token>& tokens,
                        std::weak_ptr<const void> alive, std::function<void()> sync);

} // namespace vesk::bramel
