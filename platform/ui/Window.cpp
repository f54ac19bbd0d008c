/*
 * Runs a window's root screen, the screens presented over it, and the routing of touches, keys,
 * wheel turns and hover to views and gesture recognisers. Each presentation puts a covering
 * container above the root view; the presenter owns the presented controller, which owns its
 * container until dismissal. Input goes by hit test or focus, except that Escape falls to the
 * topmost presented screen. A touch is recorded when it begins, and its later phases follow that
 * record, not a new hit test. Recognisers hear a phase before views do, so one that recognises can
 * take the touch away from its view.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WheelTarget.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvane::platform::ui {

namespace {

// The arrow's height runs from the popover's edge to the tip and its width along that edge, so
// left and right arrows swap the two in their frames.
constexpr double kArrowHeight = 13.0;
constexpr double kArrowWidth = 26.0;
// Gap kept between a popover and the edge of the area it is placed in.
constexpr double kPopoverMargin = 10.0;

// Covers the window behind a presented screen. For popovers it is clear and a touch on it (outside the
// popover) dismisses; for overlays it dims and swallows touches.
class PresentationContainer : public View {
public:
    // Plain pointers, as the container owns neither controller. The presenter holds the presented
    // one and that one holds this container, so an owning pointer here would close a cycle.
    ViewController* presenter = nullptr;
    ViewController* presented = nullptr;
    bool popover = false;
    std::shared_ptr<View> content;
    std::shared_ptr<View> arrow;

    bool dismissesOnTouch = false; // custom presentations that ask for it

    // A hit on anything but the container itself belongs to the presented screen or its
    // surroundings and stands. Only a popover's bare container goes on to try the passthrough
    // views.
    View* hitTest(Point p, const TouchEvent* event) override {
        View* hit = View::hitTest(p, event);
        if (hit != this || !popover || !presented)
            return hit;
        // Outside the popover: a passthrough view there takes the touch (and nothing is dismissed).
        for (auto& weak : presented->popoverPresentation().passthroughViews) {
            // A passthrough view that is gone, or that now lies in another tree, is skipped. The
            // others are tried in list order, and one that finds no hit leaves the touch to the
            // next.
            auto pass = weak.lock();
            if (!pass || pass->rootView() != rootView())
                continue;
            // The point goes through window coordinates (null as the target), since the
            // passthrough view usually shares no close parent with the container.
            const Point local = pass->convertPointFrom(convertPoint(p, nullptr), nullptr);
            if (View* h = pass->hitTest(local, event))
                return h;
        }
        return hit;
    }

    void touchesBegan(const TouchSet& touches, const TouchEvent&) override {
        // Touches that began on the presented screen and were passed up are not outside touches.
        if (touches.empty() || (content && content->frame().contains(touches.front()->locationInView(this))))
            return;
        dismissAsByOutsideTouch();
    }
    // What a touch outside the presented screen does; true when that closes it.
    bool dismissAsByOutsideTouch() {
        // A custom presentation closes without being asked: shouldDismiss and didDismiss are used
        // for popovers alone.
        if (dismissesOnTouch && presenter) {
            presenter->dismiss();
            return true;
        }
        if (!popover || !presenter || !presented)
            return false;
        auto& pop = presented->popoverPresentation();
        // A refusal also returns true: the popover stays, and dispatchKey counts the Escape as
        // handled.
        if (pop.shouldDismiss && !pop.shouldDismiss())
            return true;
        // Copied before the dismissal, which drops the presenter's hold on the presented
        // controller; the popover settings live inside that controller and may go with it.
        auto callback = pop.didDismiss;
        presenter->dismiss();
        if (callback)
            callback();
        return true;
    }
    // The outside touch has done its work when it began, so its later phases do nothing.
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}
};

// Draws a filled triangle across its whole bounds, with the tip at the middle of the side the
// direction names and the base on the opposite side, against the popover.
class ArrowView : public View {
public:
    std::uint32_t direction = ArrowDirection::Up;
    Color color{1, 1, 1, 1};
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect&) override {
        const Rect b = bounds();
        std::vector<Point> pts;
        switch (direction) {
        case ArrowDirection::Up:
            pts = {{b.minX(), b.maxY()}, {b.midX(), b.minY()}, {b.maxX(), b.maxY()}};
            break;
        case ArrowDirection::Down:
            pts = {{b.minX(), b.minY()}, {b.midX(), b.maxY()}, {b.maxX(), b.minY()}};
            break;
        case ArrowDirection::Left:
            pts = {{b.maxX(), b.minY()}, {b.minX(), b.midY()}, {b.maxX(), b.maxY()}};
            break;
        // Takes Right, and also Unknown, whose arrow is never added to a container.
        default:
            pts = {{b.minX(), b.minY()}, {b.maxX(), b.midY()}, {b.minX(), b.maxY()}};
            break;
        }
        Path p;
        p.addPolygon(pts);
        ctx.fillPath(p, color);
    }
};

// Places a popover of `size` next to `source` (window coordinates) inside `area`; the first permitted
// direction where it fits wins, else the permitted one with the most room, the popover made as small
// as that room along the arrow's axis so that none of it lies outside the area.
std::uint32_t placePopover(const Rect& area, const Rect& source, Size size, std::uint32_t permitted,
                           Rect& frame) {
    // With no known direction permitted, all four are. This also guarantees that the list of
    // options below is not empty, which the fallback relies on when it dereferences its iterator.
    if ((permitted & ArrowDirection::Any) == 0)
        permitted = ArrowDirection::Any;
    struct Option {
        std::uint32_t dir;
        double room;
        bool fits;
        Rect frame;
    };
    // Works out one direction. The room is what remains between source and area edge after the
    // arrow and the margin, and fitting is judged along the arrow's axis only; across it the
    // popover is slid back inside the margins.
    auto place = [&](std::uint32_t dir, Size s) {
        // The upper bound is never below the lower one, as std::clamp requires. A popover too wide
        // for the area therefore starts at the left margin.
        auto clampX = [&](double x) {
            return std::clamp(x, area.minX() + kPopoverMargin,
                              std::max(area.minX() + kPopoverMargin, area.maxX() - kPopoverMargin - s.width));
        };
        auto clampY = [&](double y) {
            return std::clamp(
                y, area.minY() + kPopoverMargin,
                std::max(area.minY() + kPopoverMargin, area.maxY() - kPopoverMargin - s.height));
        };
        Option o{dir, 0, false, {}};
        switch (dir) {
        case ArrowDirection::Up:
            // For an area 1024 by 768, a source spanning x 100 to 140 and y 300 to 340, and a size
            // of 320 by 480: Up has 768 - 340 - 13 - 10 = 405 and Down 277, both under 480. Left
            // has 861, enough for 320, so the popover goes to x 153, y 80.
            o.room = area.maxY() - source.maxY() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= s.height;
            o.frame = {clampX(source.midX() - s.width / 2), source.maxY() + kArrowHeight, s.width, s.height};
            break;
        case ArrowDirection::Down:
            o.room = source.minY() - area.minY() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= s.height;
            o.frame = {clampX(source.midX() - s.width / 2), source.minY() - kArrowHeight - s.height, s.width,
                       s.height};
            break;
        case ArrowDirection::Left:
            o.room = area.maxX() - source.maxX() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= s.width;
            o.frame = {source.maxX() + kArrowHeight, clampY(source.midY() - s.height / 2), s.width, s.height};
            break;
        default:
            o.room = source.minX() - area.minX() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= s.width;
            o.frame = {source.minX() - kArrowHeight - s.width, clampY(source.midY() - s.height / 2), s.width,
                       s.height};
            break;
        }
        return o;
    };
    std::vector<Option> options;
    // This order is the preference: below the source, above it, to its right, to its left.
    for (std::uint32_t dir :
         {ArrowDirection::Up, ArrowDirection::Down, ArrowDirection::Left, ArrowDirection::Right})
        if (permitted & dir)
            options.push_back(place(dir, size));
    auto it = std::find_if(options.begin(), options.end(), [](auto& o) { return o.fits; });
    if (it == options.end()) {
        // For an area 400 by 500, a source spanning x 180 to 220 and y 200 to 240, and a size of
        // 320 by 480, nothing fits. Up has the most room, 237, so the height becomes 237 and the
        // popover spans y 253 to 490, ten points from the edge. On equal room the earlier
        // direction wins.
        it = std::max_element(options.begin(), options.end(),
                              [](auto& a, auto& b) { return a.room < b.room; });
        const bool vertical = it->dir == ArrowDirection::Up || it->dir == ArrowDirection::Down;
        // Only the side along the arrow shrinks. The room can be negative when the source lies
        // near or beyond the edge, hence the least size of 1. Placing again is needed because the
        // frame depends on the size.
        Size smaller = size;
        (vertical ? smaller.height : smaller.width) = std::max(1.0, std::floor(it->room));
        *it = place(it->dir, smaller);
    }
    frame = it->frame;
    return it->dir;
}

} // namespace

namespace {
// Built on first use, so a window constructed during static initialisation finds it ready. It
// holds plain pointers in order of construction; the constructor and destructor keep it exact.
std::vector<Window*>& windowList() {
    static std::vector<Window*> windows;
    return windows;
}
} // namespace

Window::Window(const Rect& frame) : View(frame) {
    windowList().push_back(this);
}

Window::~Window() {
    std::erase(windowList(), this);
}

// Returns a copy, so a caller's loop survives windows being made or destroyed meanwhile, but the
// pointers in it do not keep a window alive.
std::vector<Window*> Window::allWindows() {
    return windowList();
}

// Swaps the root screen, with the old one fully gone before the new one's view is loaded. Null
// leaves the window without a root. An old root whose view was never loaded is dropped without
// loading it.
void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (m_root && m_root->isViewLoaded()) {
        m_root->beginAppearance_(false);
        m_root->view()->removeFromSuperview();
        m_root->endAppearance_(false);
    }
    m_root = std::move(vc);
    if (!m_root)
        return;
    auto& v = m_root->view();
    v->setFrame(bounds());
    m_root->beginAppearance_(true);
    // Index 0 puts the root view beneath any presentation containers already in the window.
    insertSubview(v, 0);
    m_root->endAppearance_(true);
}

void Window::layoutSubviews() {
    if (m_root && m_root->isViewLoaded()) {
        m_root->viewWillLayoutSubviews();
        m_root->view()->setFrame(bounds());
    }
    // The containers cover the window, so they have to follow its size for outside touches and
    // dimming to reach its edges.
    for (auto& s : subviews())
        if (auto* c = dynamic_cast<PresentationContainer*>(s.get()))
            c->setFrame(bounds());
}

namespace {

// Hands the coordinator of a transition to its two controllers, and takes it back when it ends.
std::shared_ptr<TransitionCoordinator> beginTransition(ViewController& presenter, ViewController& presented,
                                                       bool animated) {
    // Without animation the duration is zero, and the same begin, start and end path serves both
    // cases.
    auto tc = std::make_shared<TransitionCoordinator>(animated ? ViewController::kPresentationSeconds : 0.0);
    presenter.setTransitionCoordinator_(tc);
    presented.setTransitionCoordinator_(tc);
    return tc;
}

std::function<void()> endTransition(ViewController& presenter, ViewController& presented,
                                    std::function<void()> then) {
    // Weak references, so a running transition does not keep a closed screen alive. The
    // coordinator is taken back before the follow-up runs, so a did-end hook no longer finds this
    // transition on the controllers.
    std::weak_ptr<ViewController> a = presenter.weak_from_this(), b = presented.weak_from_this();
    return [a, b, then = std::move(then)] {
        for (auto& weak : {a, b})
            if (auto c = weak.lock())
                c->setTransitionCoordinator_(nullptr);
        if (then)
            then();
    };
}

} // namespace

// Builds the container, works out the presented view's frame from the style, links the two
// controllers, and only then brings the view into the window and starts the transition.
bool Window::presentFrom_(ViewController& presenter, std::shared_ptr<ViewController> vc, bool animated) {
    auto container = std::make_shared<PresentationContainer>();
    container->setFrame(bounds());
    container->presenter = &presenter;
    container->presented = vc.get();
    // Loading comes first because viewDidLoad may still set the style, the preferred size or the
    // popover settings read below.
    auto& content = vc->view();
    const PresentationStyle style = vc->modalPresentationStyle();
    const Rect area = bounds();
    if (style == PresentationStyle::Popover) {
        container->popover = true;
        auto& pop = vc->popoverPresentation();
        Rect source = pop.sourceRect;
        auto sourceView = pop.sourceView.lock();
        // A null target converts to window coordinates. Without a source view the rectangle is
        // taken to be in window coordinates already.
        if (sourceView)
            source = sourceView->convertRect(pop.sourceRect, nullptr);
        // Both sides must be empty: a rectangle of zero width but some height still gives the
        // arrow something to point at.
        const bool sourceless =
            !sourceView && pop.sourceRect.size.width <= 0 && pop.sourceRect.size.height <= 0;
        Size size = vc->preferredContentSize();
        if (size.width <= 0 || size.height <= 0)
            size = {320, 480};
        // Leaves a margin on both sides: a window 300 wide allows 280. This caps the side across
        // the arrow, which placePopover does not shrink.
        size.width = std::min(size.width, std::max(1.0, area.width() - 2 * kPopoverMargin));
        size.height = std::min(size.height, std::max(1.0, area.height() - 2 * kPopoverMargin));
        Rect frame;
        if (sourceless) {
            // Nothing to point at: the popover rises from the bottom of the safe area, without an arrow.
            const Rect safe = safeAreaRect();
            // With a safe area spanning x 0 to 400 and ending at y 766, a 320 by 480 popover gets
            // x 40 and y 766 - 10 - 480 = 276. The lower limit keeps its top inside the window
            // when the safe area is short.
            frame = {std::floor(safe.midX() - size.width / 2),
                     std::max(area.minY(), safe.maxY() - kPopoverMargin - size.height), size.width,
                     size.height};
            pop.arrowDirection = ArrowDirection::Unknown;
        } else {
            pop.arrowDirection = placePopover(area, source, size, pop.permittedArrowDirections, frame);
        }
        pop.frameInWindow = frame;
        content->setFrame(frame);
        // A background the screen chose itself is kept; only a clear one takes the popover's
        // colour. The corner radius below follows the same rule.
        if (content->backgroundColor().isClear())
            content->setBackgroundColor(pop.backgroundColor);
        content->layer().setCornerRadius(content->layer().cornerRadius() > 0 ? content->layer().cornerRadius()
                                                                             : 8);
        auto arrow = std::make_shared<ArrowView>();
        arrow->direction = pop.arrowDirection;
        arrow->color = pop.backgroundColor;
        // The arrow is no touch target of its own, and it lies outside the content frame that the
        // container checks for outside touches.
        arrow->setUserInteractionEnabled(false);
        // The arrow sits against the popover's edge, centred on the source but kept clear of the
        // rounded corners. With a popover spanning x 10 to 330 and a source centred at 20, the
        // centre is held at 36, so the arrow spans 23 to 49.
        switch (pop.arrowDirection) {
        case ArrowDirection::Up:
            arrow->setFrame(
                {std::clamp(source.midX(), frame.minX() + kArrowWidth, frame.maxX() - kArrowWidth) -
                     kArrowWidth / 2,
                 frame.minY() - kArrowHeight, kArrowWidth, kArrowHeight});
            break;
        case ArrowDirection::Down:
            arrow->setFrame(
                {std::clamp(source.midX(), frame.minX() + kArrowWidth, frame.maxX() - kArrowWidth) -
                     kArrowWidth / 2,
                 frame.maxY(), kArrowWidth, kArrowHeight});
            break;
        case ArrowDirection::Left:
            arrow->setFrame(
                {frame.minX() - kArrowHeight,
                 std::clamp(source.midY(), frame.minY() + kArrowWidth, frame.maxY() - kArrowWidth) -
                     kArrowWidth / 2,
                 kArrowHeight, kArrowWidth});
            break;
        default:
            arrow->setFrame(
                {frame.maxX(),
                 std::clamp(source.midY(), frame.minY() + kArrowWidth, frame.maxY() - kArrowWidth) -
                     kArrowWidth / 2,
                 kArrowHeight, kArrowWidth});
            break;
        }
        if (!sourceless) {
            container->addSubview(arrow);
            container->arrow = arrow;
        }
    } else if (style == PresentationStyle::Custom && vc->presentationController()) {
        // A custom style with no presentation controller set does not come here; it fills the
        // window through the last branch.
        auto& pc = *vc->presentationController();
        container->setBackgroundColor(pc.dimmingColor());
        container->dismissesOnTouch = pc.dismissesOnOutsideTouch();
        content->setFrame(pc.frameOfPresentedView(area, vc->preferredContentSize()));
    } else if (style == PresentationStyle::FormSheet) {
        container->setBackgroundColor({0, 0, 0, 0.4});
        Size size = vc->preferredContentSize();
        if (size.width <= 0 || size.height <= 0)
            size = {540, 620};
        // The sheet is centred and may shrink to the window's full size, with no margin kept.
        size.width = std::min(size.width, area.width());
        size.height = std::min(size.height, area.height());
        content->setFrame(
            {area.midX() - size.width / 2, area.midY() - size.height / 2, size.width, size.height});
    } else {
        if (style == PresentationStyle::OverFullScreen)
            container->setBackgroundColor({0, 0, 0, 0});
        content->setFrame(area);
    }
    container->content = content;
    // The owning links run from presenter to presented to container; the link back to the
    // presenter is a plain pointer that dismissFrom_ clears.
    presenter.m_presented = vc;
    vc->m_presenting = &presenter;
    vc->m_presentationContainer = container;
    // Set before the appearance calls, so that viewWillAppear can already find the coordinator and
    // add its animations.
    auto tc = beginTransition(presenter, *vc, animated);
    std::shared_ptr<PresentationController> pc;
    if (style == PresentationStyle::Custom)
        pc = vc->presentationController();
    // The presentation controller must know its container before its hooks run, as they may add
    // views to it.
    if (pc) {
        pc->m_container = container;
        pc->m_presented = vc.get();
    }
    // Will-appear is told before the view enters the window and did-appear once it is in. The hook
    // runs in between, with the container already in the tree. Did-appear does not wait for the
    // animation.
    vc->beginAppearance_(true);
    container->addSubview(content);
    addSubview(container);
    if (pc)
        pc->presentationTransitionWillBegin();
    vc->endAppearance_(true);
    // Started last, after the callbacks and the hook have had their chance to register animations.
    // The completion holds the presentation controller itself, so its did-end hook runs even if
    // the screen is gone by then.
    tc->start_(endTransition(presenter, *vc, [pc] {
        if (pc)
            pc->presentationTransitionDidEnd(true);
    }));
    return true;
}

void Window::dismissFrom_(ViewController& presenter, bool animated) {
    // This own reference keeps the controller alive after the presenter lets go of it below.
    auto vc = presenter.m_presented;
    if (!vc)
        return;
    // When A presents B and B presents C, dismissing from A closes C first, so no screen is left
    // presented by one that has gone.
    if (vc->m_presented)
        dismissFrom_(*vc); // what the presented screen presents goes first
    auto tc = beginTransition(presenter, *vc, animated);
    std::shared_ptr<PresentationController> pc;
    if (vc->modalPresentationStyle() == PresentationStyle::Custom)
        pc = vc->presentationController();
    if (pc)
        pc->dismissalTransitionWillBegin();
    vc->beginAppearance_(false);
    // Taken out of the controller, so that presenting it again during the animation can store a
    // new container without disturbing this one.
    auto container = std::move(vc->m_presentationContainer);
    vc->m_presentationContainer.reset();
    std::weak_ptr<ViewController> weakVc = vc;
    // Asks for a descendant, not a direct child, because a presentation hook may have moved the
    // view into a view of its own inside the container.
    auto remove = [container, weakVc] {
        if (!container)
            return;
        // The presented view leaves unless it was presented again meanwhile (in another container).
        auto presented = weakVc.lock();
        if (presented && presented->isViewLoaded() && presented->view()->isDescendantOf(*container))
            presented->view()->removeFromSuperview();
        container->removeFromSuperview();
    };
    // What animates alongside the dismissal stays on screen (not touchable) until it ends.
    const bool keepShowing = tc->isAnimated() && tc->hasAlongsideAnimations();
    // Turning interaction off also makes dispatchKey pass over this container when it looks for a
    // screen to take Escape.
    if (keepShowing && container)
        container->setUserInteractionEnabled(false);
    else
        remove();
    // The links go now, not when the animation ends, so the presenter is free to present again
    // meanwhile.
    presenter.m_presented.reset();
    vc->m_presenting = nullptr;
    vc->endAppearance_(false);
    tc->start_(endTransition(presenter, *vc, [pc, keepShowing, remove, container] {
        if (keepShowing)
            remove();
        if (pc) {
            pc->dismissalTransitionDidEnd(true);
            // Presented again in the meantime, the controller already refers to a newer container,
            // which must not be cleared.
            if (pc->m_container.lock() == container)
                pc->m_container.reset();
        }
    }));
}

// Takes a batch in two stages: first each input updates its touch record and is given to the
// recognisers, then the views are told, once all records are up to date.
void Window::dispatchTouches(const std::vector<TouchInput>& batch, double timestamp) {
    struct Delivery {
        std::shared_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };
    std::vector<Delivery> deliveries;
    // Groups touches by view and phase: two fingers moving on one view in a batch give one
    // touchesMoved with both. The entry holds the view, so it survives callbacks that remove it.
    auto deliver = [&](const std::shared_ptr<View>& view, TouchPhase phase, std::shared_ptr<Touch> t) {
        for (auto& d : deliveries)
            if (d.view == view && d.phase == phase) {
                d.touches.push_back(std::move(t));
                return;
            }
        deliveries.push_back({view, phase, {std::move(t)}});
    };
    for (const auto& in : batch) {
        if (in.phase == TouchPhase::Began) {
            if (m_touches.count(in.id))
                continue; // a second began for a live touch
            // Hit testing depends on the views' frames, so pending preparation is done first.
            prepareForDisplay();
            View* hit = hitTest(in.location, nullptr);
            if (!hit)
                continue;
            auto view = hit->shared_from_this();
            // A view that takes one touch at a time does not hear a second finger; the recognisers
            // above it still watch that finger (two fingers pinch over any view).
            const bool busy = !hit->isMultipleTouchEnabled() &&
                              std::any_of(m_touches.begin(), m_touches.end(),
                                          [&](auto& kv) { return kv.second->view.lock() == view; });
            auto t = std::make_shared<Touch>();
            t->id = in.id;
            t->phase = TouchPhase::Began;
            t->timestamp = timestamp;
            t->type = in.type;
            t->windowLocation = t->previousWindowLocation = in.location;
            // With no view set, the later phases of a second finger on a busy view reach
            // recognisers only.
            if (!busy)
                t->view = view;
            // The recognisers of the view and of every view above it watch this touch.
            // A control keeps its own touches: only recognisers on the control itself watch them.
            Watchers w;
            const bool control = dynamic_cast<Control*>(hit) != nullptr;
            // Recognisers are gathered from the hit view upwards, so those nearest the touch hear
            // each phase first.
            for (View* v = hit; v && (!control || v == hit); v = v->superview())
                for (auto& g : v->gestureRecognizers())
                    if (g->isEnabled())
                        w.recognizers.push_back(g);
            // A touch nobody would hear is not recorded, and its later phases are then dropped as
            // unknown.
            if (busy && w.recognizers.empty())
                continue;
            // Recorded, with its watchers, before any recogniser hears of it: one that recognises
            // at once leads to claimTouches_, which looks the touch up in both maps.
            m_touches[in.id] = t;
            std::weak_ptr<View> self = weak_from_this();
            // The hook holds the window weakly, since a recogniser can outlive it.
            for (auto& g : w.recognizers)
                g->setRecognizedHook_([self, timestamp](GestureRecognizer& r) {
                    if (auto win = std::static_pointer_cast<Window>(self.lock()))
                        win->claimTouches_(r, timestamp);
                });
            if (!w.recognizers.empty()) {
                m_watchers[in.id] = w;
                TouchEvent ev{timestamp, {t}};
                for (auto& g : w.recognizers)
                    g->touchesBegan({t}, ev);
            }
            if (!busy)
                deliver(view, TouchPhase::Began, t);
            continue;
        }
        auto it = m_touches.find(in.id);
        if (it == m_touches.end())
            continue;
        auto t = it->second;
        t->previousWindowLocation = t->windowLocation;
        t->windowLocation = in.location;
        t->timestamp = timestamp;
        t->phase = in.phase;
        if (auto wit = m_watchers.find(in.id); wit != m_watchers.end()) {
            // A copy, so the loop stays valid if a callback changes the watcher records.
            const auto watchers = wit->second.recognizers;
            TouchEvent ev{timestamp, {t}};
            for (auto& g : watchers) {
                switch (in.phase) {
                case TouchPhase::Moved:
                case TouchPhase::Stationary:
                    g->touchesMoved({t}, ev);
                    break;
                case TouchPhase::Ended:
                    g->touchesEnded({t}, ev);
                    break;
                default:
                    g->touchesCancelled({t}, ev);
                    break;
                }
            }
            // Dropped only after the recognisers heard the end. One that recognises in
            // touchesEnded can thus still claim the touch, and the view hears touchesCancelled
            // instead of touchesEnded.
            if (in.phase == TouchPhase::Ended || in.phase == TouchPhase::Cancelled)
                m_watchers.erase(in.id);
        }
        if (in.phase == TouchPhase::Ended || in.phase == TouchPhase::Cancelled)
            m_touches.erase(in.id);
        // A claimed touch has lost its view and stops here; the local reference keeps the touch
        // itself alive after its record is erased.
        if (auto view = t->view.lock())
            deliver(view, in.phase, t);
    }
    // Lists the touches still down after the batch. One that ended in it is found only in the set
    // passed to the view.
    TouchEvent event;
    event.timestamp = timestamp;
    for (auto& kv : m_touches)
        event.allTouches.push_back(kv.second);
    for (auto& d : deliveries) {
        switch (d.phase) {
        case TouchPhase::Began:
            d.view->touchesBegan(d.touches, event);
            break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            d.view->touchesMoved(d.touches, event);
            break;
        case TouchPhase::Ended:
            d.view->touchesEnded(d.touches, event);
            break;
        case TouchPhase::Cancelled:
            d.view->touchesCancelled(d.touches, event);
            break;
        }
    }
}

// Takes from their views all the touches this recogniser watches, so a pinch claims both fingers.
// Other recognisers on those touches go on hearing them.
void Window::claimTouches_(GestureRecognizer& recognizer, double timestamp) {
    for (auto& [id, w] : m_watchers) {
        if (w.claimed)
            continue;
        if (std::none_of(w.recognizers.begin(), w.recognizers.end(),
                         [&](auto& g) { return g.get() == &recognizer; }))
            continue;
        // Marked before the view is told, so a touch is taken from its view once, even when
        // another recogniser also recognises.
        w.claimed = true;
        // The view had the touch: it is told the touch was cancelled, and hears no more of it.
        auto t = m_touches.count(id) ? m_touches[id] : nullptr;
        std::shared_ptr<View> view;
        if (t) {
            view = t->view.lock();
            t->view.reset();
        }
        if (view) {
            TouchEvent ev{timestamp, {t}};
            view->touchesCancelled({t}, ev);
        }
    }
}

View* Window::firstResponder() const {
    auto v = m_firstResponder.lock();
    // A view that left the window lost the focus with it.
    return v && v->rootView() == this ? v.get() : nullptr;
}

// Null gives up the focus. Asking for the view that already has it succeeds without callbacks, and
// a refused view leaves the present focus untouched.
bool Window::setFirstResponder_(View* view) {
    View* current = firstResponder();
    if (current == view)
        return true;
    if (view && (!view->canBecomeFirstResponder() || view->rootView() != this))
        return false;
    // Cleared before the old view is told, so during didResignFirstResponder the window reports no
    // focused view.
    m_firstResponder.reset();
    if (current)
        current->didResignFirstResponder();
    if (view) {
        m_firstResponder = view->weak_from_this();
        view->didBecomeFirstResponder();
    }
    return true;
}

// The focused view is asked first; of the keys it leaves, only Escape goes further.
bool Window::dispatchKey(const KeyInput& key) {
    if (View* v = firstResponder()) {
        // Handling the key may remove the view from the window, so it is held until the call
        // returns.
        auto keep = v->shared_from_this();
        if (v->keyPressed(key))
            return true;
    }
    if (key.key != KeyInput::Key::Escape)
        return false;
    // The topmost presented screen that still takes input (one leaving with an animation does not).
    const auto& views = subviews();
    // Later subviews lie on top, hence the search from the end.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        auto* container = dynamic_cast<PresentationContainer*>(it->get());
        if (container == nullptr || !container->isUserInteractionEnabled() || container->presented == nullptr)
            continue;
        // Both are held because either call below may dismiss the screen and drop the last other
        // references.
        auto keep = (*it)->shared_from_this();
        auto screen = container->presented->shared_from_this();
        // The search ends at the first eligible screen: if that one neither handles the key nor
        // closes, the screens beneath it are not asked.
        return screen->escapePressed() || container->dismissAsByOutsideTouch();
    }
    return false;
}

bool Window::dispatchWheel(Point location, double dx, double dy) {
    prepareForDisplay();
    // A view that takes the turn itself (a knob) comes before the scroll views it lies in.
    for (View* v = hitTest(location, nullptr); v; v = v->superview()) {
        if (auto* target = dynamic_cast<WheelTarget*>(v); target != nullptr && target->wheelTurned(dx, dy)) {
            return true;
        }
        // A scroll view without room along the turn leaves it to the one holding it.
        if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->wheelTurned(dx, dy))
            return true;
    }
    return false;
}

// Compares the hover recognisers under the pointer with those of the last call. Moving from a
// button onto the panel that holds it, the button's recogniser is told the pointer left, and the
// panel's hears another move.
void Window::dispatchHover(Point location) {
    prepareForDisplay();
    std::vector<std::shared_ptr<HoverGestureRecognizer>> now;
    for (View* v = hitTest(location, nullptr); v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (auto hover = std::dynamic_pointer_cast<HoverGestureRecognizer>(g);
                hover && hover->isEnabled())
                now.push_back(hover);
    // The old list is moved out and the member emptied before any callback, so the loop runs over
    // a list that callbacks cannot change.
    auto before = std::move(m_hovering);
    m_hovering.clear();
    for (auto& weak : before) {
        auto h = weak.lock();
        if (h && std::find(now.begin(), now.end(), h) == now.end())
            h->pointerLeft_();
    }
    // Newly entered and still hovered recognisers get the same call. One disabled meanwhile is not
    // in this list, so it was told above that the pointer left.
    for (auto& h : now) {
        m_hovering.push_back(h);
        h->pointerMoved_(location);
    }
}

void Window::endHover() {
    auto before = std::move(m_hovering);
    m_hovering.clear();
    for (auto& weak : before)
        if (auto h = weak.lock())
            h->pointerLeft_();
}

// The batch is built in full first, because dispatchTouches erases records from the map being read
// here. Each touch is cancelled at its last known place, so the cancellation brings no movement.
void Window::cancelAllTouches(double timestamp) {
    std::vector<TouchInput> batch;
    for (auto& [id, t] : m_touches)
        batch.push_back({id, TouchPhase::Cancelled, t->windowLocation});
    dispatchTouches(batch, timestamp);
}

} // namespace orvane::platform::ui
