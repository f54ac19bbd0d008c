#include "platform/ui/View.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace orvane::platform::ui {

View::View() : m_layer(Layer::make()) {}

View::View(const Rect& frame) : View() { m_layer->setFrame(frame); }

View::~View() {
    for (auto& sub : m_subviews) sub->m_superview = nullptr;
}

void View::setFrame(const Rect& frame) {
    const Size old = bounds().size;
    m_layer->setFrame(frame);
    if (!(old == bounds().size)) {
        setNeedsLayout();
        if (drawsContent()) setNeedsDisplay();
    }
}

void View::setBounds(const Rect& b) {
    const Size old = bounds().size;
    m_layer->setBounds(b);
    if (!(old == b.size)) setNeedsLayout();
}

void View::addSubview(std::shared_ptr<View> view) { insertSubview(std::move(view), m_subviews.size()); }

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    view->removeFromSuperview();
    index = std::min(index, m_subviews.size());
    // The layer goes after the layer of the subview below it (other sublayers of this view's layer stay
    // where they are).
    std::size_t layerIndex = m_layer->sublayers().size();
    if (index < m_subviews.size()) {
        auto& sublayers = m_layer->sublayers();
        auto it = std::find(sublayers.begin(), sublayers.end(), m_subviews[index]->m_layer);
        layerIndex = static_cast<std::size_t>(it - sublayers.begin());
    }
    view->m_superview = this;
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    m_layer->insertSublayer(view->m_layer, layerIndex);
    view->didMoveToSuperview();
}

void View::removeFromSuperview() {
    if (!m_superview) return;
    View* parent = m_superview;
    parent->willRemoveSubview(*this);
    auto self = shared_from_this();
    std::erase_if(parent->m_subviews, [this](auto& v) { return v.get() == this; });
    m_layer->removeFromSuperlayer();
    m_superview = nullptr;
    didMoveToSuperview();
}

void View::bringSubviewToFront(View& view) {
    if (view.m_superview != this) return;
    auto self = view.shared_from_this();
    std::erase_if(m_subviews, [&](auto& v) { return v.get() == &view; });
    m_subviews.push_back(self);
    view.m_layer->bringToFront();
}

void View::sendSubviewToBack(View& view) {
    if (view.m_superview != this) return;
    auto self = view.shared_from_this();
    std::erase_if(m_subviews, [&](auto& v) { return v.get() == &view; });
    m_subviews.insert(m_subviews.begin(), self);
    auto layer = view.m_layer;
    layer->removeFromSuperlayer();
    m_layer->insertSublayer(layer, 0);
}

const View* View::rootView() const {
    const View* v = this;
    while (v->m_superview) v = v->m_superview;
    return v;
}

bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->m_superview)
        if (v == &other) return true;
    return false;
}

void View::layoutIfNeeded() {
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    // A layout may add or remove subviews: walk a copy.
    auto children = m_subviews;
    for (auto& sub : children) sub->layoutIfNeeded();
}

void View::setNeedsDisplay() {
    if (!drawsContent()) return;
    if (!m_drawerInstalled) {
        m_drawerInstalled = true;
        m_layer->setContentDrawer([this](GraphicsContext& ctx, const Rect& r) { draw(ctx, r); });
    }
    m_layer->setNeedsDisplay();
}

void View::draw(GraphicsContext&, const Rect&) {}

void View::prepareForDisplay() {
    layoutIfNeeded();
    if (drawsContent() && !m_drawerInstalled) setNeedsDisplay();
    auto children = m_subviews;
    for (auto& sub : children) sub->prepareForDisplay();
}

AffineTransform View::transformToRoot() const {
    AffineTransform t;
    for (const View* v = this; v->m_superview; v = v->m_superview) t = t.then(v->m_layer->transformToSuperlayer());
    return t;
}

Point View::convertPoint(Point p, const View* to) const {
    const Point root = transformToRoot().apply(p);
    return to ? to->transformToRoot().inverted().apply(root) : root;
}

Point View::convertPointFrom(Point p, const View* from) const {
    return from ? from->convertPoint(p, this) : transformToRoot().inverted().apply(p);
}

Rect View::convertRect(const Rect& r, const View* to) const {
    AffineTransform t = transformToRoot();
    if (to) t = t.then(to->transformToRoot().inverted());
    return t.apply(r);
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
    if (from) return from->convertRect(r, this);
    return transformToRoot().inverted().apply(r);
}

bool View::pointInside(Point p, const TouchEvent*) const { return bounds().contains(p); }

View* View::hitTest(Point p, const TouchEvent* event) {
    if (isHidden() || !m_userInteraction || alpha() < 0.01) return nullptr;
    if (!pointInside(p, event)) return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* sub = it->get();
        const Point local = sub->m_layer->transformToSuperlayer().inverted().apply(p);
        if (View* hit = sub->hitTest(local, event)) return hit;
    }
    return this;
}

// A view that does not handle touches passes them up, as a responder chain does.
void View::touchesBegan(const TouchSet& t, const TouchEvent& e) { if (m_superview) m_superview->touchesBegan(t, e); }
void View::touchesMoved(const TouchSet& t, const TouchEvent& e) { if (m_superview) m_superview->touchesMoved(t, e); }
void View::touchesEnded(const TouchSet& t, const TouchEvent& e) { if (m_superview) m_superview->touchesEnded(t, e); }
void View::touchesCancelled(const TouchSet& t, const TouchEvent& e) { if (m_superview) m_superview->touchesCancelled(t, e); }

void View::setSafeAreaInsets(const EdgeInsets& insets) {
    if (insets == m_safeArea) return;
    m_safeArea = insets;
    safeAreaInsetsDidChange();
}

Point Touch::locationInView(const View* v) const {
    return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

}  // namespace orvane::platform::ui
