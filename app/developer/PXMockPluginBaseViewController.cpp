/*
 * Stacks a macro page over a plug-in page and runs the toolbar that slides the one and opens
 * popovers for the keyboard, the program list and the program write list. Both pages and their
 * navigation stacks are made in the constructor, the views around them in loadView. The flag
 * macroVisible_ decides the button's title and the macro page's frame, so it is changed first and
 * both are then derived from it. Popovers are remembered weakly, which lets a second press find
 * and close the one still shown. Notifications reach the macro page only between viewWillAppear
 * and viewDidDisappear.
 */
#include "app/developer/PXMockPluginBaseViewController.h"

#include "app/developer/DeveloperMacroPage.h"
#include "app/developer/PXMockPluginViewController.h"
#include "app/developer/PXMockProgramViewController.h"
#include "app/developer/PXMockProgramWriteViewController.h"
#include "app/engine/BramelEventNotifier.h"

namespace vesk::morv {

using namespace orvane::platform::ui;
namespace look = developer::look;

namespace {
constexpr Size kKeyboardPopoverSize{1024, 300}; // the keyboard's own size
} // namespace

PXMockPluginBaseViewController::PXMockPluginBaseViewController(AppPluginComponent* plugin,
                                                               DeveloperHostContext context)
    : plugin_(plugin), context_(std::move(context)) {
    pluginPage_ = std::make_shared<PXMockPluginViewController>(plugin_, context_);
    DeveloperMacroPage macro = makeDeveloperMacroPage(plugin_, context_);
    macroPage_ = macro.page;
    pluginNav_ = std::make_shared<NavigationController>(pluginPage_);
    macroNav_ = std::make_shared<NavigationController>(macroPage_);
    addChild(pluginNav_);
    addChild(macroNav_);
    setTitle(plugin_ != nullptr ? plugin_->plugin->name : std::string());
    macroUpdated_ = std::move(macro.macroUpdated);
    pluginParameterUpdated_ = std::move(macro.pluginParameterUpdated);
}

PXMockPluginBaseViewController::~PXMockPluginBaseViewController() = default;

// Before loadView there is no content view and the bounds are empty.
Rect PXMockPluginBaseViewController::contentBounds_() const {
    return content_ ? content_->bounds() : Rect{};
}

void PXMockPluginBaseViewController::loadView() {
    auto root = std::make_shared<View>(Rect(0, 0, kRootSize.width, kRootSize.height));
    root->setBackgroundColor(look::background());
    content_ = std::make_shared<View>(root->bounds());
    // The hidden macro page lies just below the content's bottom edge; without clipping it would
    // be drawn in the toolbar's area.
    content_->setClipsToBounds(true);
    root->addSubview(content_);
    content_->addSubview(pluginNav_->view());
    // The macro page covers the plug-in page whole: nothing of the page below shows through its bars.
    macroNav_->view()->setBackgroundColor(look::background());
    content_->addSubview(macroNav_->view());
    toolbar_ = std::make_shared<developer::DeveloperToolbar>();
    // The buttons' actions hold the screen weakly: the screen owns the buttons, so a strong
    // pointer would form a cycle. The pointer is typed for the base class, hence the cast back.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto call = [weak](void (PXMockPluginBaseViewController::*member)()) {
        return [weak, member] {
            if (auto self = std::static_pointer_cast<PXMockPluginBaseViewController>(weak.lock()))
                ((*self).*member)();
        };
    };
    keyboardButton_ =
        developer::makeBarButton(kKeyboardTitle, call(&PXMockPluginBaseViewController::playButtonPushed));
    macroButton_ =
        developer::makeBarButton(kShowMacroTitle, call(&PXMockPluginBaseViewController::macroButtonPushed));
    loadButton_ =
        developer::makeBarButton(kLoadTitle, call(&PXMockPluginBaseViewController::editButtonPushed));
    saveButton_ =
        developer::makeBarButton(kSaveTitle, call(&PXMockPluginBaseViewController::writeButtonPressed));
    // The two null entries are flexible spaces: Keyboard ends up at the left, Macro and Load in
    // the middle, Save at the right.
    toolbar_->setItems({keyboardButton_, nullptr, macroButton_, loadButton_, nullptr, saveButton_});
    root->addSubview(toolbar_);
    // The content gets its size first, since both pages take their frames from its bounds. The
    // macro page is placed without animation, so a change of size never starts a slide.
    root->setLayoutHooks({}, [this, r = root.get()] {
        developer::ToolbarScreen::layout(*r, *content_, *toolbar_);
        pluginNav_->view()->setFrame(content_->bounds());
        setMacroViewFrameAnimated(false);
    });
    setView(root);
    // The button was made with the show title, but the page starts visible; this sets the title
    // and width that fit macroVisible_.
    setMacroButtonLabel();
}

// The two navigation stacks get their appearance calls as children; the screen registers the macro page
// for its two notifications while it shows.
void PXMockPluginBaseViewController::viewWillAppear(bool) {
    // Each appearance starts a fresh set of registrations and drops any earlier one, so a callback
    // is not registered twice. A callback the macro page did not supply is left out.
    observers_ = std::make_unique<NotificationObservers>(context_.notificationCenter());
    if (macroUpdated_)
        observers_->add(vesk::bramel::BramelEventMacroParameterUpdated, macroUpdated_);
    if (pluginParameterUpdated_)
        observers_->add(vesk::bramel::BramelEventPluginParameterUpdated, pluginParameterUpdated_);
}

void PXMockPluginBaseViewController::viewDidDisappear(bool) {
    observers_.reset();
}

void PXMockPluginBaseViewController::setMacroButtonLabel() {
    if (!macroButton_)
        return;
    const char* title = macroVisible_ ? kHideMacroTitle : kShowMacroTitle;
    macroButton_->setTitle(title);
    // The width follows the new title plus 16 points, so a title measuring 100 gives 116. The
    // toolbar must then lay out again, because its flexible spaces share what is left.
    macroButton_->setFrame(
        {macroButton_->frame().minX(), 0, look::barFont().measure(title).width + 16, look::kToolbarHeight});
    if (toolbar_)
        toolbar_->setNeedsLayout();
}

// Shown, the page covers the content; hidden, it keeps its size and starts at the bottom edge.
// With content 724 high, its top moves between 0 and 724.
void PXMockPluginBaseViewController::setMacroViewFrameAnimated(bool animated) {
    const Rect b = contentBounds_();
    const Rect frame{0, macroVisible_ ? b.minY() : b.maxY(), b.width(), b.height()};
    auto view = macroNav_->view();
    if (!animated) {
        view->setFrame(frame);
        return;
    }
    View::animateWithSpring(kSlideSeconds, 0.0, kSlideDamping, [view, frame] { view->setFrame(frame); });
}

void PXMockPluginBaseViewController::macroButtonPushed() {
    macroVisible_ = !macroVisible_;
    setMacroButtonLabel();
    setMacroViewFrameAnimated(true);
}

// Closes at most one popover, the program list being tried first. A controller that is alive but
// no longer presented does not count, so the caller goes on to open its own.
bool PXMockPluginBaseViewController::dismissProgramPopovers_() {
    for (auto* remembered : {&programList_, &programWrite_}) {
        auto shown = remembered->lock();
        if (shown && shown->presentingViewController() != nullptr) {
            shown->dismiss(false);
            remembered->reset();
            return true;
        }
    }
    return false;
}

// The keyboard has its own weak pointer and takes no part in dismissProgramPopovers_, so opening
// or closing it leaves the program popovers to themselves.
void PXMockPluginBaseViewController::playButtonPushed() {
    AppPluginComponent* plugin = plugin_;
    const DeveloperHostContext context = context_;
    const bool shown = developer::togglePopover(
        *this, keyboard_, keyboardButton_,
        [plugin, context] { return makeDeveloperKeyboard(plugin, context); }, kKeyboardPopoverSize, true);
    // When the press closed the keyboard, `shown` is false and there is nothing to set up.
    if (auto nav = keyboard_.lock(); shown && nav) {
        // The macro page keeps taking touches while the keyboard shows.
        nav->popoverPresentation().passthroughViews = {macroNav_->view()};
    }
}

// While either program popover shows, the press only closes it, even if it was opened by Save; a
// second press then opens the list.
void PXMockPluginBaseViewController::editButtonPushed() {
    if (dismissProgramPopovers_())
        return;
    AppPluginComponent* plugin = plugin_;
    std::shared_ptr<MacroEditGate> gate = context_.gate;
    developer::togglePopover(*this, programList_, loadButton_, [plugin, gate] {
        auto list = std::make_shared<PXMockProgramViewController>(plugin);
        list->setGate(gate);
        return list;
    });
}

void PXMockPluginBaseViewController::writeButtonPressed() {
    if (dismissProgramPopovers_())
        return;
    AppPluginComponent* plugin = plugin_;
    // The pause is fetched for this instance and copied into the write list, which therefore needs
    // no pointer back to this screen.
    developer::StructuralEdit pause = context_.pause(plugin_);
    developer::togglePopover(*this, programWrite_, saveButton_, [plugin, pause] {
        return std::make_shared<PXMockProgramWriteViewController>(plugin->plugin.get(), pause);
    });
}

} // namespace vesk::morv
