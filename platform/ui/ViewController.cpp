#include "platform/ui/ViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace orvane::platform::ui {

const std::shared_ptr<View>& ViewController::view() {
    if (!m_view) {
        loadView();
        if (!m_view) m_view = std::make_shared<View>();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView() { m_view = std::make_shared<View>(); }

void ViewController::addChild(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    child->removeFromParent();
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParent() {
    if (!m_parent) return;
    auto self = shared_from_this();
    std::erase_if(m_parent->m_children, [this](auto& c) { return c.get() == this; });
    m_parent = nullptr;
}

NavigationController* ViewController::navigationController() const {
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

Window* ViewController::window() const {
    if (!m_view) return nullptr;
    return dynamic_cast<Window*>(const_cast<View*>(m_view->rootView()));
}

bool ViewController::present(std::shared_ptr<ViewController> vc, bool) {
    if (!vc || m_presented) return false;
    Window* w = window();
    return w ? w->presentFrom_(*this, std::move(vc)) : false;
}

void ViewController::dismiss(bool) {
    if (m_presented) {
        if (Window* w = window()) w->dismissFrom_(*this);
        return;
    }
    if (m_presenting) m_presenting->dismiss();
}

void ViewController::beginAppearance_(bool appearing) {
    if (appearing) viewWillAppear(false); else viewWillDisappear(false);
    for (auto& c : m_children)
        if (c->isViewLoaded() && m_view && c->view()->isDescendantOf(*m_view)) c->beginAppearance_(appearing);
}

void ViewController::endAppearance_(bool appearing) {
    if (appearing) viewDidAppear(false); else viewDidDisappear(false);
    for (auto& c : m_children)
        if (c->isViewLoaded() && m_view && c->view()->isDescendantOf(*m_view)) c->endAppearance_(appearing);
}

// --- navigation ---

namespace {
class NavigationView : public View {
public:
    NavigationController* owner = nullptr;
    void layoutSubviews() override;
};
}  // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) addChild(std::move(root));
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
    back->setTitle("Back");
    back->addTarget(this, [this](Control&, std::uint32_t) { pop(); }, ControlEvent::TouchUpInside);
    m_bar->addSubview(back);
    v->addSubview(m_bar);
    setView(v);
    showTop_();
}

void NavigationController::setNavigationBarHidden(bool hidden) {
    m_barHidden = hidden;
    if (isViewLoaded()) view()->setNeedsLayout();
}

void NavigationView::layoutSubviews() {
    if (!owner) return;
    const Rect b = bounds();
    const double bar = owner->isNavigationBarHidden() ? 0.0 : NavigationController::kBarHeight;
    auto& subs = subviews();
    for (auto& s : subs) {
        if (s->tag() == -1) continue;
        if (ViewController* top = owner->topViewController(); top && top->isViewLoaded() && s == top->view())
            s->setFrame({0, bar, b.width(), b.height() - bar});
    }
    for (auto& s : subs) {
        if (s->tag() != -1) continue;
        s->setHidden(bar == 0);
        s->setFrame({0, 0, b.width(), bar});
        for (auto& item : s->subviews()) {
            if (item->tag() == 1) item->setFrame({80, 0, std::max(0.0, b.width() - 160), bar});
            if (item->tag() == 2) {
                item->setFrame({0, 0, 80, bar});
                item->setHidden(owner->viewControllers().size() < 2);
            }
        }
    }
}

void NavigationController::showTop_() {
    if (!isViewLoaded()) return;
    auto& v = view();
    for (auto& c : children())
        if (c->isViewLoaded() && c->view()->superview() == v.get()) c->view()->removeFromSuperview();
    if (ViewController* top = topViewController()) {
        v->insertSubview(top->view(), 0);
        for (auto& item : m_bar->subviews())
            if (item->tag() == 1) static_cast<Label&>(*item).setText(top->title());
    }
    m_bar->setTag(-1);
    v->bringSubviewToFront(*m_bar);
    v->setNeedsLayout();
}

void NavigationController::push(std::shared_ptr<ViewController> vc, bool) {
    if (!vc) return;
    ViewController* old = topViewController();
    const bool visible = isViewLoaded() && window();
    if (old && visible) old->beginAppearance_(false);
    addChild(vc);
    if (visible) vc->beginAppearance_(true);
    showTop_();
    if (old && visible) old->endAppearance_(false);
    if (visible) vc->endAppearance_(true);
}

std::shared_ptr<ViewController> NavigationController::pop(bool) {
    if (children().size() < 2) return nullptr;
    auto old = children().back();
    const bool visible = isViewLoaded() && window();
    ViewController* next = children()[children().size() - 2].get();
    if (visible) { old->beginAppearance_(false); next->beginAppearance_(true); }
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    old->removeFromParent();
    showTop_();
    if (visible) { old->endAppearance_(false); next->endAppearance_(true); }
    return old;
}

void NavigationController::popToRoot(bool animated) {
    while (children().size() > 1) pop(animated);
}

void NavigationController::viewWillAppear(bool) { showTop_(); }

}  // namespace orvane::platform::ui
