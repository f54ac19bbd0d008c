// View controllers: one screen's view (made on first use), its lifecycle callbacks, child controllers
// (containment), a preferred size, and presentation of other controllers as full-screen screens,
// overlays or popovers (source rectangle, arrow directions, dismissal by a touch outside). Main thread
// only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class Window;
class NavigationController;
class ViewController;

enum class PresentationStyle { FullScreen, OverFullScreen, FormSheet, Popover, Custom };

namespace ArrowDirection {
inline constexpr std::uint32_t Up = 1;    // the arrow points up: the popover sits below its source
inline constexpr std::uint32_t Down = 2;  // above its source
inline constexpr std::uint32_t Left = 4;  // right of its source
inline constexpr std::uint32_t Right = 8; // left of its source
inline constexpr std::uint32_t Any = 15;
inline constexpr std::uint32_t Unknown = 0;
} // namespace ArrowDirection

struct PopoverPresentation {
    std::weak_ptr<View> sourceView;
    Rect sourceRect; // in the source view's coordinates
    std::uint32_t permittedArrowDirections = ArrowDirection::Any;
    Color backgroundColor{1, 1, 1, 1};
    std::function<bool()> shouldDismiss; // asked before a touch outside dismisses; null = yes
    // Views outside the popover that still take touches while it shows (no dismissal then).
    std::vector<std::weak_ptr<View>> passthroughViews;
    std::function<void()> didDismiss; // after a dismissal by a touch outside
    // Set when shown: the direction the arrow points and the popover's frame in the window.
    std::uint32_t arrowDirection = ArrowDirection::Unknown;
    Rect frameInWindow;
};

class Button;

// What a navigation bar shows for a controller: its title (the controller's when empty) or a view in
// its place (centred, at its own width), an optional button in place of the back button and an
// optional button at the bar's right end.
struct NavigationItem {
    std::string title;
    std::shared_ptr<View> titleView;
    std::shared_ptr<Button> leftItem;
    std::shared_ptr<Button> rightItem;
};

// Places a presented screen of the custom presentation style: the frame of the presented view in the
// window, and the look of the view behind it. Its transition hooks may add views of their own to the
// container (the presented view may be moved into one of them) and animate alongside the transition.
class PresentationController {
public:
    virtual ~PresentationController() = default;
    // The view that holds the presented screen while it shows (null outside a presentation).
    std::shared_ptr<View> containerView() const { return m_container.lock(); }
    ViewController* presentedViewController() const { return m_presented; }
    virtual void presentationTransitionWillBegin() {}
    virtual void presentationTransitionDidEnd(bool /*completed*/) {}
    virtual void dismissalTransitionWillBegin() {}
    virtual void dismissalTransitionDidEnd(bool /*completed*/) {}
    virtual Rect frameOfPresentedView(const Rect& windowBounds, Size preferredSize) const {
        (void)preferredSize;
        return windowBounds;
    }
    virtual Color dimmingColor() const { return Color{0, 0, 0, 0.4}; }
    // A touch on the dimmed area outside the presented view dismisses it.
    virtual bool dismissesOnOutsideTouch() const { return false; }

private:
    std::weak_ptr<View> m_container;
    ViewController* m_presented = nullptr;
    friend class Window;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Alive exactly as long as this controller (see View::lifetime).
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    // The view, made by loadView and viewDidLoad on first use.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    void setView(std::shared_ptr<View> view);

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    // Escape was pressed while this is the topmost presented screen and no focused view took the key:
    // true when the screen handled it. Unhandled, a popover (and a presentation that a touch outside
    // dismisses) closes as by such a touch.
    virtual bool escapePressed() { return false; }

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& t) { m_title = t; }
    Size preferredContentSize() const { return m_preferredSize; }
    void setPreferredContentSize(Size s) { m_preferredSize = s; }

    // Containment: the parent adds the child's view to its own view itself. A child whose view lies in
    // the view of a shown parent is shown too: it hears will/did-appear once when it comes into sight
    // (addChild or addSubview, whichever comes last) and will/did-disappear when it leaves (its view
    // removed, or the child removed from its parent). Containers that animate a change call the
    // appearance methods below themselves; a controller never hears the same call twice in a row.
    void addChild(std::shared_ptr<ViewController> child);
    void removeFromParent();
    const std::vector<std::shared_ptr<ViewController>>& children() const { return m_children; }
    ViewController* parent() const { return m_parent; }
    NavigationController* navigationController() const;

    // Presentation.
    PresentationStyle modalPresentationStyle() const { return m_style; }
    void setModalPresentationStyle(PresentationStyle s) { m_style = s; }
    PopoverPresentation& popoverPresentation() { return m_popover; }
    // For the Custom style.
    void setPresentationController(std::shared_ptr<PresentationController> pc) {
        m_presentationController = std::move(pc);
    }
    const std::shared_ptr<PresentationController>& presentationController() const {
        return m_presentationController;
    }
    NavigationItem& navigationItem() { return m_navigationItem; }
    // Presents `vc` above this controller's window content; false when this controller's view is not
    // in a window or something is already presented here.
    bool present(std::shared_ptr<ViewController> vc, bool animated = false);
    // Dismisses what this controller presents, or, when it presents nothing, itself.
    void dismiss(bool animated = false);
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    // The window whose tree holds this controller's view.
    Window* window() const;
    // The transition this controller takes part in (being presented or dismissed, presenting, or a
    // child of a navigation controller that pushes or pops), else null.
    std::shared_ptr<TransitionCoordinator> transitionCoordinator() const;
    // How long an animated presentation or dismissal takes, seconds on the layer's clock.
    static constexpr double kPresentationSeconds = 0.3;
    void setTransitionCoordinator_(std::shared_ptr<TransitionCoordinator> tc) {
        m_transition = std::move(tc);
    }

    // Appearance forwarding (the window and containers call these).
    void beginAppearance_(bool appearing);
    void endAppearance_(bool appearing);
    // The view tree's notices: the views under `root` moved (into or out of a shown parent's view);
    // the views under `root` are about to leave their tree (returns those told will-disappear) and left
    // it (they are told did-disappear).
    static void viewsMoved_(View& root);
    static std::vector<std::shared_ptr<ViewController>> viewsLeaving_(View& root);
    static void viewsLeft_(const std::vector<std::shared_ptr<ViewController>>& leaving);

private:
    enum class Appearance : std::uint8_t { Disappeared, Appearing, Appeared, Disappearing };
    void own_();
    bool inShownParent_() const;
    void appearInShownParent_();

    std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
    std::shared_ptr<View> m_view;
    Appearance m_appearance = Appearance::Disappeared;
    std::string m_title;
    Size m_preferredSize;
    std::vector<std::shared_ptr<ViewController>> m_children;
    ViewController* m_parent = nullptr;
    PresentationStyle m_style = PresentationStyle::FullScreen;
    PopoverPresentation m_popover;
    std::shared_ptr<PresentationController> m_presentationController;
    NavigationItem m_navigationItem;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    std::shared_ptr<View> m_presentationContainer;
    std::shared_ptr<TransitionCoordinator> m_transition;
    friend class Window;
};

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void didShow(NavigationController&, ViewController&, bool /*animated*/) {}
};

// A stack of controllers: the top one's view fills the navigation view below a bar with the top's
// title and a back button (or its own left item). An animated push or pop takes kTransitionSeconds on
// the layer's clock; pushes and pops asked for during it are ignored (a double tap pushes once), and a
// controller already on the stack is not pushed again.
class NavigationController : public ViewController {
public:
    static constexpr double kTransitionSeconds = 0.35;
    explicit NavigationController(std::shared_ptr<ViewController> root);
    // False when the push was ignored.
    bool push(std::shared_ptr<ViewController> vc, bool animated = false);
    bool isTransitioning() const;
    void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { m_delegate = std::move(d); }
    // The bar's title label and back button (for tests and screenshots).
    std::string barTitle() const;
    std::shared_ptr<ViewController> pop(bool animated = false);
    void popToRoot(bool animated = false);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
    ViewController* topViewController() const;
    void setNavigationBarHidden(bool hidden);
    bool isNavigationBarHidden() const { return m_barHidden; }
    static constexpr double kBarHeight = 44.0;

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void showTop_();
    void finishTransition_(bool animated);
    // The coordinator of a push or pop its controllers see while it runs.
    std::shared_ptr<TransitionCoordinator> beginTransition_(bool animated);
    void startTransition_(const std::shared_ptr<TransitionCoordinator>& tc);
    bool m_barHidden = false;
    std::shared_ptr<View> m_bar;
    double m_transitionEnds = -1;
    std::weak_ptr<NavigationControllerDelegate> m_delegate;
};

} // namespace orvane::platform::ui
