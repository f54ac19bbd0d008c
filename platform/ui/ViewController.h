// View controllers: one screen's view (made on first use), its lifecycle callbacks, child controllers
// (containment), a preferred size, and presentation of other controllers as full-screen screens,
// overlays or popovers (source rectangle, arrow directions, dismissal by a touch outside). Main thread
// only.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class Window;
class NavigationController;

enum class PresentationStyle { FullScreen, OverFullScreen, FormSheet, Popover };

namespace ArrowDirection {
inline constexpr std::uint32_t Up = 1;     // the arrow points up: the popover sits below its source
inline constexpr std::uint32_t Down = 2;   // above its source
inline constexpr std::uint32_t Left = 4;   // right of its source
inline constexpr std::uint32_t Right = 8;  // left of its source
inline constexpr std::uint32_t Any = 15;
inline constexpr std::uint32_t Unknown = 0;
}  // namespace ArrowDirection

struct PopoverPresentation {
    std::weak_ptr<View> sourceView;
    Rect sourceRect;  // in the source view's coordinates
    std::uint32_t permittedArrowDirections = ArrowDirection::Any;
    Color backgroundColor{1, 1, 1, 1};
    std::function<bool()> shouldDismiss;  // asked before a touch outside dismisses; null = yes
    std::function<void()> didDismiss;     // after a dismissal by a touch outside
    // Set when shown: the direction the arrow points and the popover's frame in the window.
    std::uint32_t arrowDirection = ArrowDirection::Unknown;
    Rect frameInWindow;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, made by loadView and viewDidLoad on first use.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return static_cast<bool>(m_view); }
    void setView(std::shared_ptr<View> view) { m_view = std::move(view); }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& t) { m_title = t; }
    Size preferredContentSize() const { return m_preferredSize; }
    void setPreferredContentSize(Size s) { m_preferredSize = s; }

    // Containment: the parent adds the child's view to its own view itself.
    void addChild(std::shared_ptr<ViewController> child);
    void removeFromParent();
    const std::vector<std::shared_ptr<ViewController>>& children() const { return m_children; }
    ViewController* parent() const { return m_parent; }
    NavigationController* navigationController() const;

    // Presentation.
    PresentationStyle modalPresentationStyle() const { return m_style; }
    void setModalPresentationStyle(PresentationStyle s) { m_style = s; }
    PopoverPresentation& popoverPresentation() { return m_popover; }
    // Presents `vc` above this controller's window content; false when this controller's view is not
    // in a window or something is already presented here.
    bool present(std::shared_ptr<ViewController> vc, bool animated = false);
    // Dismisses what this controller presents, or, when it presents nothing, itself.
    void dismiss(bool animated = false);
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    // The window whose tree holds this controller's view.
    Window* window() const;

    // Appearance forwarding (the window and containers call these).
    void beginAppearance_(bool appearing);
    void endAppearance_(bool appearing);

private:
    std::shared_ptr<View> m_view;
    std::string m_title;
    Size m_preferredSize;
    std::vector<std::shared_ptr<ViewController>> m_children;
    ViewController* m_parent = nullptr;
    PresentationStyle m_style = PresentationStyle::FullScreen;
    PopoverPresentation m_popover;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    std::shared_ptr<View> m_presentationContainer;
    friend class Window;
};

// A stack of controllers: the top one's view fills the navigation view below a bar with the top's
// title and a back button.
class NavigationController : public ViewController {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root);
    void push(std::shared_ptr<ViewController> vc, bool animated = false);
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
    bool m_barHidden = false;
    std::shared_ptr<View> m_bar;
};

}  // namespace orvane::platform::ui
