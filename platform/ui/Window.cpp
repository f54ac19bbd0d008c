#include "platform/ui/Window.h"

#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace orvane::platform::ui {

namespace {

constexpr double kArrowHeight = 13.0;
constexpr double kArrowWidth = 26.0;
constexpr double kPopoverMargin = 10.0;

// Covers the window behind a presented screen. For popovers it is clear and a touch on it (outside the
// popover) dismisses; for overlays it dims and swallows touches.
class PresentationContainer : public View {
public:
    ViewController* presenter = nullptr;
    ViewController* presented = nullptr;
    bool popover = false;
    std::shared_ptr<View> content;
    std::shared_ptr<View> arrow;

    bool dismissesOnTouch = false;  // custom presentations that ask for it

    View* hitTest(Point p, const TouchEvent* event) override {
        View* hit = View::hitTest(p, event);
        if (hit != this || !popover || !presented) return hit;
        // Outside the popover: a passthrough view there takes the touch (and nothing is dismissed).
        for (auto& weak : presented->popoverPresentation().passthroughViews) {
            auto pass = weak.lock();
            if (!pass || pass->rootView() != rootView()) continue;
            const Point local = pass->convertPointFrom(convertPoint(p, nullptr), nullptr);
            if (View* h = pass->hitTest(local, event)) return h;
        }
        return hit;
    }

    void touchesBegan(const TouchSet& touches, const TouchEvent&) override {
        // Touches that began on the presented screen and were passed up are not outside touches.
        if (touches.empty() || (content && content->frame().contains(touches.front()->locationInView(this)))) return;
        if (dismissesOnTouch && presenter) {
            presenter->dismiss();
            return;
        }
        if (!popover || !presenter || !presented) return;
        auto& pop = presented->popoverPresentation();
        if (pop.shouldDismiss && !pop.shouldDismiss()) return;
        auto callback = pop.didDismiss;
        presenter->dismiss();
        if (callback) callback();
    }
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}
};

class ArrowView : public View {
public:
    std::uint32_t direction = ArrowDirection::Up;
    Color color{1, 1, 1, 1};
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect&) override {
        const Rect b = bounds();
        std::vector<Point> pts;
        switch (direction) {
        case ArrowDirection::Up: pts = {{b.minX(), b.maxY()}, {b.midX(), b.minY()}, {b.maxX(), b.maxY()}}; break;
        case ArrowDirection::Down: pts = {{b.minX(), b.minY()}, {b.midX(), b.maxY()}, {b.maxX(), b.minY()}}; break;
        case ArrowDirection::Left: pts = {{b.maxX(), b.minY()}, {b.minX(), b.midY()}, {b.maxX(), b.maxY()}}; break;
        default: pts = {{b.minX(), b.minY()}, {b.maxX(), b.midY()}, {b.minX(), b.maxY()}}; break;
        }
        Path p;
        p.addPolygon(pts);
        ctx.fillPath(p, color);
    }
};

// Places a popover of `size` next to `source` (window coordinates) inside `area`; the first permitted
// direction where it fits wins, else the permitted one with the most room.
std::uint32_t placePopover(const Rect& area, const Rect& source, Size size, std::uint32_t permitted, Rect& frame) {
    if ((permitted & ArrowDirection::Any) == 0) permitted = ArrowDirection::Any;
    struct Option { std::uint32_t dir; double room; bool fits; Rect frame; };
    std::vector<Option> options;
    auto clampX = [&](double x) { return std::clamp(x, area.minX() + kPopoverMargin, std::max(area.minX() + kPopoverMargin, area.maxX() - kPopoverMargin - size.width)); };
    auto clampY = [&](double y) { return std::clamp(y, area.minY() + kPopoverMargin, std::max(area.minY() + kPopoverMargin, area.maxY() - kPopoverMargin - size.height)); };
    for (std::uint32_t dir : {ArrowDirection::Up, ArrowDirection::Down, ArrowDirection::Left, ArrowDirection::Right}) {
        if (!(permitted & dir)) continue;
        Option o{dir, 0, false, {}};
        switch (dir) {
        case ArrowDirection::Up:
            o.room = area.maxY() - source.maxY() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= size.height;
            o.frame = {clampX(source.midX() - size.width / 2), source.maxY() + kArrowHeight, size.width, size.height};
            break;
        case ArrowDirection::Down:
            o.room = source.minY() - area.minY() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= size.height;
            o.frame = {clampX(source.midX() - size.width / 2), source.minY() - kArrowHeight - size.height, size.width, size.height};
            break;
        case ArrowDirection::Left:
            o.room = area.maxX() - source.maxX() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= size.width;
            o.frame = {source.maxX() + kArrowHeight, clampY(source.midY() - size.height / 2), size.width, size.height};
            break;
        default:
            o.room = source.minX() - area.minX() - kArrowHeight - kPopoverMargin;
            o.fits = o.room >= size.width;
            o.frame = {source.minX() - kArrowHeight - size.width, clampY(source.midY() - size.height / 2), size.width, size.height};
            break;
        }
        options.push_back(o);
    }
    auto it = std::find_if(options.begin(), options.end(), [](auto& o) { return o.fits; });
    if (it == options.end())
        it = std::max_element(options.begin(), options.end(), [](auto& a, auto& b) { return a.room < b.room; });
    frame = it->frame;
    return it->dir;
}

}  // namespace

Window::Window(const Rect& frame) : View(frame) {}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (m_root && m_root->isViewLoaded()) {
        m_root->beginAppearance_(false);
        m_root->view()->removeFromSuperview();
        m_root->endAppearance_(false);
    }
    m_root = std::move(vc);
    if (!m_root) return;
    auto& v = m_root->view();
    v->setFrame(bounds());
    m_root->beginAppearance_(true);
    insertSubview(v, 0);
    m_root->endAppearance_(true);
}

void Window::layoutSubviews() {
    if (m_root && m_root->isViewLoaded()) {
        m_root->viewWillLayoutSubviews();
        m_root->view()->setFrame(bounds());
    }
    for (auto& s : subviews())
        if (auto* c = dynamic_cast<PresentationContainer*>(s.get())) c->setFrame(bounds());
}

bool Window::presentFrom_(ViewController& presenter, std::shared_ptr<ViewController> vc) {
    auto container = std::make_shared<PresentationContainer>();
    container->setFrame(bounds());
    container->presenter = &presenter;
    container->presented = vc.get();
    auto& content = vc->view();
    const PresentationStyle style = vc->modalPresentationStyle();
    const Rect area = bounds();
    if (style == PresentationStyle::Popover) {
        container->popover = true;
        auto& pop = vc->popoverPresentation();
        Rect source = pop.sourceRect;
        if (auto sv = pop.sourceView.lock()) source = sv->convertRect(pop.sourceRect, nullptr);
        Size size = vc->preferredContentSize();
        if (size.width <= 0 || size.height <= 0) size = {320, 480};
        size.width = std::min(size.width, std::max(1.0, area.width() - 2 * kPopoverMargin));
        size.height = std::min(size.height, std::max(1.0, area.height() - 2 * kPopoverMargin));
        Rect frame;
        pop.arrowDirection = placePopover(area, source, size, pop.permittedArrowDirections, frame);
        pop.frameInWindow = frame;
        content->setFrame(frame);
        if (content->backgroundColor().isClear()) content->setBackgroundColor(pop.backgroundColor);
        content->layer().setCornerRadius(content->layer().cornerRadius() > 0 ? content->layer().cornerRadius() : 8);
        auto arrow = std::make_shared<ArrowView>();
        arrow->direction = pop.arrowDirection;
        arrow->color = pop.backgroundColor;
        arrow->setUserInteractionEnabled(false);
        switch (pop.arrowDirection) {
        case ArrowDirection::Up:
            arrow->setFrame({std::clamp(source.midX(), frame.minX() + kArrowWidth, frame.maxX() - kArrowWidth) - kArrowWidth / 2, frame.minY() - kArrowHeight, kArrowWidth, kArrowHeight});
            break;
        case ArrowDirection::Down:
            arrow->setFrame({std::clamp(source.midX(), frame.minX() + kArrowWidth, frame.maxX() - kArrowWidth) - kArrowWidth / 2, frame.maxY(), kArrowWidth, kArrowHeight});
            break;
        case ArrowDirection::Left:
            arrow->setFrame({frame.minX() - kArrowHeight, std::clamp(source.midY(), frame.minY() + kArrowWidth, frame.maxY() - kArrowWidth) - kArrowWidth / 2, kArrowHeight, kArrowWidth});
            break;
        default:
            arrow->setFrame({frame.maxX(), std::clamp(source.midY(), frame.minY() + kArrowWidth, frame.maxY() - kArrowWidth) - kArrowWidth / 2, kArrowHeight, kArrowWidth});
            break;
        }
        container->addSubview(arrow);
        container->arrow = arrow;
    } else if (style == PresentationStyle::Custom && vc->presentationController()) {
        auto& pc = *vc->presentationController();
        container->setBackgroundColor(pc.dimmingColor());
        container->dismissesOnTouch = pc.dismissesOnOutsideTouch();
        content->setFrame(pc.frameOfPresentedView(area, vc->preferredContentSize()));
    } else if (style == PresentationStyle::FormSheet) {
        container->setBackgroundColor({0, 0, 0, 0.4});
        Size size = vc->preferredContentSize();
        if (size.width <= 0 || size.height <= 0) size = {540, 620};
        size.width = std::min(size.width, area.width());
        size.height = std::min(size.height, area.height());
        content->setFrame({area.midX() - size.width / 2, area.midY() - size.height / 2, size.width, size.height});
    } else {
        if (style == PresentationStyle::OverFullScreen) container->setBackgroundColor({0, 0, 0, 0});
        content->setFrame(area);
    }
    container->content = content;
    presenter.m_presented = vc;
    vc->m_presenting = &presenter;
    vc->m_presentationContainer = container;
    vc->beginAppearance_(true);
    container->addSubview(content);
    addSubview(container);
    vc->endAppearance_(true);
    return true;
}

void Window::dismissFrom_(ViewController& presenter) {
    auto vc = presenter.m_presented;
    if (!vc) return;
    if (vc->m_presented) dismissFrom_(*vc);  // what the presented screen presents goes first
    vc->beginAppearance_(false);
    if (vc->m_presentationContainer) {
        if (vc->isViewLoaded()) vc->view()->removeFromSuperview();
        vc->m_presentationContainer->removeFromSuperview();
        vc->m_presentationContainer.reset();
    }
    presenter.m_presented.reset();
    vc->m_presenting = nullptr;
    vc->endAppearance_(false);
}

void Window::dispatchTouches(const std::vector<TouchInput>& batch, double timestamp) {
    struct Delivery { std::shared_ptr<View> view; TouchPhase phase; TouchSet touches; };
    std::vector<Delivery> deliveries;
    auto deliver = [&](const std::shared_ptr<View>& view, TouchPhase phase, std::shared_ptr<Touch> t) {
        for (auto& d : deliveries)
            if (d.view == view && d.phase == phase) { d.touches.push_back(std::move(t)); return; }
        deliveries.push_back({view, phase, {std::move(t)}});
    };
    for (const auto& in : batch) {
        if (in.phase == TouchPhase::Began) {
            if (m_touches.count(in.id)) continue;  // a second began for a live touch
            prepareForDisplay();
            View* hit = hitTest(in.location, nullptr);
            if (!hit) continue;
            auto view = hit->shared_from_this();
            if (!hit->isMultipleTouchEnabled()) {
                const bool busy = std::any_of(m_touches.begin(), m_touches.end(),
                                              [&](auto& kv) { return kv.second->view.lock() == view; });
                if (busy) continue;
            }
            auto t = std::make_shared<Touch>();
            t->id = in.id;
            t->phase = TouchPhase::Began;
            t->timestamp = timestamp;
            t->type = in.type;
            t->windowLocation = t->previousWindowLocation = in.location;
            t->view = view;
            m_touches[in.id] = t;
            // The recognisers of the view and of every view above it watch this touch.
            // A control keeps its own touches: only recognisers on the control itself watch them.
            Watchers w;
            const bool control = dynamic_cast<Control*>(hit) != nullptr;
            for (View* v = hit; v && (!control || v == hit); v = v->superview())
                for (auto& g : v->gestureRecognizers())
                    if (g->isEnabled()) w.recognizers.push_back(g);
            std::weak_ptr<View> self = weak_from_this();
            for (auto& g : w.recognizers)
                g->setRecognizedHook_([self, timestamp](GestureRecognizer& r) {
                    if (auto win = std::static_pointer_cast<Window>(self.lock())) win->claimTouches_(r, timestamp);
                });
            if (!w.recognizers.empty()) {
                m_watchers[in.id] = w;
                TouchEvent ev{timestamp, {t}};
                for (auto& g : w.recognizers) g->touchesBegan({t}, ev);
            }
            deliver(view, TouchPhase::Began, t);
            continue;
        }
        auto it = m_touches.find(in.id);
        if (it == m_touches.end()) continue;
        auto t = it->second;
        t->previousWindowLocation = t->windowLocation;
        t->windowLocation = in.location;
        t->timestamp = timestamp;
        t->phase = in.phase;
        if (auto wit = m_watchers.find(in.id); wit != m_watchers.end()) {
            const auto watchers = wit->second.recognizers;
            TouchEvent ev{timestamp, {t}};
            for (auto& g : watchers) {
                switch (in.phase) {
                case TouchPhase::Moved:
                case TouchPhase::Stationary: g->touchesMoved({t}, ev); break;
                case TouchPhase::Ended: g->touchesEnded({t}, ev); break;
                default: g->touchesCancelled({t}, ev); break;
                }
            }
            if (in.phase == TouchPhase::Ended || in.phase == TouchPhase::Cancelled) m_watchers.erase(in.id);
        }
        if (in.phase == TouchPhase::Ended || in.phase == TouchPhase::Cancelled) m_touches.erase(in.id);
        if (auto view = t->view.lock()) deliver(view, in.phase, t);
    }
    TouchEvent event;
    event.timestamp = timestamp;
    for (auto& kv : m_touches) event.allTouches.push_back(kv.second);
    for (auto& d : deliveries) {
        switch (d.phase) {
        case TouchPhase::Began: d.view->touchesBegan(d.touches, event); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: d.view->touchesMoved(d.touches, event); break;
        case TouchPhase::Ended: d.view->touchesEnded(d.touches, event); break;
        case TouchPhase::Cancelled: d.view->touchesCancelled(d.touches, event); break;
        }
    }
}

void Window::claimTouches_(GestureRecognizer& recognizer, double timestamp) {
    for (auto& [id, w] : m_watchers) {
        if (w.claimed) continue;
        if (std::none_of(w.recognizers.begin(), w.recognizers.end(), [&](auto& g) { return g.get() == &recognizer; })) continue;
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

bool Window::setFirstResponder_(View* view) {
    View* current = firstResponder();
    if (current == view) return true;
    if (view && (!view->canBecomeFirstResponder() || view->rootView() != this)) return false;
    m_firstResponder.reset();
    if (current) current->didResignFirstResponder();
    if (view) {
        m_firstResponder = view->weak_from_this();
        view->didBecomeFirstResponder();
    }
    return true;
}

bool Window::dispatchKey(const KeyInput& key) {
    View* v = firstResponder();
    if (!v) return false;
    auto keep = v->shared_from_this();
    return v->keyPressed(key);
}

bool Window::dispatchWheel(Point location, double dx, double dy) {
    prepareForDisplay();
    for (View* v = hitTest(location, nullptr); v; v = v->superview()) {
        if (auto* scroll = dynamic_cast<ScrollView*>(v); scroll && scroll->isScrollEnabled()) {
            scroll->scrollByWheel(dx, dy);
            return true;
        }
    }
    return false;
}

void Window::cancelAllTouches(double timestamp) {
    std::vector<TouchInput> batch;
    for (auto& [id, t] : m_touches) batch.push_back({id, TouchPhase::Cancelled, t->windowLocation});
    dispatchTouches(batch, timestamp);
}

}  // namespace orvane::platform::ui
