// A view of the tree: a rectangle in its superview with its own layer, subviews in z-order (later on
// top), layout and drawing passes, hit testing and touch handling. Views are held by shared pointers;
// a superview keeps its subviews alive. Main thread only.
#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

#include <memory>
#include <vector>

namespace orvane::platform::ui {

class GraphicsContext;

class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <class T, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    Layer& layer() { return *m_layer; }
    const Layer& layer() const { return *m_layer; }
    const std::shared_ptr<Layer>& layerPtr() const { return m_layer; }

    // Geometry (in points). Setting a frame of another size asks for a layout.
    Rect frame() const { return m_layer->frame(); }
    void setFrame(const Rect& frame);
    Rect bounds() const { return m_layer->bounds(); }
    void setBounds(const Rect& bounds);
    Point center() const { return m_layer->position(); }
    void setCenter(Point c) { m_layer->setPosition(c); }
    // Applied about the centre (rotations by quarter turns, scales).
    const AffineTransform& transform() const { return m_layer->transform(); }
    void setTransform(const AffineTransform& t) { m_layer->setTransform(t); }

    // Look.
    Color backgroundColor() const { return m_layer->backgroundColor(); }
    void setBackgroundColor(const Color& c) { m_layer->setBackgroundColor(c); }
    double alpha() const { return m_layer->opacity(); }
    void setAlpha(double a) { m_layer->setOpacity(a); }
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
    void setNeedsLayout() { m_needsLayout = true; }
    bool needsLayout() const { return m_needsLayout; }
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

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

    // Safe-area insets given by the host; a change calls safeAreaInsetsDidChange.
    const EdgeInsets& safeAreaInsets() const { return m_safeArea; }
    void setSafeAreaInsets(const EdgeInsets& insets);
    virtual void safeAreaInsetsDidChange() {}

    // Tree notifications.
    virtual void didMoveToSuperview() {}
    virtual void willRemoveSubview(View&) {}

private:
    std::shared_ptr<Layer> m_layer;
    std::vector<std::shared_ptr<View>> m_subviews;
    View* m_superview = nullptr;
    bool m_userInteraction = true;
    bool m_multipleTouch = false;
    bool m_needsLayout = true;
    bool m_drawerInstalled = false;
    long m_tag = 0;
    EdgeInsets m_safeArea;
};

}  // namespace orvane::platform::ui
