/*
 * Maintains a tree of views and a parallel tree of layers, and carries layout, drawing,
 * coordinates and touches through it. Setters write to the layer at once; inside an animation
 * block they also note the old values, and when the block returns each changed property gets an
 * animation from old to new. Insertion and removal keep subviews, layers and superview pointers in
 * step and tell the view controllers once the move is settled. Conversions go through the root
 * view, and first responder requests need that root to be a Window.
 */
#include "platform/ui/View.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace orvane::platform::ui {

namespace {

// Set while insertSubview takes a view from its old superview: the appearance of the controllers
// whose views move is settled once the view has arrived.
bool g_movingView = false;

// The block animation being recorded: each layer's properties that changed, with their old values.
struct AnimationTransaction {
    double duration = 0;
    double delay = 0;
    TimingFunction curve = TimingFunction::EaseInEaseOut;
    double damping = 1.0;
    struct Change {
        // Weak, so a layer released before the block ends is skipped instead of kept alive.
        std::weak_ptr<Layer> layer;
        std::string keyPath;
        // Only the start is stored; the end value is read from the layer once the whole block has
        // run.
        double from;
    };
    std::vector<Change> changes;
};
// Points to the outermost runAnimation's own argument and is set only while its changes run.
AnimationTransaction* g_transaction = nullptr;
bool g_animationsSuppressed = false;

// Records a change for the open block. Setting alpha from 1 to 0.5 and then to 0 in one block
// stores only the 1, so a single animation from 1 to 0 results. Outside a block, or while
// animations are suppressed, nothing is recorded and the setter's change simply stands.
void note(const std::shared_ptr<Layer>& layer, const char* keyPath, double from, double to) {
    if (!g_transaction || g_animationsSuppressed || from == to)
        return;
    for (auto& c : g_transaction->changes)
        if (c.keyPath == keyPath && c.layer.lock() == layer)
            return; // the first old value counts
    g_transaction->changes.push_back({layer, keyPath, from});
}

// Must know each key path passed to note: an unknown one reads as 0, and its animation would run
// towards 0.
double modelValue(const Layer& l, const std::string& keyPath) {
    if (keyPath == "opacity")
        return l.opacity();
    if (keyPath == "position.x")
        return l.position().x;
    if (keyPath == "position.y")
        return l.position().y;
    if (keyPath == "bounds.width")
        return l.bounds().size.width;
    if (keyPath == "bounds.height")
        return l.bounds().size.height;
    return 0;
}

void runAnimation(AnimationTransaction tx, const std::function<void()>& changes,
                  std::function<void(bool)> completion) {
    // The inner block's own duration, delay and curve are not used. With an inner block of 0.1
    // seconds inside an outer one of 0.5, the inner changes take 0.5 and the inner completion
    // waits just as long.
    if (g_transaction) { // nested: joins the outer block
        if (changes)
            changes();
        if (completion)
            MainQueue::after(g_transaction->delay + g_transaction->duration,
                             [completion] { completion(true); });
        return;
    }
    g_transaction = &tx;
    if (changes)
        changes();
    g_transaction = nullptr;
    bool moved = false;
    for (auto& c : tx.changes) {
        auto layer = c.layer.lock();
        if (!layer)
            continue;
        const double to = modelValue(*layer, c.keyPath);
        // A property that returned to its old value needs no animation, and with a duration of
        // zero the new value already set on the layer is the whole effect.
        if (to == c.from || tx.duration <= 0)
            continue;
        // The layer holds the end value by now, so the recorded old value is what gives the
        // animation its start.
        PropertyAnimation p{c.keyPath, c.from, to, tx.duration, tx.curve, tx.damping};
        Animation a = Animation::single(p);
        a.delay = tx.delay;
        a.fillsBackwards = true;
        layer->addAnimation(a, "block." + c.keyPath);
        moved = true;
    }
    if (!completion)
        return;
    // With something to animate, the completion waits for delay plus duration; otherwise it is
    // queued without that wait. It gets true in both cases.
    if (moved)
        MainQueue::after(tx.delay + tx.duration, [completion] { completion(true); });
    else
        MainQueue::async([completion] { completion(true); });
}

} // namespace

void View::animate(double duration, std::function<void()> changes, std::function<void(bool)> completion) {
    animate(duration, 0.0, TimingFunction::EaseInEaseOut, std::move(changes), std::move(completion));
}

void View::animate(double duration, double delay, TimingFunction curve, std::function<void()> changes,
                   std::function<void(bool)> completion) {
    AnimationTransaction tx;
    tx.duration = std::max(0.0, duration);
    tx.delay = std::max(0.0, delay);
    tx.curve = curve;
    runAnimation(std::move(tx), changes, std::move(completion));
}

void View::animateWithSpring(double duration, double delay, double dampingRatio,
                             std::function<void()> changes, std::function<void(bool)> completion) {
    AnimationTransaction tx;
    tx.duration = std::max(0.0, duration);
    tx.delay = std::max(0.0, delay);
    tx.curve = TimingFunction::Spring;
    tx.damping = dampingRatio;
    runAnimation(std::move(tx), changes, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& changes) {
    // Restoring the previous value, not false, keeps suppression on when such calls are nested.
    const bool before = g_animationsSuppressed;
    g_animationsSuppressed = true;
    if (changes)
        changes();
    g_animationsSuppressed = before;
}

View::View() : m_layer(Layer::make()) {}

View::View(const Rect& frame) : View() {
    m_layer->setFrame(frame);
}

View::~View() {
    // Subviews and recognizers may be held elsewhere and outlive this view, so their plain
    // pointers back to it are cleared.
    for (auto& sub : m_subviews)
        sub->m_superview = nullptr;
    for (auto& r : m_recognizers)
        r->attach_(nullptr);
}

void View::setCenter(Point c) {
    // The old position is read from the layer, so both notes must come before it is set.
    note(m_layer, "position.x", m_layer->position().x, c.x);
    note(m_layer, "position.y", m_layer->position().y, c.y);
    m_layer->setPosition(c);
}

void View::setAlpha(double a) {
    note(m_layer, "opacity", m_layer->opacity(), a);
    m_layer->setOpacity(a);
}

void View::setFrame(const Rect& frame) {
    // The layer works out position and bounds from the frame, so the old values are saved first
    // and the notes are made after the change, from what the layer then reports.
    const Size old = bounds().size;
    const Point oldPosition = m_layer->position();
    m_layer->setFrame(frame);
    note(m_layer, "position.x", oldPosition.x, m_layer->position().x);
    note(m_layer, "position.y", oldPosition.y, m_layer->position().y);
    note(m_layer, "bounds.width", old.width, bounds().size.width);
    note(m_layer, "bounds.height", old.height, bounds().size.height);
    // Subviews are placed in this view's own coordinates, so a mere move needs no new layout.
    if (!(old == bounds().size)) {
        setNeedsLayout();
        if (drawsContent())
            setNeedsDisplay();
    }
}

void View::setBounds(const Rect& b) {
    const Size old = bounds().size;
    // Makes no note, so a change through here is not animated by a surrounding block.
    m_layer->setBounds(b);
    if (!(old == b.size))
        setNeedsLayout();
}

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    // Refuses null, the view itself and any ancestor of it; adding an ancestor would close the
    // tree into a loop.
    if (!view || view.get() == this || isDescendantOf(*view))
        return;
    // A view moved from one superview to another is looked at once it has arrived.
    {
        // While the flag is set, removeFromSuperview does not report the controllers as leaving.
        // The former value is restored because moves can be nested.
        const bool moving = g_movingView;
        g_movingView = true;
        view->removeFromSuperview();
        g_movingView = moving;
    }
    // Clamped after the removal, because the view may come from this same list. Adding A again to
    // [A, B, C] asks for index 3; the removal leaves [B, C], the index becomes 2 and the result is
    // [B, C, A].
    index = std::min(index, m_subviews.size());
    // The layer goes after the layer of the subview below it (other sublayers of this view's layer stay
    // where they are).
    std::size_t layerIndex = m_layer->sublayers().size();
    // Layer and subview indexes can differ, since the layer may have sublayers that belong to no
    // subview. With sublayers [X, A, B] and subviews [A, B], inserting at 1 finds B's layer at 2
    // and puts the new one there, just below B.
    if (index < m_subviews.size()) {
        auto& sublayers = m_layer->sublayers();
        auto it = std::find(sublayers.begin(), sublayers.end(), m_subviews[index]->m_layer);
        layerIndex = static_cast<std::size_t>(it - sublayers.begin());
    }
    view->m_superview = this;
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    m_layer->insertSublayer(view->m_layer, layerIndex);
    // Called once the superview pointer, the subview list and the layer tree all agree, so an
    // override sees the finished move.
    view->didMoveToSuperview();
    if (!g_movingView)
        ViewController::viewsMoved_(*view);
}

void View::removeFromSuperview() {
    if (!m_superview)
        return;
    // Gathered while the view is still attached; the controllers are told at the end, when the
    // view is out of the tree.
    const auto leaving =
        g_movingView ? std::vector<std::shared_ptr<ViewController>>() : ViewController::viewsLeaving_(*this);
    View* parent = m_superview;
    parent->willRemoveSubview(*this);
    // The parent's list may hold the last strong reference. Without this one, the erase could
    // destroy the view while its members are still in use.
    auto self = shared_from_this();
    std::erase_if(parent->m_subviews, [this](auto& v) { return v.get() == this; });
    m_layer->removeFromSuperlayer();
    m_superview = nullptr;
    didMoveToSuperview();
    ViewController::viewsLeft_(leaving);
}

void View::bringSubviewToFront(View& view) {
    if (view.m_superview != this)
        return;
    // Holds the view while it is out of the list. Reordering this way leaves the superview pointer
    // alone and calls none of the removal hooks.
    auto self = view.shared_from_this();
    std::erase_if(m_subviews, [&](auto& v) { return v.get() == &view; });
    m_subviews.push_back(self);
    view.m_layer->bringToFront();
}

void View::sendSubviewToBack(View& view) {
    if (view.m_superview != this)
        return;
    auto self = view.shared_from_this();
    std::erase_if(m_subviews, [&](auto& v) { return v.get() == &view; });
    m_subviews.insert(m_subviews.begin(), self);
    auto layer = view.m_layer;
    layer->removeFromSuperlayer();
    // Index 0 puts the layer beneath all the sublayers, including those that belong to no subview.
    m_layer->insertSublayer(layer, 0);
}

const View* View::rootView() const {
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    return v;
}

bool View::isDescendantOf(const View& other) const {
    // The walk starts at the view itself, so a view counts as its own descendant.
    for (const View* v = this; v; v = v->m_superview)
        if (v == &other)
            return true;
    return false;
}

void View::layoutNow() {
    // Cleared before the work, so a layout requested during this pass stays pending for the next
    // one.
    m_needsLayout = false;
    ++m_layoutCount;
    if (m_willLayout)
        m_willLayout();
    layoutSubviews();
    if (m_didLayout)
        m_didLayout();
}

void View::layoutIfNeeded() {
    // The parent goes first because its layout may resize the children and so make them need one.
    // Children are visited even when this view needed nothing.
    if (m_needsLayout)
        layoutNow();
    // A layout may add or remove subviews: walk a copy.
    auto children = m_subviews;
    for (auto& sub : children)
        sub->layoutIfNeeded();
}

void View::setNeedsDisplay() {
    if (!drawsContent())
        return;
    // The drawer is installed on the first request and only for views that draw; it routes the
    // layer's drawing to the virtual draw.
    if (!m_drawerInstalled) {
        m_drawerInstalled = true;
        m_layer->setContentDrawer([this](GraphicsContext& ctx, const Rect& r) { draw(ctx, r); });
    }
    m_layer->setNeedsDisplay();
}

void View::draw(GraphicsContext&, const Rect&) {}

void View::prepareForDisplay() {
    layoutIfNeeded();
    // A drawing view that never asked for display has no drawer yet, so this first pass installs
    // one. Layout comes first, so that drawing is requested at the final size.
    if (drawsContent() && !m_drawerInstalled)
        setNeedsDisplay();
    auto children = m_subviews;
    for (auto& sub : children)
        sub->prepareForDisplay();
}

AffineTransform View::transformToRoot() const {
    AffineTransform t;
    // Combines transforms from the view upwards and stops before the root's own, so the result is
    // in the root's coordinates. Without scaling, rotation or scrolled bounds, a view at (10, 20)
    // in a parent at (5, 5) maps its origin to (15, 25).
    for (const View* v = this; v->m_superview; v = v->m_superview)
        t = t.then(v->m_layer->transformToSuperlayer());
    return t;
}

Point View::convertPoint(Point p, const View* to) const {
    // Goes up to the root and down again, so both views must share a root; null stands for the
    // root's coordinates.
    const Point root = transformToRoot().apply(p);
    return to ? to->transformToRoot().inverted().apply(root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const {
    return from ? from->convertPoint(p, this) : transformToRoot().inverted().apply(p);
}

Rect View::convertRect(const Rect& r, const View* to) const {
    // Both transforms are joined before the rectangle is converted. Converting it in two steps
    // could enlarge it under a rotation, since each step takes a box around the result.
    AffineTransform t = transformToRoot();
    if (to)
        t = t.then(to->transformToRoot().inverted());
    return t.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    if (from)
        return from->convertRect(r, this);
    return transformToRoot().inverted().apply(r);
}

bool View::pointInside(Point p, const TouchEvent*) const {
    return bounds().contains(p);
}

View* View::hitTest(Point p, const TouchEvent* event) {
    // Finds the frontmost view under the point. A hidden, nearly transparent or non-interactive
    // view rules out its whole subtree, and so does a point outside it, even where a subview
    // reaches beyond its edges.
    if (isHidden() || !m_userInteraction || alpha() < 0.01)
        return nullptr;
    if (!pointInside(p, event))
        return nullptr;
    // Later subviews lie in front, so the search runs backwards and the first hit wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* sub = it->get();
        const Point local = sub->m_layer->transformToSuperlayer().inverted().apply(p);
        if (View* hit = sub->hitTest(local, event))
            return hit;
    }
    return this;
}

// A view that does not handle touches passes them up, as a responder chain does.
void View::touchesBegan(const TouchSet& t, const TouchEvent& e) {
    // An override that does not call this version stops the touch there; at the root it is
    // dropped.
    if (m_superview)
        m_superview->touchesBegan(t, e);
}
void View::touchesMoved(const TouchSet& t, const TouchEvent& e) {
    if (m_superview)
        m_superview->touchesMoved(t, e);
}
void View::touchesEnded(const TouchSet& t, const TouchEvent& e) {
    if (m_superview)
        m_superview->touchesEnded(t, e);
}
void View::touchesCancelled(const TouchSet& t, const TouchEvent& e) {
    if (m_superview)
        m_superview->touchesCancelled(t, e);
}

EdgeInsets View::safeAreaInsets() const {
    // Only the root's stored insets count for the views below it. With a top inset of 20 on the
    // root, a view at y 10 gets 10 and one at y 50 gets 0, as negative overlaps are cut off.
    if (!m_superview)
        return m_safeArea;
    const View* root = rootView();
    const Rect safe = root->bounds().inset(root->m_safeArea);
    // The root's safe rectangle in this view's coordinates (the box around it under a rotation).
    const Rect mine = convertRectFrom(safe, root);
    const Rect b = bounds();
    return {std::max(0.0, mine.minY() - b.minY()), std::max(0.0, mine.minX() - b.minX()),
            std::max(0.0, b.maxY() - mine.maxY()), std::max(0.0, b.maxX() - mine.maxX())};
}

namespace {
void notifySafeArea(View& v) {
    v.safeAreaInsetsDidChange();
    // A copy, since the callback may add or remove subviews.
    auto children = v.subviews();
    for (auto& c : children)
        notifySafeArea(*c);
}
} // namespace

void View::setSafeAreaInsets(const EdgeInsets& insets) {
    // Equal insets return early, which spares the subtree a round of callbacks.
    if (insets == m_safeArea)
        return;
    m_safeArea = insets;
    notifySafeArea(*this);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> r) {
    if (!r)
        return;
    r->attach_(this);
    m_recognizers.push_back(std::move(r));
}

void View::removeGestureRecognizer(const GestureRecognizer* r) {
    std::erase_if(m_recognizers, [r](auto& g) {
        if (g.get() != r)
            return false;
        // Detached before the erase lets go of it, so a recognizer held elsewhere does not keep
        // pointing to this view.
        g->attach_(nullptr);
        return true;
    });
}

bool View::becomeFirstResponder() {
    // Outside a window the root is some other view, the cast gives null and the request fails.
    auto* w = dynamic_cast<Window*>(const_cast<View*>(rootView()));
    return w && w->setFirstResponder_(this);
}

bool View::resignFirstResponder() {
    auto* w = dynamic_cast<Window*>(const_cast<View*>(rootView()));
    // Only the current holder may give the role up; otherwise this call would take it from another
    // view.
    if (!w || w->firstResponder() != this)
        return false;
    return w->setFirstResponder_(nullptr);
}

bool View::isFirstResponder() const {
    auto* w = dynamic_cast<const Window*>(rootView());
    return w && w->firstResponder() == this;
}

Point Touch::locationInView(const View* v) const {
    // Null as the source means root coordinates, which match the window's when the view is inside
    // that window.
    return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

} // namespace orvane::platform::ui
