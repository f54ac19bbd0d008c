// A view of the tree: a rectangle in its superview with its own layer, subviews in z-order (later on
// top), layout and drawing passes, hit testing and touch handling. Views are held by shared pointers;
// a superview keeps its subviews alive. Main thread only.
#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::platform::ui {

class GraphicsContext;
class GestureRecognizer;

class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Block animations: the changes run at once (the model values are final) and every frame, centre,
    // size and alpha they change is drawn moving from the old value to the new over `duration` after
    // `delay`, on the layer's clock; `completion` runs when it ends (true), or at the next turn of the
    // main loop when nothing moves. Nested calls join the outer one.
    static void animate(double duration, std::function<void()> changes,
                        std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, TimingFunction curve, std::function<void()> changes,
                        std::function<void(bool)> completion = {});
    // The same with a spring of `dampingRatio` (1: no overshoot).
    static void animateWithSpring(double duration, double delay, double dampingRatio,
                                  std::function<void()> changes, std::function<void(bool)> completion = {});
    // Runs changes with no animation even inside an animation block.
    static void performWithoutAnimation(const std::function<void()>& changes);

    template <class T, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Alive exactly as long as this view: callbacks that point at the view hold it weakly and are
    // dropped once it is gone.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    Layer& layer() { return *m_layer; }
    const Layer& layer() const { return *m_layer; }
    const std::shared_ptr<Layer>& layerPtr() const { return m_layer; }

    // Geometry (in points). Setting a frame of another size asks for a layout.
    Rect frame() const { return m_layer->frame(); }
    void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    void setCenter(Point c);
    // Applied about the centre (rotations by quarter turns, scales).
    const AffineTransform& transform() const { return m_layer->transform(); }
    void setTransform(const AffineTransform& t) { m_layer->setTransform(t); }

    // Look.
    Color backgroundColor() const { return m_layer->backgroundColor(); }
    void setBackgroundColor(const Color& c) { m_layer->setBackgroundColor(c); }
    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double a);
    bool isHidden() const { return m_layer->isHidden(); }
    void setHidden(bool h) { m_layer->setHidden(h); }
    bool clipsToBounds() const { return m_layer->masksToBounds(); }
    void setClipsToBounds(bool c) { m_layer->setMasksToBounds(c); }
    bool isUserInteractionEnabled() const { return m_userInteraction; }
    void setUserInteractionEnabled(bool e) { m_userInteraction = e; }
    bool isMultipleTouchEnabled() const { return m_multipleTouch; }
    void setMultipleTouchEnabled(bool e) { m_multipleTouch = e; }
    long tag() const { return m_tag; }
    void setTag(long t) { m_tag = t; }

    // Tree.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(View& view);
    void sendSubviewToBack(View& view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    View* superview() const { return m_superview; }
    // The root of this view's tree.
    const View* rootView() const;
    bool isDescendantOf(const View& other) const;

    // Layout pass: layoutSubviews runs for views marked with setNeedsLayout, parents first.
    void setNeedsLayout() {
        m_needsLayout = true;
        m_layer->requestRepaintPass();
    }
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // Hooks around a layout pass of this view (a view controller's will/did layout).
    void setLayoutHooks(std::function<void()> willLayout, std::function<void()> didLayout) {
        m_willLayout = std::move(willLayout);
        m_didLayout = std::move(didLayout);
    }
    // Runs layoutSubviews with its hooks now, marked or not.
    void layoutNow();
    // The number of layout passes this view ran (tests check that only what changed is laid out).
    std::uint64_t layoutCount() const { return m_layoutCount; }

    // Drawing pass: views that draw their own content override draw() and drawsContent(); the content is
    // drawn again only after setNeedsDisplay.
    void setNeedsDisplay();
    virtual bool drawsContent() const { return false; }
    virtual void draw(GraphicsContext& context, const Rect& rect);
    // Installs drawers of views that draw and runs pending layouts, here and below (hosts call this
    // before drawing).
    void prepareForDisplay();

    // Coordinates: to and from another view of the same tree (null = the root's coordinates).
    Point convertPoint(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;
    // This view's coordinates to the root's.
    AffineTransform transformToRoot() const;

    // Hit testing, in this view's coordinates.
    virtual View* hitTest(Point p, const TouchEvent* event);
    virtual bool pointInside(Point p, const TouchEvent* event) const;

    // Touch handling (the view a touch began in gets all its phases).
    virtual void touchesBegan(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesMoved(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesEnded(const TouchSet& touches, const TouchEvent& event);
    virtual void touchesCancelled(const TouchSet& touches, const TouchEvent& event);

    // Gesture recognisers watch the touches that begin in this view or below it.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return m_recognizers;
    }

    // Safe-area insets: the root of a tree (a window) is given them by its host or a test; every other
    // view's are the parts of its bounds that lie outside the root's safe rectangle (never negative).
    // A change at the root calls safeAreaInsetsDidChange on every view of the tree.
    EdgeInsets safeAreaInsets() const;
    void setSafeAreaInsets(const EdgeInsets& insets);
    virtual void safeAreaInsetsDidChange() {}
    // The bounds inside the safe-area insets.
    Rect safeAreaRect() const { return bounds().inset(safeAreaInsets()); }

    // Keyboard focus: one view of a window (a text field) takes the typed keys. becomeFirstResponder
    // fails for views that cannot take keys or are not in a window.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // A typed key while this view is the first responder; true when it was used.
    virtual bool keyPressed(const KeyInput&) { return false; }
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

    // The text this view shows (labels, button titles, text fields), for view-tree dumps; empty here.
    virtual std::string displayedText() const { return {}; }

    // Tree notifications.
    virtual void didMoveToSuperview() {}
    virtual void willRemoveSubview(View&) {}

private:
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>(0);
    std::shared_ptr<Layer> m_layer;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    View* m_superview = nullptr;
    bool m_userInteraction = true;
    bool m_multipleTouch = false;
    bool m_needsLayout = true;
    bool m_drawerInstalled = false;
    long m_tag = 0;
    EdgeInsets m_safeArea;
    std::function<void()> m_willLayout;
    std::function<void()> m_didLayout;
    std::uint64_t m_layoutCount = 0;
};

// A view that lets touches through its empty area: only its subviews take touches; a touch anywhere
// else goes to the views behind it (overlays over a screen).
class PassthroughView : public View {
public:
    using View::View;
    View* hitTest(Point p, const TouchEvent* event) override {
        View* hit = View::hitTest(p, event);
        return hit == this ? nullptr : hit;
    }
};

} // namespace orvane::platform::ui
