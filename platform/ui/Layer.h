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

#include <QPainterPath>
#include <cstdint>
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
    void setBounds(const Rect& bounds) {
        if (bounds == m_bounds)
            return;
        m_bounds = bounds;
        changed_();
    }
    Point position() const { return m_position; }
    void setPosition(Point p) {
        if (p == m_position)
            return;
        m_position = p;
        changed_();
    }
    Point anchorPoint() const { return m_anchor; }
    // Keeps the frame where it is (the position moves with the anchor).
    void setAnchorPoint(Point unit);
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& t) {
        if (t == m_transform)
            return;
        m_transform = t;
        changed_();
    }
    // Layer coordinates to superlayer coordinates (model values, no animation).
    AffineTransform transformToSuperlayer() const;

    // Look.
    double opacity() const { return m_opacity; }
    void setOpacity(double o) { set_(m_opacity, o); }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h) { set_(m_hidden, h); }
    const Color& backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color& c) { set_(m_background, c); }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r) { set_(m_cornerRadius, r); }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w) { set_(m_borderWidth, w); }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& c) { set_(m_borderColor, c); }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m) { set_(m_masksToBounds, m); }
    void setShadow(const Color& color, double opacity, Size offset, double radius);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o) { set_(m_shadowOpacity, o); }

    // A picture shown over the whole bounds (stretched).
    const Image& contents() const { return m_contents; }
    void setContents(const Image& image);
    // Nine-slice stretching: the part of the picture (unit rectangle) that stretches; the corners
    // outside it keep their size in points and the edges stretch along one axis only. The default
    // (0, 0, 1, 1) stretches the whole picture.
    Rect contentsCenter() const { return m_contentsCenter; }
    void setContentsCenter(const Rect& unit) { set_(m_contentsCenter, unit); }
    // A layer whose opacity masks this one (its coordinates are this layer's); null for none.
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask);
    // Blurs what was drawn behind the layer within its bounds by `radius` points (translucent views).
    double backdropBlurRadius() const { return m_backdropBlur; }
    void setBackdropBlurRadius(double radius) { set_(m_backdropBlur, radius); }
    // How many times this layer's own content was set or drawn again (tests check that only the
    // layers that changed were touched).
    std::uint64_t contentChangeCount() const { return m_contentChanges; }
    // Drawn contents: the drawer runs when the layer is marked for display, into a picture of its own,
    // so clearing blend modes erase only this layer's pixels.
    void setContentDrawer(ContentDrawer drawer) {
        m_drawer = std::move(drawer);
        setNeedsDisplay();
    }
    void setNeedsDisplay() {
        m_needsDisplay = true;
        changed_();
    }
    bool needsDisplay() const { return m_needsDisplay; }
    // Runs a pending drawing of the content now (drawing passes do it on their own).
    void displayIfNeeded(double pixelScale);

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
    void removeAllAnimations();
    void removeAnimation(const std::string& key);
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // Opacity and scale as drawn at `now` (animated values while an animation runs).
    double presentationOpacity(double now) const;
    double presentationScale(double now) const;
    // Any animatable property as drawn at `now` ("opacity", "position.x", "position.y",
    // "bounds.width", "bounds.height", "transform.scale").
    double presentationValue(const std::string& keyPath, double now) const;
    // True while this layer or one below it has an animation that has not finished.
    bool hasRunningAnimations(double now) const;
    // Drops finished animations here and below.
    void pruneAnimations(double now);

    // Draws this layer and its sublayers into `painter`, whose current transform maps the superlayer's
    // coordinates; `pixelScale` is the device pixels per point (for drawn contents and shadows). With
    // `only` (host coordinates of the last collectRepaint), layers drawn wholly outside it are skipped.
    void render(QPainter& painter, double now, double pixelScale, const Rect* only = nullptr);

    // Repainting. Every change of what a layer shows (a property, drawn contents, an animation, a
    // sublayer coming or going) marks it, and the root of its tree hears of it through its handler: a
    // window host asks for a frame then, and paints only the area collectRepaint reports.
    using RepaintRequest = std::function<void()>;
    void setRepaintRequestHandler(RepaintRequest handler) { m_repaintRequest = std::move(handler); }
    // Asks the root for a pass without marking anything (a layout is pending).
    void requestRepaintPass();
    // True when something in this tree changed, or a pass was asked for, since the last collection.
    bool hasPendingRepaint() const {
        return m_dirty || m_childDirty || m_passRequested || !m_lostAreas.empty();
    }
    struct RepaintAreas {
        std::vector<Rect> areas; // host coordinates, possibly overlapping
        bool moving = false;     // an animation still runs: another frame is wanted
    };
    // Called on the root: the areas that changed since the last collection, as drawn at `now`, where
    // `toHost` maps the root's superlayer coordinates to the host's. Every layer remembers where it is
    // drawn (paintedArea) until the next collection.
    RepaintAreas collectRepaint(const AffineTransform& toHost, double now);
    // Where this layer and its sublayers were drawn at the last collection (host coordinates).
    Rect paintedArea() const { return m_paintedArea; }

protected:
    // What the layer draws of its own between background and sublayers (gradients override it).
    virtual void drawOwnContents(QPainter& painter, double pixelScale);
    void noteContentChange_() {
        ++m_contentChanges;
        changed_();
    }
    // Marks what this layer shows as changed: the area it covered and the area it covers now are
    // painted again at the next frame of its window.
    void changed_();
    // The area this layer's own drawing may cover, in its bounds' coordinates (without sublayers).
    virtual Rect ownPaintExtent_() const;
    // The animated value of `keyPath` at `now`, or `model` when no animation moves it.
    double presentationValue_(const std::string& keyPath, double model, double now) const;

private:
    template <class T> void set_(T& member, const T& value) {
        if (member == value)
            return;
        member = value;
        changed_();
    }
    // Layer coordinates to superlayer coordinates as drawn at `now` (animated position, size, scale).
    AffineTransform presentationTransform_(double now) const;
    Layer* upper_() const { return m_superlayer ? m_superlayer : m_maskOwner; }
    Layer* notePath_();
    Rect collect_(const AffineTransform& toHost, double now, bool covered, RepaintAreas& out);
    void renderBody_(QPainter& painter, double now, double pixelScale, const Rect* only = nullptr);
    void renderShadow_(QPainter& painter, double now, double pixelScale);
    QImage renderShadowImage_(const QRectF& box, int w, int h, double now, double pixelScale);
    void renderMasked_(QPainter& painter, double now, double pixelScale);
    void drawContents_(QPainter& painter, const QRectF& box);
    void blurBackdrop_(QPainter& painter, const QRectF& box);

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
    Rect m_contentsCenter{0, 0, 1, 1};
    std::shared_ptr<Layer> m_mask;
    double m_backdropBlur = 0;
    std::uint64_t m_contentChanges = 0;
    ContentDrawer m_drawer;
    bool m_needsDisplay = false;
    QImage m_backing;
    QImage m_shadowImage;
    std::size_t m_shadowKey = 0;
    double m_backingScale = 0;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    Layer* m_superlayer = nullptr;
    Layer* m_maskOwner = nullptr; // the layer this one masks
    std::map<std::string, Animation> m_animations;
    // Repainting state: this layer changed, something below it changed, the root was asked for a pass;
    // the areas of layers that left the tree (root only) and where the layer was last drawn.
    bool m_dirty = true;
    bool m_childDirty = false;
    bool m_passRequested = false;
    std::vector<Rect> m_lostAreas;
    Rect m_paintedArea;
    RepaintRequest m_repaintRequest;
};

// A layer filled with a linear gradient between colours at locations, from a start to an end point in
// unit coordinates of its bounds (top to bottom by default).
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make() { return std::make_shared<GradientLayer>(); }
    void setColors(std::vector<Color> colors) {
        m_colors = std::move(colors);
        changed_();
    }
    void setLocations(std::vector<double> locations) {
        m_locations = std::move(locations);
        changed_();
    }
    void setStartPoint(Point p) {
        m_start = p;
        changed_();
    }
    void setEndPoint(Point p) {
        m_end = p;
        changed_();
    }

protected:
    void drawOwnContents(QPainter& painter, double pixelScale) override;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    Point m_start{0.5, 0};
    Point m_end{0.5, 1};
};

enum class LineCap { Butt, Round, Square };

// A layer that fills and strokes a path (its bounds' coordinates); the stroke can show only a part of
// the path's length, from strokeStart to strokeEnd (0..1), which animations move ("strokeEnd").
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make() { return std::make_shared<ShapeLayer>(); }
    void setPath(const QPainterPath& path) {
        m_path = path;
        noteContentChange_();
    }
    const QPainterPath& path() const { return m_path; }
    void setFillColor(const Color& c) {
        m_fill = c;
        noteContentChange_();
    }
    void setStrokeColor(const Color& c) {
        m_stroke = c;
        noteContentChange_();
    }
    void setLineWidth(double w) {
        m_lineWidth = w;
        noteContentChange_();
    }
    void setLineCap(LineCap c) {
        m_cap = c;
        noteContentChange_();
    }
    double strokeStart() const { return m_strokeStart; }
    double strokeEnd() const { return m_strokeEnd; }
    void setStrokeStart(double s) {
        m_strokeStart = s;
        noteContentChange_();
    }
    void setStrokeEnd(double e) {
        m_strokeEnd = e;
        noteContentChange_();
    }
    // The stroke end as drawn at `now` (animated while a "strokeEnd" animation runs).
    double presentationStrokeEnd(double now) const;

protected:
    void drawOwnContents(QPainter& painter, double pixelScale) override;
    Rect ownPaintExtent_() const override;

private:
    QPainterPath m_path;
    Color m_fill{0, 0, 0, 1};
    Color m_stroke;
    double m_lineWidth = 1;
    LineCap m_cap = LineCap::Butt;
    double m_strokeStart = 0;
    double m_strokeEnd = 1;
};

} // namespace orvane::platform::ui
