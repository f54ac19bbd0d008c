/*
 * Holds a tree of layers, tracks which host areas need repainting and draws the tree through
 * QPainter. A change marks its layer dirty and marks the path up to the root, whose repaint
 * handler then runs. collectRepaint later walks the marked branches, gathers old and new areas and
 * records where each visited layer is drawn. render uses those records to skip layers outside a
 * given area, so collection must come before a render that is limited that way. Sublayers and
 * masks are owned through shared_ptr, while the links upward are raw pointers that the tree
 * methods keep in step.
 */
#include "platform/ui/Layer.h"

#include "platform/ui/Application.h"
#include "platform/ui/Clock.h"
#include "platform/ui/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace orvane::platform::ui {

namespace {

// Three box blurs of radius r (pixels) approximate a Gaussian; each pass keeps a running sum, so the
// cost does not grow with the radius.
void boxBlur(QImage& image, int r) {
    if (r <= 0)
        return;
    const int w = image.width(), h = image.height();
    // The window reaches r pixels to each side of its centre pixel, so r = 2 averages 5 pixels.
    const int span = 2 * r + 1;
    std::vector<int> sums(4);
    // Sized for the longer side, so one buffer serves both rows and columns.
    std::vector<QRgb> line(static_cast<std::size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int count = horizontal ? h : w; // lines
            const int length = horizontal ? w : h;
            for (int l = 0; l < count; ++l) {
                // Reads pixels as 32-bit values, so the image must be in a 32-bit format. The
                // callers pass premultiplied ARGB, in which the channels can be averaged
                // separately without colour bleeding out of transparent pixels.
                auto at = [&](int k) -> QRgb& {
                    return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[k]
                                      : reinterpret_cast<QRgb*>(image.scanLine(k))[l];
                };
                // The results are written back into the image while the window still needs the old
                // values, so it reads from this copy.
                for (int k = 0; k < length; ++k)
                    line[static_cast<std::size_t>(k)] = at(k);
                int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                auto add = [&](int k, int sign) {
                    // Pixels beyond the ends add nothing, yet the sum is still divided by the full
                    // span, so edges fade out. With r = 1 and a line of 90, 90, 90, the first
                    // result is 180 / 3 = 60 and the middle one 90.
                    if (k < 0 || k >= length)
                        return;
                    const QRgb c = line[static_cast<std::size_t>(k)];
                    s0 += sign * qRed(c);
                    s1 += sign * qGreen(c);
                    s2 += sign * qBlue(c);
                    s3 += sign * qAlpha(c);
                };
                for (int k = -r; k <= r; ++k)
                    add(k, 1);
                for (int k = 0; k < length; ++k) {
                    at(k) = qRgba(s0 / span, s1 / span, s2 / span, s3 / span);
                    // Slides the window from k to k + 1: the leftmost pixel leaves and the next
                    // one on the right enters.
                    add(k - r, -1);
                    add(k + r + 1, 1);
                }
            }
        }
    }
}

// What a layer's shadow depends on below it: the content changes, frames and visibility of the tree.
std::size_t treeSignature(const Layer& l) {
    // The change count stands in for drawn contents, whose pixels are not hashed. Multiplying
    // before each XOR makes the order of the values count.
    std::size_t h = std::hash<std::uint64_t>()(l.contentChangeCount());
    auto mix = [&h](double v) { h = h * 1000003u ^ std::hash<double>()(v); };
    const Rect f = l.frame();
    mix(f.minX());
    mix(f.minY());
    mix(f.width());
    mix(f.height());
    mix(l.opacity());
    mix(l.isHidden() ? 1 : 0);
    mix(l.cornerRadius());
    mix(l.borderWidth());
    mix(l.backgroundColor().red);
    mix(l.backgroundColor().green);
    mix(l.backgroundColor().blue);
    mix(l.backgroundColor().alpha);
    mix(static_cast<double>(l.contents().pixels().cacheKey()));
    // The factor makes the order of sublayers part of the result, so restacking them changes the
    // signature.
    for (auto& sub : l.sublayers())
        h = h * 31u ^ treeSignature(*sub);
    return h;
}

} // namespace

// Sublayers may outlive this layer when others also hold them, so their raw pointer back to it is
// cleared.
Layer::~Layer() {
    for (auto& sub : m_sublayers)
        sub->m_superlayer = nullptr;
}

// Moves the anchor to the origin, applies the transform there, then moves the anchor to the
// position. With bounds of 100 x 50 at the origin, a centred anchor, no transform and position
// (200, 100), the corner (0, 0) goes to (-50, -25) and then to (150, 75).
AffineTransform Layer::transformToSuperlayer() const {
    const double ax = m_anchor.x * m_bounds.size.width, ay = m_anchor.y * m_bounds.size.height;
    return AffineTransform::translation(-m_bounds.origin.x - ax, -m_bounds.origin.y - ay)
        .then(m_transform)
        .then(AffineTransform::translation(m_position.x, m_position.y));
}

Rect Layer::frame() const {
    return transformToSuperlayer().apply(Rect(m_bounds.origin, m_bounds.size));
}

void Layer::setFrame(const Rect& f) {
    Size size = f.size;
    if (!m_transform.isIdentity()) {
        // Quarter turns swap width and height; scales divide them out.
        const Rect unit = m_transform.apply(Rect(0, 0, 1, 1));
        // A horizontal line of length one. If it comes out taller than wide, the transform has
        // turned the layer's x axis upright.
        const Rect probe = m_transform.apply(Rect(0, 0, 1, 0));
        const bool swapped = std::fabs(probe.height()) > std::fabs(probe.width());
        // sx and sy are the scales along the layer's own axes. A quarter turn that doubles x maps
        // the unit square to 1 x 2, so sx = 2 and sy = 1, and a frame of 30 x 80 gives bounds of
        // 40 x 30. A scale of zero is replaced by 1 below to avoid dividing by it.
        const double sx = swapped ? unit.height() : unit.width(), sy = swapped ? unit.width() : unit.height();
        size = swapped ? Size{f.height() / (sx > 0 ? sx : 1), f.width() / (sy > 0 ? sy : 1)}
                       : Size{f.width() / (sx > 0 ? sx : 1), f.height() / (sy > 0 ? sy : 1)};
        const Point position{f.midX() + (m_anchor.x - 0.5) * f.width(),
                             f.midY() + (m_anchor.y - 0.5) * f.height()};
        if (size == m_bounds.size && position == m_position)
            return;
        m_bounds.size = size;
        m_position = position;
        changed_();
        return;
    }
    // Finds the anchor's place inside the new frame: a frame at (10, 20) of 100 x 50 with a
    // centred anchor gives (60, 45). Setting an equal frame returns without asking for a repaint.
    const Point position{f.minX() + m_anchor.x * f.width(), f.minY() + m_anchor.y * f.height()};
    if (size == m_bounds.size && position == m_position)
        return;
    m_bounds.size = size;
    m_position = position;
    changed_();
}

void Layer::setAnchorPoint(Point unit) {
    // The frame must be read before the anchor changes, since it depends on the anchor; setFrame
    // then works out the position that restores it.
    const Rect f = frame();
    m_anchor = unit;
    setFrame(f);
}

// Setting the same picture again neither raises the change count nor asks for a repaint. Otherwise
// the raised count also alters treeSignature, which retires cached shadows built from it.
void Layer::setContents(const Image& image) {
    if (image.sameAs(m_contents) && image.isNull() == m_contents.isNull())
        return;
    m_contents = image;
    noteContentChange_();
}

// Each animation in turn gets the value the previous one left, in the sorted order of their keys.
// When two move the same key path, the one with the later key therefore acts last.
double Layer::presentationValue_(const std::string& keyPath, double model, double now) const {
    double v = model;
    for (auto& [k, a] : m_animations)
        a.valueAt(keyPath, now, v);
    return v;
}

void Layer::setShadow(const Color& color, double opacity, Size offset, double radius) {
    m_shadowColor = color;
    m_shadowOpacity = opacity;
    m_shadowOffset = offset;
    m_shadowRadius = radius;
    changed_();
}

void Layer::setMask(std::shared_ptr<Layer> mask) {
    if (mask == m_mask)
        return;
    // The old mask may have been given to another layer since then, and in that case its owner
    // link must stay as it is.
    if (m_mask && m_mask->m_maskOwner == this)
        m_mask->m_maskOwner = nullptr;
    m_mask = std::move(mask);
    if (m_mask)
        m_mask->m_maskOwner = this;
    changed_();
}

void Layer::addSublayer(std::shared_ptr<Layer> layer) {
    insertSublayer(std::move(layer), m_sublayers.size());
}

void Layer::insertSublayer(std::shared_ptr<Layer> layer, std::size_t index) {
    if (!layer || layer.get() == this)
        return;
    // Must come before the index is clamped, because a layer already in this list shortens it.
    // Moving one of three sublayers to index 3 leaves two in the list, so the index becomes 2, the
    // end.
    layer->removeFromSuperlayer();
    layer->m_superlayer = this;
    index = std::min(index, m_sublayers.size());
    // The shared pointer is moved into the list, so a raw one is kept for the last step. That step
    // needs the superlayer link to be set already, or the marks would not reach the new root.
    Layer* added = layer.get();
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), std::move(layer));
    added->changed_();
}

void Layer::removeFromSuperlayer() {
    if (!m_superlayer)
        return;
    auto& list = m_superlayer->m_sublayers;
    auto keep = shared_from_this(); // stays alive until this call ends
    std::erase_if(list, [this](auto& l) { return l.get() == this; });
    // Where it was drawn is painted again without it.
    Layer* root = m_superlayer->notePath_();
    // Lost areas go to the root because collectRepaint reports only those of the layer it is
    // called on. An empty area means the layer was not drawn, so there is nothing to paint over.
    if (!m_paintedArea.isEmpty())
        root->m_lostAreas.push_back(m_paintedArea);
    // Forgotten here, so that a later collection in another tree does not report the old place
    // again.
    m_paintedArea = {};
    m_superlayer = nullptr;
    if (root->m_repaintRequest)
        root->m_repaintRequest();
}

void Layer::bringToFront() {
    if (!m_superlayer)
        return;
    // Read before the removal, which clears m_superlayer. The shared pointer next to it keeps the
    // layer alive between leaving the list and joining it again.
    Layer* parent = m_superlayer;
    auto self = shared_from_this();
    removeFromSuperlayer();
    parent->addSublayer(self);
}

// Starts the animation from the current clock time, replacing any beginTime the caller set; a
// negative delay counts as zero. An animation already stored under the same key is replaced.
void Layer::addAnimation(Animation animation, const std::string& key) {
    animation.beginTime = uiClock().now() + std::max(0.0, animation.delay);
    m_animations[key] = std::move(animation);
    changed_();
}

void Layer::removeAllAnimations() {
    if (m_animations.empty())
        return;
    m_animations.clear();
    changed_();
}

void Layer::removeAnimation(const std::string& key) {
    if (m_animations.erase(key) > 0)
        changed_();
}

// The pointer leads into the map: removing the entry invalidates it, and adding under the same key
// again changes what it shows.
const Animation* Layer::animationForKey(const std::string& key) const {
    auto it = m_animations.find(key);
    return it == m_animations.end() ? nullptr : &it->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, a] : m_animations)
        keys.push_back(k);
    return keys;
}

double Layer::presentationOpacity(double now) const {
    double v = m_opacity;
    for (auto& [k, a] : m_animations)
        a.valueAt("opacity", now, v);
    return v;
}

double Layer::presentationValue(const std::string& keyPath, double now) const {
    if (keyPath == "opacity")
        return presentationOpacity(now);
    if (keyPath == "transform.scale")
        return presentationScale(now);
    // A key path not named here starts from 0.0 but still passes through the animations, so an
    // animated value can come back for it.
    const double model = keyPath == "position.x"      ? position().x
                         : keyPath == "position.y"    ? position().y
                         : keyPath == "bounds.width"  ? bounds().size.width
                         : keyPath == "bounds.height" ? bounds().size.height
                                                      : 0.0;
    return presentationValue_(keyPath, model, now);
}

// Starts from 1 because there is no stored scale property; presentationTransform_ applies the
// result on top of the layer's own transform.
double Layer::presentationScale(double now) const {
    double v = 1.0;
    for (auto& [k, a] : m_animations)
        a.valueAt("transform.scale", now, v);
    return v;
}

bool Layer::hasRunningAnimations(double now) const {
    // Finished animations stay in the map until they are pruned or removed, so a map that is not
    // empty does not mean something is moving.
    for (auto& [k, a] : m_animations)
        if (!a.finishedAt(now))
            return true;
    return std::any_of(m_sublayers.begin(), m_sublayers.end(),
                       [now](auto& l) { return l->hasRunningAnimations(now); });
}

// Marks nothing itself. collect_ leaves a layer dirty while its animation runs, so the pass after
// the end still repaints it even if the animation has been pruned by then.
void Layer::pruneAnimations(double now) {
    std::erase_if(m_animations, [now](auto& kv) { return kv.second.finishedAt(now); });
    for (auto& l : m_sublayers)
        l->pruneAnimations(now);
}

void Layer::drawOwnContents(QPainter&, double) {}

// The bounds are enough for the base layer because its border is stroked inside them; collect_
// adds the room for a shadow.
Rect Layer::ownPaintExtent_() const {
    return Rect(m_bounds.origin, m_bounds.size);
}

namespace {

// The smallest rectangle holding both (an empty one adds nothing).
Rect unite(const Rect& a, const Rect& b) {
    // An empty rectangle still has an origin that would stretch the result: an empty one at (0, 0)
    // joined with a 10 x 10 one at (50, 50) would give 60 x 60.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

} // namespace

// Marks every layer above this one, but not this one, and returns the root. The way up goes
// through the superlayer or, without one, through the layer this one masks, so changes inside a
// mask reach the masked layer's tree too.
Layer* Layer::notePath_() {
    Layer* l = this;
    for (Layer* up = l->upper_(); up; up = l->upper_()) {
        up->m_childDirty = true;
        // What masks a layer changes how the layer looks.
        if (!l->m_superlayer)
            up->m_dirty = true;
        l = up;
    }
    return l;
}

void Layer::changed_() {
    m_dirty = true;
    Layer* root = notePath_();
    if (root->m_repaintRequest)
        root->m_repaintRequest();
}

void Layer::requestRepaintPass() {
    Layer* root = this;
    while (Layer* up = root->upper_())
        root = up;
    // This flag makes hasPendingRepaint true although no layer is dirty; the next collection
    // clears it.
    root->m_passRequested = true;
    if (root->m_repaintRequest)
        root->m_repaintRequest();
}

Layer::RepaintAreas Layer::collectRepaint(const AffineTransform& toHost, double now) {
    RepaintAreas out;
    out.areas = std::move(m_lostAreas);
    m_lostAreas.clear();
    m_passRequested = false;
    collect_(toHost, now, false, out);
    return out;
}

// `covered`: a layer above changed, so the area of this whole subtree is painted anyway; the subtree
// only learns where it is drawn now.
Rect Layer::collect_(const AffineTransform& toHost, double now, bool covered, RepaintAreas& out) {
    const bool animated = !m_animations.empty();
    // An unmarked branch keeps its recorded area and is not walked. Under a changed layer this
    // shortcut is off, because toHost may have changed and every recorded area below would be
    // stale.
    if (!covered && !m_dirty && !m_childDirty && !animated)
        return m_paintedArea;
    // A finished animation that has not been pruned still counts, so the frame that goes back to
    // the model values is painted.
    const bool self = !covered && (m_dirty || animated);
    const Rect before = m_paintedArea;
    // Cleared before the sublayers are visited: a moving one marks the path again.
    m_dirty = false;
    m_childDirty = false;
    Rect area;
    const bool drawn = !m_hidden && presentationOpacity(now) > 0;
    const AffineTransform toHere = presentationTransform_(now).then(toHost);
    if (drawn) {
        Rect own = ownPaintExtent_();
        if (m_shadowOpacity > 0 && !m_shadowColor.isClear()) {
            // The same padding as in renderShadow_, and the two must stay equal or the shadow's
            // edge is left out of the repaint. A radius of 3 gives 8 points on each side.
            const double pad = m_shadowRadius * 2 + 2;
            own = unite(own, Rect(m_bounds.origin, m_bounds.size)
                                 .insetBy(-pad, -pad)
                                 .offsetBy(m_shadowOffset.width, m_shadowOffset.height));
        }
        area = own.isEmpty() ? Rect{} : toHere.apply(own);
    }
    Rect below;
    for (auto& sub : m_sublayers) {
        // When this layer reports its own area, or is covered or not drawn, its sublayers only
        // update their records instead of reporting the same areas again.
        const Rect r = sub->collect_(toHere, now, covered || self || !drawn, out);
        if (drawn)
            below = unite(below, r);
    }
    // Clips only what the sublayers cover; the layer's own extent, which includes the shadow
    // outside the bounds, is joined afterwards.
    if (m_masksToBounds && !below.isEmpty())
        below = below.intersection(toHere.apply(Rect(m_bounds.origin, m_bounds.size)));
    area = unite(area, below);
    if (self) {
        // A moved layer needs both places painted: the old one to uncover what lies behind and the
        // new one to show the layer. When the two are equal, one entry is enough.
        if (!before.isEmpty())
            out.areas.push_back(before);
        if (!area.isEmpty() && !(area == before))
            out.areas.push_back(area);
    }
    m_paintedArea = area;
    // A running animation asks for the next frame (the first frame at or after its end shows the
    // model values).
    if (animated && std::any_of(m_animations.begin(), m_animations.end(),
                                [now](auto& kv) { return !kv.second.finishedAt(now); })) {
        out.moving = true;
        // Set after the flags were cleared above, so the next pass does not skip this layer. The
        // ancestors cleared theirs before visiting it, so their marks survive as well. The repaint
        // handler is not called here; the host learns from `moving` that another frame is wanted.
        m_dirty = true;
        for (Layer* up = upper_(); up; up = up->upper_())
            up->m_childDirty = true;
    }
    return area;
}

AffineTransform Layer::presentationTransform_(double now) const {
    const double s = presentationScale(now);
    AffineTransform toSuper = transformToSuperlayer();
    if (!m_animations.empty()) {
        // Moving and resizing animations: the position and size as drawn now.
        const Point pos{presentationValue_("position.x", m_position.x, now),
                        presentationValue_("position.y", m_position.y, now)};
        const Size size{presentationValue_("bounds.width", m_bounds.size.width, now),
                        presentationValue_("bounds.height", m_bounds.size.height, now)};
        if (!(pos == m_position) || !(size == m_bounds.size)) {
            // An animated size stretches the finished look about the anchor instead of changing
            // the bounds: a width of 100 shown at 50 gives sx = 0.5. A side of zero length has no
            // ratio and keeps 1.
            const double sx = m_bounds.size.width > 0 ? size.width / m_bounds.size.width : 1.0;
            const double sy = m_bounds.size.height > 0 ? size.height / m_bounds.size.height : 1.0;
            const double ax = m_bounds.origin.x + m_anchor.x * m_bounds.size.width;
            const double ay = m_bounds.origin.y + m_anchor.y * m_bounds.size.height;
            // The stretch comes before the transform, so it follows the layer's own axes even when
            // the layer is rotated.
            toSuper = AffineTransform::translation(-ax, -ay)
                          .then(AffineTransform::scale(sx, sy))
                          .then(m_transform)
                          .then(AffineTransform::translation(pos.x, pos.y));
        }
    }
    if (s != 1.0) {
        // The animated scale is applied first, about the anchor in layer coordinates, so the
        // anchor stays in place while the rest grows or shrinks around it.
        const double ax = m_bounds.origin.x + m_anchor.x * m_bounds.size.width;
        const double ay = m_bounds.origin.y + m_anchor.y * m_bounds.size.height;
        toSuper = AffineTransform::translation(-ax, -ay)
                      .then(AffineTransform::scale(s, s))
                      .then(AffineTransform::translation(ax, ay))
                      .then(toSuper);
    }
    return toSuper;
}

void Layer::render(QPainter& painter, double now, double pixelScale, const Rect* only) {
    if (m_hidden)
        return;
    // The recorded area includes the sublayers, so a miss rules out the whole branch. A layer that
    // has not been collected yet has an empty area and is skipped as well.
    if (only && m_paintedArea.intersection(*only).isEmpty())
        return;
    const double opacity = presentationOpacity(now);
    if (opacity <= 0)
        return;
    painter.save();
    painter.setTransform(presentationTransform_(now).qt(), true);
    // Sublayers inherit the product, so 0.5 inside 0.5 draws at 0.25. Without a mask it applies to
    // each drawing call, not to the layer and its sublayers as one picture.
    painter.setOpacity(painter.opacity() * std::clamp(opacity, 0.0, 1.0));
    if (m_shadowOpacity > 0 && !m_shadowColor.isClear())
        renderShadow_(painter, now, pixelScale);
    if (m_mask)
        renderMasked_(painter, now, pixelScale);
    else
        renderBody_(painter, now, pixelScale, only);
    painter.restore();
}

void Layer::renderBody_(QPainter& painter, double now, double pixelScale, const Rect* only) {
    const QRectF box(m_bounds.origin.x, m_bounds.origin.y, m_bounds.size.width, m_bounds.size.height);
    QPainterPath shape;
    shape.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    // Has to come first, because it reads back the pixels already on the device, which must not
    // yet include this layer.
    if (m_backdropBlur > 0)
        blurBackdrop_(painter, box);
    if (!m_background.isClear()) {
        if (m_cornerRadius > 0)
            painter.fillPath(shape, m_background.toQColor());
        else
            painter.fillRect(box, m_background.toQColor());
    }
    // Limits the clip to the contents and sublayers; the border is drawn after the restore and is
    // not clipped by this layer.
    painter.save();
    if (m_masksToBounds)
        painter.setClipPath(shape, Qt::IntersectClip);
    drawOwnContents(painter, pixelScale);
    if (!m_contents.isNull())
        drawContents_(painter, box);
    if (m_drawer) {
        displayIfNeeded(pixelScale);
        const int w = m_backing.width(), h = m_backing.height();
        // The target size comes from the whole pixels of the picture, not from the box, so the
        // picture is not rescaled. A box 10.3 points wide at scale 2 has 21 pixels and is drawn
        // 10.5 points wide.
        painter.drawImage(QRectF(box.x(), box.y(), w / pixelScale, h / pixelScale), m_backing);
    }
    for (auto& sub : m_sublayers)
        sub->render(painter, now, pixelScale, only);
    painter.restore();
    if (m_borderWidth > 0 && !m_borderColor.isClear()) {
        // A stroke is centred on its path, so moving the path in by half the width keeps the
        // border inside the bounds. The radius shrinks by the same amount, which lines the outer
        // edge up with the background's corners.
        const double half = m_borderWidth / 2;
        QPainterPath border;
        border.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, m_cornerRadius - half),
                              std::max(0.0, m_cornerRadius - half));
        painter.strokePath(border, QPen(m_borderColor.toQColor(), m_borderWidth));
    }
}

void Layer::displayIfNeeded(double pixelScale) {
    if (!m_drawer)
        return;
    const QRectF box(m_bounds.origin.x, m_bounds.origin.y, m_bounds.size.width, m_bounds.size.height);
    {
        // At least one pixel each way, since a QImage of zero size would be null and could not be
        // painted on.
        const int w = std::max(1, static_cast<int>(std::ceil(box.width() * pixelScale)));
        const int h = std::max(1, static_cast<int>(std::ceil(box.height() * pixelScale)));
        if (m_needsDisplay || m_backingScale != pixelScale || m_backing.width() != w ||
            m_backing.height() != h) {
            // Counted directly instead of through noteContentChange_, which would ask for another
            // repaint while drawing is going on.
            ++m_contentChanges;
            m_backing = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
            applyImageDpi(m_backing);
            m_backing.fill(Qt::transparent);
            QPainter p(&m_backing);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.scale(pixelScale, pixelScale);
            // Together with the scale this puts the bounds' origin at pixel (0, 0), so the drawer
            // works in the layer's own coordinates, in points.
            p.translate(-m_bounds.origin.x, -m_bounds.origin.y);
            GraphicsContext ctx(p);
            m_drawer(ctx, m_bounds);
            p.end();
            m_backingScale = pixelScale;
            m_needsDisplay = false;
        }
    }
}

void Layer::drawContents_(QPainter& painter, const QRectF& box) {
    const QImage& px = m_contents.pixels();
    const Rect c = m_contentsCenter;
    if (c == Rect(0, 0, 1, 1) || c.isEmpty()) {
        painter.drawImage(box, px);
        return;
    }
    // Nine slices: source columns and rows in pixels, destination ones in points (the corners keep
    // their size at the picture's scale, shrunk only when the box is smaller than the corners).
    const double sw = px.width(), sh = px.height(), scale = m_contents.scale();
    // The cut lines in the source. A picture 60 pixels wide at scale 2 with a centre from 0.25 to
    // 0.75 is cut at 15 and 45, which makes each side column 7.5 points wide.
    const double sx[4] = {0, sw * c.minX(), sw * c.maxX(), sw};
    const double sy[4] = {0, sh * c.minY(), sh * c.maxY(), sh};
    double left = sx[1] / scale, right = (sw - sx[2]) / scale, top = sy[1] / scale,
           bottom = (sh - sy[2]) / scale;
    // Both sides shrink by the same factor until they just fill the box. With 7.5 points on each
    // side and a box 10 wide, the factor is 2/3 and each side becomes 5, leaving no middle.
    if (left + right > box.width() && left + right > 0) {
        const double f = box.width() / (left + right);
        left *= f;
        right *= f;
    }
    if (top + bottom > box.height() && top + bottom > 0) {
        const double f = box.height() / (top + bottom);
        top *= f;
        bottom *= f;
    }
    const double dx[4] = {box.left(), box.left() + left, box.right() - right, box.right()};
    const double dy[4] = {box.top(), box.top() + top, box.bottom() - bottom, box.bottom()};
    // Slices meet on whole device pixels: antialiased edges would leave a faint seam between them.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QRectF src(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            const QRectF dst(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            // Slices without any width or height occur when the sides fill the box or the centre
            // touches an edge of the picture, and are left out.
            if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
                painter.drawImage(dst, px, src);
        }
    painter.restore();
}

void Layer::blurBackdrop_(QPainter& painter, const QRectF& box) {
    // The pixels behind can be read back only from a QImage; on other devices the backdrop stays
    // unblurred.
    auto* device = dynamic_cast<QImage*>(painter.device());
    if (!device)
        return;
    const QRect area = painter.deviceTransform().mapRect(box).toAlignedRect().intersected(device->rect());
    if (area.isEmpty())
        return;
    // Works on a copy of the covered pixels, converted to the 32-bit format that boxBlur reads.
    QImage behind = device->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double pixelsPerPoint = box.width() > 0 ? area.width() / box.width() : 1.0;
    boxBlur(behind, std::max(1, static_cast<int>(std::lround(m_backdropBlur * pixelsPerPoint / 2))));
    painter.save();
    // The copy is already in device pixels, so it goes back without a transform. Full opacity
    // makes the blurred pixels replace the sharp ones instead of mixing with them; a clip set by a
    // layer above still applies.
    painter.resetTransform();
    painter.setOpacity(1.0);
    painter.drawImage(area.topLeft(), behind);
    painter.restore();
}

void Layer::renderMasked_(QPainter& painter, double now, double pixelScale) {
    // This layer and the mask drawn into pictures of the same device area, the mask's alpha kept.
    auto* device = painter.device();
    const QRectF box(m_bounds.origin.x, m_bounds.origin.y, m_bounds.size.width, m_bounds.size.height);
    // The pictures cover just the device area of the bounds, so sublayers reaching outside are cut
    // off there.
    const QRect area = painter.deviceTransform().mapRect(box).toAlignedRect();
    if (!device || area.isEmpty())
        return;
    QImage body(area.size(), QImage::Format_ARGB32_Premultiplied);
    applyImageDpi(body);
    body.fill(Qt::transparent);
    QImage maskImage = body;
    // Applies the full transform to the device first, then shifts the area's corner to (0, 0) of
    // the picture, so both pictures line up pixel for pixel.
    const QTransform toPicture = painter.deviceTransform() * QTransform::fromTranslate(-area.x(), -area.y());
    {
        QPainter p(&body);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setTransform(toPicture);
        renderBody_(p, now, pixelScale);
    }
    {
        QPainter p(&maskImage);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setTransform(toPicture);
        // Rendered without an area limit, since collect_ visits sublayers and not masks, and so
        // records no area for the mask to be tested against.
        m_mask->render(p, now, pixelScale);
    }
    {
        QPainter p(&body);
        // Keeps the body's pixels in proportion to the mask's alpha; the mask's colours play no
        // part.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, maskImage);
    }
    painter.save();
    // The picture is already in device pixels. The painter still holds the layer's opacity, which
    // is applied here once to the finished picture.
    painter.resetTransform();
    painter.drawImage(area.topLeft(), body);
    painter.restore();
}

void Layer::renderShadow_(QPainter& painter, double now, double pixelScale) {
    // The shadow is this layer's own picture (without shadow), turned into the shadow colour, blurred
    // by the radius and drawn at the offset underneath.
    const double pad = m_shadowRadius * 2 + 2;
    const QRectF box(m_bounds.origin.x - pad, m_bounds.origin.y - pad, m_bounds.size.width + 2 * pad,
                     m_bounds.size.height + 2 * pad);
    const int w = std::max(1, static_cast<int>(std::ceil(box.width() * pixelScale)));
    const int h = std::max(1, static_cast<int>(std::ceil(box.height() * pixelScale)));
    // The blurred picture is kept while nothing it shows changes (and nothing below is animated).
    // An opaque layer whose sublayers stay inside it casts the shadow of its own shape: what is drawn
    // on it does not change the shadow.
    bool shapeOnly = m_background.alpha >= 1.0 && m_contents.isNull() && !m_drawer;
    for (auto& sub : m_sublayers)
        if (shapeOnly && !m_masksToBounds && !Rect(m_bounds).intersection(sub->frame()).isEmpty() &&
            !(Rect(m_bounds).intersection(sub->frame()) == sub->frame()))
            shapeOnly = false;
    std::size_t key = 0;
    if (shapeOnly) {
        // Only the values listed here go into the key, so animating or redrawing sublayers does
        // not cause the shadow to be rendered again.
        for (double v : {m_bounds.size.width, m_bounds.size.height, m_cornerRadius, m_background.red,
                         m_background.green, m_background.blue, m_borderWidth, m_opacity})
            key = key * 1000003u ^ std::hash<double>()(v);
    } else {
        key = treeSignature(*this);
    }
    // Added in both cases, because these values shape the shadow whatever casts it.
    for (double v : {pixelScale, m_shadowRadius, m_shadowOpacity, m_shadowOffset.width, m_shadowOffset.height,
                     m_shadowColor.red, m_shadowColor.green, m_shadowColor.blue, m_shadowColor.alpha})
        key = key * 1000003u ^ std::hash<double>()(v);
    const bool cacheable = shapeOnly || (!hasRunningAnimations(now) && !m_drawer);
    if (!(cacheable && key == m_shadowKey && !m_shadowImage.isNull())) {
        m_shadowImage = renderShadowImage_(box, w, h, now, pixelScale);
        // While something below moves or a drawer is set, the picture serves this frame only, and
        // the zero key keeps it from being taken for a cached one.
        m_shadowKey = cacheable ? key : 0;
    }
    painter.drawImage(QRectF(box.x() + m_shadowOffset.width, box.y() + m_shadowOffset.height, w / pixelScale,
                             h / pixelScale),
                      m_shadowImage);
}

QImage Layer::renderShadowImage_(const QRectF& box, int w, int h, double now, double pixelScale) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    applyImageDpi(image);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(pixelScale, pixelScale);
        p.translate(-box.x(), -box.y());
        // Calls renderBody_ and not render, which would draw the shadow again inside its own
        // picture and apply the layer's transform and opacity here.
        renderBody_(p, now, pixelScale);
        // Replaces every colour with the shadow's while keeping the shape: a half opaque pixel
        // under a shadow of opacity 0.5 ends with an alpha of 0.25.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(box, m_shadowColor.withAlpha(m_shadowColor.alpha * m_shadowOpacity).toQColor());
    }
    // Runs after the painter has ended, as it changes the pixels directly. A radius of 3 points at
    // scale 2 gives a box radius of 3 pixels; the three passes spread it by 9 pixels, within the
    // padding of 16.
    boxBlur(image, std::max(0, static_cast<int>(std::lround(m_shadowRadius * pixelScale / 2))));
    return image;
}

// Joins the bounds with the path's control points, which enclose its curves, because a path may
// run outside the bounds. An empty path leaves just the bounds.
Rect ShapeLayer::ownPaintExtent_() const {
    // The stroke reaches half its width outside the path (more at sharp joins: a whole width is kept).
    const QRectF p = m_path.controlPointRect().adjusted(-m_lineWidth, -m_lineWidth, m_lineWidth, m_lineWidth);
    const Rect b = Layer::ownPaintExtent_();
    if (m_path.isEmpty())
        return b;
    const double x0 = std::min(b.minX(), p.left()), y0 = std::min(b.minY(), p.top());
    return {x0, y0, std::max(b.maxX(), p.right()) - x0, std::max(b.maxY(), p.bottom()) - y0};
}

double ShapeLayer::presentationStrokeEnd(double now) const {
    return presentationValue_("strokeEnd", m_strokeEnd, now);
}

void ShapeLayer::drawOwnContents(QPainter& painter, double) {
    if (m_path.isEmpty())
        return;
    if (!m_fill.isClear())
        painter.fillPath(m_path, m_fill.toQColor());
    if (m_stroke.isClear() || m_lineWidth <= 0)
        return;
    const double start = std::clamp(m_strokeStart, 0.0, 1.0);
    // Reads the clock itself because drawOwnContents is not given the time of the frame.
    const double end = std::clamp(presentationStrokeEnd(uiClock().now()), 0.0, 1.0);
    if (end <= start)
        return;
    QPainterPath part = m_path;
    if (start > 0 || end < 1) {
        // The part of the path between the two fractions of its length, sampled finely.
        const double length = m_path.length();
        // About one step per point of length, and at least two. For a length of 200 shown from
        // 0.25 to 0.75 that is 100 steps, running from 50 to 150 along the path.
        const int steps = std::max(2, static_cast<int>(length * (end - start) / 1.0));
        part = QPainterPath(m_path.pointAtPercent(m_path.percentAtLength(length * start)));
        for (int i = 1; i <= steps; ++i) {
            const double at = length * (start + (end - start) * i / steps);
            // Goes through percentAtLength because a curve's percent does not advance evenly with
            // its length.
            part.lineTo(m_path.pointAtPercent(m_path.percentAtLength(at)));
        }
    }
    const Qt::PenCapStyle cap = m_cap == LineCap::Round    ? Qt::RoundCap
                                : m_cap == LineCap::Square ? Qt::SquareCap
                                                           : Qt::FlatCap;
    painter.strokePath(part, QPen(m_stroke.toQColor(), m_lineWidth, Qt::SolidLine, cap, Qt::RoundJoin));
}

// Fills the whole rectangle of the bounds. Rounded corners show only when the layer masks to its
// bounds, since renderBody_ sets that clip before this call.
void GradientLayer::drawOwnContents(QPainter& painter, double) {
    GraphicsContext ctx(painter);
    ctx.fillLinearGradient(bounds(), m_colors, m_locations, m_start, m_end);
}

} // namespace orvane::platform::ui
