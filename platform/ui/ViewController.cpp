/*
 * Runs controllers' lifecycle: views load on first use, and will/did appear and disappear calls
 * reach child controllers whose views lie in the parent's view. Each controller holds an
 * appearance state that beginAppearance_ and endAppearance_ move forward, so repeated notices are
 * dropped. A process-wide map from view to controller lets changes in the view tree find the
 * controllers concerned. The navigation controller keeps its stack as its child list, with the
 * last child on top; push and pop refuse while a transition runs, and otherwise change the stack
 * between the begin and end calls, rebuilding the bar through showTop_.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <unordered_map>

namespace orvane::platform::ui {

// Loads on first call. m_view is set before viewDidLoad runs, so viewDidLoad may call view()
// freely; a loadView override must not call it before it has set a view, or it would recurse. An
// override that sets none gets a plain View.
const std::shared_ptr<View>& ViewController::view() {
    if (!m_view) {
        loadView();
        if (!m_view)
            m_view = std::make_shared<View>();
        own_();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView() {
    m_view = std::make_shared<View>();
}

// Gives the child exactly one parent: it leaves its old one first, so adding an existing child
// again moves it to the end of the list. If this controller is already shown and the child's view
// already lies in its view, the child appears at once; otherwise it waits until its view is
// inserted.
void ViewController::addChild(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this)
        return;
    child->removeFromParent();
    child->m_parent = this;
    m_children.push_back(child);
    child->appearInShownParent_();
}

// Changes only the controller tree; the view stays in its superview unless the caller removes it,
// as pop does.
void ViewController::removeFromParent() {
    if (!m_parent)
        return;
    // The parent's list may hold the last reference, so this one keeps the controller alive
    // through the erase and the did-disappear call.
    auto self = shared_from_this();
    // A child leaving while shown hears will/did-disappear; one already told will-disappear (its parent
    // is going) hears did-disappear now, as its parent no longer forwards it.
    const bool shown = m_appearance == Appearance::Appeared || m_appearance == Appearance::Appearing;
    const bool leaving = shown || m_appearance == Appearance::Disappearing;
    if (shown)
        beginAppearance_(false);
    std::erase_if(m_parent->m_children, [this](auto& c) { return c.get() == this; });
    m_parent = nullptr;
    if (leaving)
        endAppearance_(false);
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

// Asks the loaded view for its root and never loads a view itself. The result is null when the
// tree's root is not a Window.
Window* ViewController::window() const {
    if (!m_view)
        return nullptr;
    return dynamic_cast<Window*>(const_cast<View*>(m_view->rootView()));
}

// Refuses a null controller, a second presentation while one is up, and a controller whose view is
// not in a window.
bool ViewController::present(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc || m_presented)
        return false;
    Window* w = window();
    return w ? w->presentFrom_(*this, std::move(vc), animated) : false;
}

// Works from both ends: a controller that presented another dismisses that one, while a presented
// controller with nothing on top passes the call to its presenter, which then takes the first
// branch.
void ViewController::dismiss(bool animated) {
    if (m_presented) {
        if (Window* w = window())
            w->dismissFrom_(*this, animated);
        return;
    }
    if (m_presenting)
        m_presenting->dismiss(animated);
}

// The nearest coordinator wins, starting with this controller, so children of a navigation
// controller see the one it sets during a push or pop.
std::shared_ptr<TransitionCoordinator> ViewController::transitionCoordinator() const {
    for (const ViewController* c = this; c; c = c->m_parent)
        if (c->m_transition)
            return c->m_transition;
    return nullptr;
}

// ---- appearance ----

namespace {

// The controller whose view each loaded view is (for the tree's notices of views that come and go).
std::unordered_map<const View*, ViewController*>& viewOwners() {
    // Never destroyed: controllers that outlive the program's statics still find it.
    static auto* owners = new std::unordered_map<const View*, ViewController*>;
    return *owners;
}

// Every view of the tree under `root` (itself first), parents before their subviews.
template <typename Visit> void forEachView(View& root, Visit visit) {
    // Holds raw pointers, so visit must not change the tree; the callers here only collect
    // controllers and run callbacks afterwards. Subviews are pushed in reverse so that for
    // subviews A, B the pop order is A, all below A, then B.
    std::vector<View*> stack{&root};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        visit(*v);
        const auto& subviews = v->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            stack.push_back(it->get());
    }
}

} // namespace

void ViewController::own_() {
    if (m_view)
        viewOwners()[m_view.get()] = this;
}

ViewController::~ViewController() {
    if (m_view) {
        auto it = viewOwners().find(m_view.get());
        // Another controller may have taken over the same view since, and its entry must stay.
        if (it != viewOwners().end() && it->second == this)
            viewOwners().erase(it);
    }
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (m_view) {
        auto it = viewOwners().find(m_view.get());
        if (it != viewOwners().end() && it->second == this)
            viewOwners().erase(it);
    }
    // The old view's entry has to go before this assignment, which may free the view and leave a
    // dangling key in the map.
    m_view = std::move(view);
    own_();
}

// A child is shown while its parent is and its view lies in its parent's view.
bool ViewController::inShownParent_() const {
    return m_parent != nullptr && m_parent->m_appearance == Appearance::Appeared && m_view &&
           m_parent->m_view && m_view->isDescendantOf(*m_parent->m_view);
}

// Sends will and did together, for a child that joins a parent which has already appeared. While
// the parent is still Appearing nothing happens here, because the parent's own endAppearance_
// brings the child along.
void ViewController::appearInShownParent_() {
    if (m_appearance != Appearance::Disappeared || !inShownParent_())
        return;
    beginAppearance_(true);
    endAppearance_(true);
}

// The state is set before the callback, so a nested call for the same direction returns at once. A
// reversal is allowed: Appearing can turn to Disappearing without passing through Appeared. The
// controller hears the call before its children do.
void ViewController::beginAppearance_(bool appearing) {
    if (appearing) {
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        m_appearance = Appearance::Appearing;
        viewWillAppear(false);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
        viewWillDisappear(false);
    }
    const auto children = m_children; // a callback may add or remove children
    // The parent is checked again because the list is a copy and a callback may have removed the
    // child. Testing isViewLoaded first keeps the forwarding from loading views that were never
    // needed.
    for (auto& c : children)
        if (c->m_parent == this && c->isViewLoaded() && m_view && c->view()->isDescendantOf(*m_view))
            c->beginAppearance_(appearing);
}

void ViewController::endAppearance_(bool appearing) {
    if (appearing) {
        if (m_appearance == Appearance::Appeared)
            return;
        // Catches up a controller that missed the begin call, such as a child whose view was
        // inserted between its parent's begin and end, so did-appear never comes without
        // will-appear.
        if (m_appearance != Appearance::Appearing)
            beginAppearance_(true);
        m_appearance = Appearance::Appeared;
        viewDidAppear(false);
    } else {
        if (m_appearance == Appearance::Disappeared)
            return;
        if (m_appearance != Appearance::Disappearing)
            beginAppearance_(false);
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(false);
    }
    const auto children = m_children;
    for (auto& c : children)
        if (c->m_parent == this && c->isViewLoaded() && m_view && c->view()->isDescendantOf(*m_view))
            c->endAppearance_(appearing);
}

// Brings child controllers in line after views under root have moved. Controllers without a parent
// are skipped, and those in the middle of Appearing or Disappearing are left to whoever started
// that change. Strong references are collected first because the callbacks below may drop
// controllers or alter the tree.
void ViewController::viewsMoved_(View& root) {
    std::vector<std::shared_ptr<ViewController>> owned;
    forEachView(root, [&](View& v) {
        auto it = viewOwners().find(&v);
        if (it == viewOwners().end() || it->second->m_parent == nullptr)
            return;
        if (auto c = it->second->weak_from_this().lock())
            owned.push_back(std::move(c));
    });
    // Parents come first: a child whose parent appears here appears with it and is then left alone.
    for (auto& c : owned) {
        const ViewController* parent = c->m_parent;
        if (parent == nullptr)
            continue;
        if (c->m_appearance == Appearance::Disappeared) {
            c->appearInShownParent_();
            continue;
        }
        // An Appearing parent counts as showing, so a child that is already up is not told to
        // disappear while its parent is on its way in.
        const bool parentShowing =
            parent->m_appearance == Appearance::Appeared || parent->m_appearance == Appearance::Appearing;
        if (c->m_appearance == Appearance::Appeared &&
            !(parentShowing && parent->m_view && c->m_view->isDescendantOf(*parent->m_view))) {
            c->beginAppearance_(false);
            c->endAppearance_(false);
        }
    }
}

// First half of a pair: call it while the views are still in the tree, remove them, then hand the
// returned list to viewsLeft_. The list keeps the controllers alive in between. Those already
// Disappearing are left out, so a pop that began the change itself sends no second notice.
std::vector<std::shared_ptr<ViewController>> ViewController::viewsLeaving_(View& root) {
    std::vector<std::shared_ptr<ViewController>> leaving;
    forEachView(root, [&](View& v) {
        auto it = viewOwners().find(&v);
        if (it == viewOwners().end() || it->second->m_parent == nullptr)
            return;
        const Appearance a = it->second->m_appearance;
        if (a != Appearance::Appeared && a != Appearance::Appearing)
            return;
        if (auto c = it->second->weak_from_this().lock())
            leaving.push_back(std::move(c));
    });
    for (auto& c : leaving)
        c->beginAppearance_(false);
    return leaving;
}

void ViewController::viewsLeft_(const std::vector<std::shared_ptr<ViewController>>& leaving) {
    for (auto& c : leaving)
        c->endAppearance_(false);
}

// --- navigation ---

namespace {
// Lays out the bar and the top controller's view. It tells subviews apart by tag: -1 is the bar,
// and within the bar 1 is the title label, 2 the back button, 3 the left item, 4 the right item
// and 5 a custom title view.
class NavigationView : public View {
public:
    // Set by loadView; layout does nothing while it is null.
    NavigationController* owner = nullptr;
    void layoutSubviews() override;
};
} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root)
        addChild(std::move(root));
}

ViewController* NavigationController::topViewController() const {
    return children().empty() ? nullptr : children().back().get();
}

void NavigationController::loadView() {
    auto v = std::make_shared<NavigationView>();
    v->owner = this;
    m_bar = std::make_shared<View>();
    m_bar->setBackgroundColor(Color::rgb255(27, 33, 49, 0.95));
    auto title = std::make_shared<Label>();
    title->setTag(1);
    title->setTextAlignment(TextAlignment::Center);
    title->setTextColor({1, 1, 1, 1});
    m_bar->addSubview(title);
    auto back = std::make_shared<Button>();
    back->setTag(2);
    back->setTitle("< Back");
    back->addTarget(
        this, [this](Control&, std::uint32_t) { pop(); }, ControlEvent::TouchUpInside);
    m_bar->addSubview(back);
    v->addSubview(m_bar);
    // The view must be set before showTop_, which returns early while no view is loaded and would
    // otherwise leave the bar without its tag and the stack's top view out of the tree.
    setView(v);
    showTop_();
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    m_barHidden = hidden;
    if (isViewLoaded())
        view()->setNeedsLayout();
}

void NavigationView::layoutSubviews() {
    if (!owner)
        return;
    const Rect b = bounds();
    // The bar reaches up under the top safe-area inset; its items sit below it, inside the sides' insets.
    const EdgeInsets safe = safeAreaInsets();
    const double items = owner->isNavigationBarHidden() ? 0.0 : NavigationController::kBarHeight;
    // A hidden bar gives up the inset as well, so the top view then starts at 0 and fills the
    // whole height.
    const double bar = items > 0 ? items + safe.top : 0.0;
    auto& subs = subviews();
    for (auto& s : subs) {
        if (s->tag() == -1)
            continue;
        if (ViewController* top = owner->topViewController(); top && top->isViewLoaded() && s == top->view())
            s->setFrame({0, bar, b.width(), b.height() - bar});
    }
    // The title keeps clear of the bar's buttons; without any it may take nearly the whole bar (narrow
    // popovers).
    ViewController* shown = owner->topViewController();
    const bool backShown =
        owner->viewControllers().size() >= 2 && !(shown && shown->navigationItem().leftItem);
    const bool sideItems =
        backShown || (shown && (shown->navigationItem().leftItem || shown->navigationItem().rightItem));
    // In a bar 320 wide without side insets, the title gets x 80 and width 160 beside buttons, or
    // x 8 and width 304 without. The width is clamped at 0 for bars too narrow for both sides.
    const double side = sideItems ? 80.0 : 8.0;
    for (auto& s : subs) {
        if (s->tag() != -1)
            continue;
        s->setHidden(bar == 0);
        s->setFrame({0, 0, b.width(), bar});
        for (auto& item : s->subviews()) {
            if (item->tag() == 1)
                item->setFrame({side + safe.left, safe.top,
                                std::max(0.0, b.width() - 2 * side - safe.left - safe.right), items});
            // Bar items are at least 80 points wide; wider ones (a segmented control) keep their width.
            const double itemWidth = std::max(80.0, item->bounds().width());
            if (item->tag() == 3)
                item->setFrame({safe.left, safe.top, itemWidth, items});
            if (item->tag() == 4)
                item->setFrame({b.width() - safe.right - itemWidth, safe.top, itemWidth, items});
            // A custom title view keeps its own size and is centred on the full width, whatever
            // the side items take: 120 wide in a 320 bar puts it at x 100.
            if (item->tag() == 5) {
                const Size size = item->bounds().size;
                item->setFrame({(b.width() - size.width) / 2, safe.top + (items - size.height) / 2,
                                size.width, size.height});
            }
            if (item->tag() == 2) {
                item->setFrame({safe.left, safe.top, 80, items});
                ViewController* top = owner->topViewController();
                item->setHidden(owner->viewControllers().size() < 2 ||
                                (top && top->navigationItem().leftItem));
            }
        }
    }
}

// Rebuilds what is on screen from the stack: takes out the children's views, puts the top one at
// index 0 beneath the bar, and swaps the bar items. Calling it again with the same top is fine and
// picks up a changed title or items. The top controller's view is loaded here if it was not yet.
void NavigationController::showTop_() {
    if (!isViewLoaded())
        return;
    auto& v = view();
    for (auto& c : children())
        if (c->isViewLoaded() && c->view()->superview() == v.get())
            c->view()->removeFromSuperview();
    if (ViewController* top = topViewController()) {
        v->insertSubview(top->view(), 0);
        const std::string& title =
            top->navigationItem().title.empty() ? top->title() : top->navigationItem().title;
        // The left item of the top controller stands in for the back button.
        for (auto& item : std::vector(m_bar->subviews()))
            if (item->tag() == 3 || item->tag() == 4 || item->tag() == 5)
                item->removeFromSuperview();
        const auto& titleView = top->navigationItem().titleView;
        for (auto& item : m_bar->subviews())
            if (item->tag() == 1) {
                // The text is set even when a title view hides the label, so barTitle still
                // returns it. The cast relies on tag 1 being used for the Label made in loadView
                // alone.
                static_cast<Label&>(*item).setText(title);
                item->setHidden(titleView != nullptr);
            }
        if (titleView) {
            titleView->setTag(5);
            m_bar->addSubview(titleView);
        }
        if (auto left = top->navigationItem().leftItem) {
            left->setTag(3);
            m_bar->addSubview(left);
        }
        if (auto right = top->navigationItem().rightItem) {
            right->setTag(4);
            m_bar->addSubview(right);
        }
    }
    m_bar->setTag(-1);
    v->bringSubviewToFront(*m_bar);
    v->setNeedsLayout();
}

// A negative end time means no transition. The clock is compared too, so the controller accepts a
// new push or pop once the time is up, even if the queued completion has not run yet.
bool NavigationController::isTransitioning() const {
    return m_transitionEnds >= 0 && uiClock().now() < m_transitionEnds;
}

std::string NavigationController::barTitle() const {
    if (!m_bar)
        return {};
    for (auto& item : m_bar->subviews())
        if (item->tag() == 1)
            return static_cast<Label&>(*item).text();
    return {};
}

// Tells the delegate which controller is on top when the transition is over. Without animation
// this happens before push or pop returns; with it, after the transition time. The queued task
// holds the controller weakly, so it does not prolong its life.
void NavigationController::finishTransition_(bool animated) {
    auto weak = std::weak_ptr<ViewController>(shared_from_this());
    auto done = [weak, animated] {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (!self)
            return;
        self->m_transitionEnds = -1;
        auto d = self->m_delegate.lock();
        if (d && self->topViewController())
            d->didShow(*self, *self->topViewController(), animated);
    };
    if (!animated) {
        done();
        return;
    }
    m_transitionEnds = uiClock().now() + kTransitionSeconds;
    MainQueue::after(kTransitionSeconds, done);
}

// Called before the will-callbacks so that they can find the coordinator through
// transitionCoordinator(). startTransition_ follows once the stack and views have changed.
std::shared_ptr<TransitionCoordinator> NavigationController::beginTransition_(bool animated) {
    auto tc = std::make_shared<TransitionCoordinator>(animated ? kTransitionSeconds : 0.0);
    setTransitionCoordinator_(tc);
    return tc;
}

void NavigationController::startTransition_(const std::shared_ptr<TransitionCoordinator>& tc) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<TransitionCoordinator> weakTc = tc;
    tc->start_([weak, weakTc] {
        auto self = weak.lock();
        // Clears the coordinator only if it is still the current one; a later push or pop may have
        // set its own by then.
        if (self && self->transitionCoordinator() == weakTc.lock())
            self->setTransitionCoordinator_(nullptr);
    });
}

// Refuses a controller already in the stack, since addChild would silently move it to the top.
bool NavigationController::push(std::shared_ptr<ViewController> vc, bool animated) {
    if (!vc || isTransitioning())
        return false;
    for (auto& c : children())
        if (c == vc)
            return false;
    ViewController* old = topViewController();
    const bool visible = isViewLoaded() && window();
    auto tc = beginTransition_(animated && visible && old);
    if (old && visible)
        old->beginAppearance_(false);
    addChild(vc);
    // Begins before showTop_ inserts the view: in the Appearing state the controller is passed
    // over by viewsMoved_, and its did-appear comes from the end call below.
    if (visible)
        vc->beginAppearance_(true);
    showTop_();
    if (old && visible)
        old->endAppearance_(false);
    if (visible)
        vc->endAppearance_(true);
    if (animated && visible && old) {
        // The new screen slides in from the right.
        auto& v = vc->view();
        const Rect f = v->frame();
        // Starts one width to the right and animates back: a view 400 wide centred at 200 jumps to
        // 600 and moves to 200. The changes run at once, so capturing by reference is sound.
        v->setCenter({v->center().x + f.width(), v->center().y});
        View::animate(kTransitionSeconds, [&] { v->setCenter({v->center().x - f.width(), v->center().y}); });
    }
    startTransition_(tc);
    finishTransition_(animated && visible);
    return true;
}

// The root is never popped. The old view leaves the tree at once, even when animated; the flag
// sets the coordinator's duration and how long further pushes and pops are refused.
std::shared_ptr<ViewController> NavigationController::pop(bool animated) {
    if (children().size() < 2 || isTransitioning())
        return nullptr;
    auto old = children().back();
    const bool visible = isViewLoaded() && window();
    ViewController* next = children()[children().size() - 2].get();
    auto tc = beginTransition_(animated && visible);
    if (visible) {
        old->beginAppearance_(false);
        next->beginAppearance_(true);
    }
    if (old->isViewLoaded())
        old->view()->removeFromSuperview();
    // Sends the old controller its did-disappear, as it is already Disappearing when visible; the
    // end call further down then finds nothing left to do.
    old->removeFromParent();
    showTop_();
    if (visible) {
        old->endAppearance_(false);
        next->endAppearance_(true);
    }
    startTransition_(tc);
    finishTransition_(animated && visible);
    return old;
}

void NavigationController::popToRoot(bool animated) {
    // Only the last pop is animated, because an animated one would block those after it. With four
    // controllers, the pops at sizes 4 and 3 are immediate and the one at size 2 animates.
    while (children().size() > 1 && !isTransitioning())
        pop(animated && children().size() == 2);
}

// Runs before beginAppearance_ walks the children, so the top view is in place by then and its
// controller gets the will-appear call too.
void NavigationController::viewWillAppear(bool) {
    showTop_();
}

} // namespace orvane::platform::ui
