// A layer of the view tree: a rectangle with a background, corner radius, border, shadow, picture
// contents or drawn contents, opacity and a transform about its anchor point, holding sublayers in
// z-order (later ones on top). Every view has one; controls add plain layers of their own (a knob's
// frame picture). Changes show at once (no implicit animations); added animations move opacity and
// scale on the layer's clock. Main thread only.
#pragma once

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace orvane::platform::ui {

class GraphicsContext;

class Layer : public std::enable_shared_from_this<Layer> {
public:
    using ContentDrawer = std::function<void(GraphicsContext&, const Rect& bounds)>;

    static std::shared_ptr<Layer> make() { return std::make_shared<Layer>(); }
    virtual ~Layer();

    // Geometry. The frame is the bounds placed in the superlayer; with a transform it is the box around
    // the transformed bounds.
    Rect frame() const;
    void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds) { m_bounds = bounds; }
    Point position() const { return m_position; }
    void setPosition(Point p) { m_position = p; }
    Point anchorPoint() const { return m_anchor; }
    // Keeps the frame where it is (the position moves with the anchor).
    void setAnchorPoint(Point unit);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& t) { m_transform = t; }
    // Layer coordinates to superlayer coordinates (model values, no animation).
    AffineTransform transformToSuperlayer() const;

    // Look.
    double opacity() const { return m_opacity; }
    void setOpacity(double o) { m_opacity = o; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h) { m_hidden = h; }
    const Color& backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color& c) { m_background = c; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { m_cornerRadius = r; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) { m_borderWidth = w; }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& c) { m_borderColor = c; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m) { m_masksToBounds = m; }
    void setShadow(const Color& color, double opacity, Size offset, double radius);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o) { m_shadowOpacity = o; }

    // A picture shown over the whole bounds (stretched).
    const Image& contents() const { return m_contents; }
    void setContents(const Image& image) { m_contents = image; }
    // Drawn contents: the drawer runs when the layer is marked for display, into a picture of its own,
    // so clearing blend modes erase only this layer's pixels.
    void setContentDrawer(ContentDrawer drawer) { m_drawer = std::move(drawer); m_needsDisplay = true; }
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }

    // Tree.
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void removeFromSuperlayer();
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    Layer* superlayer() const { return m_superlayer; }
    // Moves this layer to the top of its superlayer's sublayers.
    void bringToFront();

    // Animations.
    void addAnimation(Animation animation, const std::string& key);
    void removeAllAnimations() { m_animations.clear(); }
    void removeAnimation(const std::string& key) { m_animations.erase(key); }
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // Opacity and scale as drawn at `now` (animated values while an animation runs).
    double presentationOpacity(double now) const;
    double presentationScale(double now) const;
    // True while this layer or one below it has an animation that has not finished.
    bool hasRunningAnimations(double now) const;
    // Drops finished animations here and below.
    void pruneAnimations(double now);

    // Draws this layer and its sublayers into `painter`, whose current transform maps the superlayer's
    // coordinates; `pixelScale` is the device pixels per point (for drawn contents and shadows).
    void render(QPainter& painter, double now, double pixelScale);

protected:
    // What the layer draws of its own between background and sublayers (gradients override it).
    virtual void drawOwnContents(QPainter& painter, double pixelScale);

private:
    void renderBody_(QPainter& painter, double now, double pixelScale);
    void renderShadow_(QPainter& painter, double now, double pixelScale);

    Rect m_bounds;
    Point m_position;
    Point m_anchor{0.5, 0.5};
    AffineTransform m_transform;
    double m_opacity = 1.0;
    bool m_hidden = false;
    Color m_background;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor{0, 0, 0, 1};
    bool m_masksToBounds = false;
    Color m_shadowColor{0, 0, 0, 1};
    double m_shadowOpacity = 0;
    Size m_shadowOffset{0, -3};
    double m_shadowRadius = 3;
    Image m_contents;
    ContentDrawer m_drawer;
    bool m_needsDisplay = false;
    QImage m_backing;
    double m_backingScale = 0;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    std::map<std::string, Animation> m_animations;
};

// A layer filled with a linear gradient between colours at locations, from a start to an end point in
// unit coordinates of its bounds (top to bottom by default).
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }
    void setColors(std::vector<Color> colors) { m_colors = std::move(colors); }
    void setLocations(std::vector<double> locations) { m_locations = std::move(locations); }
    void setStartPoint(Point p) { m_start = p; }
    void setEndPoint(Point p) { m_end = p; }

protected:
    void drawOwnContents(QPainter& painter, double pixelScale) override;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_start{0.5, 0};
    Point m_end{0.5, 1};
};

}  // namespace orvane::platform::ui
