/*
 * Draws a package as a turning, rising box in perspective, using QPainter alone. The model holds
 * the box size, the art cut into spine and cover, and the start of the motion; it computes the
 * pose from the clock, so no state advances per frame. The view asks for that pose at each draw,
 * projects the faces turned to the camera and paints them from back to front. The controller
 * passes size and art to the model once both name and size are set, and runs a timer that only
 * requests redraws.
 */
#include "app/store/BramelShopItemViewController.h"

#include "platform/ui/Clock.h"
#include "platform/ui/GraphicsContext.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk::morv {

namespace ui = orvane::platform::ui;

namespace {

// The camera sits on the z axis and looks at the origin, in the same units as the box size.
constexpr double kCameraZ = 4.0;
constexpr double kFieldOfViewDegrees = 60.0; // vertical
// The light is fixed in the world and does not turn with the box, so a face changes brightness as
// it rotates.
constexpr double kLightX = 1.0, kLightY = 0.0, kLightZ = 8.0;
constexpr double kLightLevel = 0.9;
// Faces without art of their own show this grey-white until the package's art is applied.
const ui::Color kDefaultMaterial = ui::Color::white(0.85);

// x points right, y up and z towards the camera.
struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalized(Vec3 a) {
    const double l = std::sqrt(dot(a, a));
    // A zero vector comes back unchanged, which avoids a division by zero.
    return l > 0 ? Vec3{a.x / l, a.y / l, a.z / l} : a;
}

} // namespace

// ---- Model ----------------------------------------------------------------------------------------------

void PackageBoxModel::apply(const StorePackageBoxSize& size, const ui::Image& art) {
    size_ = size;
    chamferRadius_ = double(size.Depth) * kChamferOfDepth;
    // Both pictures are cleared first, because a strip of zero width is not cropped below and
    // would otherwise keep the previous package's art.
    cover_ = {};
    spine_ = {};
    if (art.isNull()) {
        faces_ = std::array<PackageBoxFace, 6>{PackageBoxFace::White, PackageBoxFace::White,
                                               PackageBoxFace::White, PackageBoxFace::White,
                                               PackageBoxFace::White, PackageBoxFace::White};
        return;
    }
    const int w = art.pixelWidth(), h = art.pixelHeight();
    // The art is one flat picture with the spine on the left and the cover on the right. A Ratio
    // of 0.25 on 1000 pixels gives a spine of 250 and a cover of 750.
    const int cut = std::clamp(int(double(std::clamp(size.Ratio, 0.0f, 1.0f)) * w), 0, w);
    if (cut > 0)
        spine_ = art.cropped({0, 0, double(cut), double(h)});
    if (cut < w)
        cover_ = art.cropped({double(cut), 0, double(w - cut), double(h)});
    // The order must match the corner table in draw(): front, right, back, left, top, bottom.
    faces_ =
        std::array<PackageBoxFace, 6>{PackageBoxFace::Cover, PackageBoxFace::Spine, PackageBoxFace::Cover,
                                      PackageBoxFace::Spine, PackageBoxFace::White, PackageBoxFace::White};
}

void PackageBoxModel::restart(double now, bool moving) {
    still_ = {};
    start_ = now;
    moving_ = moving;
}

void PackageBoxModel::stop(double now) {
    // The pose is taken while moving_ is still set; after that, pose() would return the old still_
    // instead of the place the box has reached.
    still_ = pose(now);
    moving_ = false;
}

PackageBoxPose PackageBoxModel::pose(double now) const {
    if (!moving_)
        return still_;
    // A time before the start counts as 0, and fmod wraps later times into one period.
    const double t = std::fmod(std::max(0.0, now - start_), kPeriod);
    const double half = kPeriod / 2;
    PackageBoxPose p;
    // Height climbs evenly to kRise at half the period and falls back evenly, while the box makes
    // one full turn. At a quarter of the period it is at kRise / 2 and turned by 90 degrees. Both
    // ends of the period show the same pose, so the loop has no jump.
    p.y = kRise * (t < half ? t / half : (kPeriod - t) / half);
    p.rotation = 2.0 * std::numbers::pi * t / kPeriod;
    return p;
}

// ---- Drawing --------------------------------------------------------------------------------------------

double PackageBoxView::horizontalReach(const StorePackageBoxSize& size, double side) {
    // Distance at which one world unit covers one point: dividing by 360 rather than 180 gives
    // half the view angle. A side of 200 gives 100 / tan(30°), about 173.2.
    const double focal = (side / 2.0) / std::tan(kFieldOfViewDegrees * std::numbers::pi / 360.0);
    const double hw = size.Width / 2.0, hd = size.Depth / 2.0;
    // A full turn is sampled every half degree. Only the four footprint corners matter, since
    // height has no part in the horizontal projection.
    constexpr int kSteps = 720;
    double reach = 0;
    for (int step = 0; step < kSteps; ++step) {
        const double angle = 2.0 * std::numbers::pi * step / kSteps;
        const double c = std::cos(angle), sn = std::sin(angle);
        for (const double x : {-hw, hw})
            for (const double z : {-hd, hd}) {
                // Must stay the same rotation as in draw(), or the reach would not fit the box
                // that is drawn.
                const double worldX = x * c + z * sn, worldZ = -x * sn + z * c;
                reach = std::max(reach, std::abs(focal * worldX / std::max(1e-3, kCameraZ - worldZ)));
            }
    }
    return reach;
}

PackageBoxView::VerticalReach PackageBoxView::verticalReach(const StorePackageBoxSize& size, double side) {
    const double focal = (side / 2.0) / std::tan(kFieldOfViewDegrees * std::numbers::pi / 360.0);
    const double hw = size.Width / 2.0, hh = size.Height / 2.0, hd = size.Depth / 2.0;
    // The nearest a corner comes to the camera while the box turns; the rise only lifts it.
    const double nearest = std::sqrt(hw * hw + hd * hd);
    // With half width 0.6 and half depth 0.8 the nearest corner is 1.0 from the axis, so the
    // distance is 3.0. The minimum keeps the divisor positive for a box that reaches the camera.
    const double distance = std::max(1e-3, kCameraZ - nearest);
    // Reach upwards, then downwards. The upper value pairs the full rise with the nearest corner
    // even if the two don't coincide, so it is a bound and not an exact peak.
    return {focal * (hh + PackageBoxModel::kRise) / distance, focal * hh / distance};
}

void PackageBoxView::draw(ui::GraphicsContext& context, const ui::Rect&) {
    const ui::Rect b = bounds();
    const double side = std::min(b.width(), b.height());
    if (side <= 0)
        return;
    const StorePackageBoxSize& s = model_->size();
    const PackageBoxPose pose = model_->pose(ui::uiClock().now());
    const double hw = s.Width / 2.0, hh = s.Height / 2.0, hd = s.Depth / 2.0;
    const double c = std::cos(pose.rotation), sn = std::sin(pose.rotation);
    // Turns a point about the vertical axis, then lifts it. After a quarter turn the middle of the
    // front, (0, 0, hd), lies at (hd, 0, 0) and the left side faces the camera.
    auto world = [&](Vec3 p) { return Vec3{p.x * c + p.z * sn, p.y + pose.y, -p.x * sn + p.z * c}; };
    const double focal = (side / 2.0) / std::tan(kFieldOfViewDegrees * std::numbers::pi / 360.0);
    // Perspective divides by the distance to the camera. The y term is subtracted because screen y
    // grows downwards.
    auto project = [&](Vec3 p) {
        const double distance = std::max(1e-3, kCameraZ - p.z);
        return QPointF(b.midX() + focal * p.x / distance, b.midY() - focal * p.y / distance);
    };
    // Corners of each face as the art sees them: top left, top right, bottom right, bottom left.
    const std::array<std::array<Vec3, 4>, 6> corners{{
        {{{-hw, hh, hd}, {hw, hh, hd}, {hw, -hh, hd}, {-hw, -hh, hd}}},     // front
        {{{hw, hh, hd}, {hw, hh, -hd}, {hw, -hh, -hd}, {hw, -hh, hd}}},     // right
        {{{hw, hh, -hd}, {-hw, hh, -hd}, {-hw, -hh, -hd}, {hw, -hh, -hd}}}, // back
        {{{-hw, hh, -hd}, {-hw, hh, hd}, {-hw, -hh, hd}, {-hw, -hh, -hd}}}, // left
        {{{-hw, hh, -hd}, {hw, hh, -hd}, {hw, hh, hd}, {-hw, hh, hd}}},     // top
        {{{-hw, -hh, hd}, {hw, -hh, hd}, {hw, -hh, -hd}, {-hw, -hh, -hd}}}, // bottom
    }};
    struct Visible {
        int face;
        // Squared distance from the camera to the face's centre; the square root would not change
        // the order.
        double depth;
        std::array<Vec3, 4> points;
    };
    std::vector<Visible> visible;
    const Vec3 camera{0, 0, kCameraZ};
    for (int f = 0; f < 6; ++f) {
        std::array<Vec3, 4> p;
        Vec3 centre{0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            p[i] = world(corners[f][i]);
            centre = {centre.x + p[i].x / 4, centre.y + p[i].y / 4, centre.z + p[i].z / 4};
        }
        // Corners run clockwise as seen from outside: this normal points out of the box.
        const Vec3 normal = normalized(cross(p[3] - p[0], p[1] - p[0]));
        // Drops faces turned away from the camera or seen edge-on. In the rest pose the right
        // side's normal is (1, 0, 0) and its product with the way to the camera is -hw, so it is
        // skipped.
        if (dot(normal, camera - centre) <= 0)
            continue;
        visible.push_back({f, dot(centre - camera, centre - camera), p});
    }
    // Back to front.
    std::sort(visible.begin(), visible.end(),
              [](const Visible& a, const Visible& b) { return a.depth > b.depth; });
    QPainter& painter = context.painter();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const Vec3 light{kLightX, kLightY, kLightZ};
    for (const Visible& v : visible) {
        QPolygonF quad;
        Vec3 centre{0, 0, 0};
        for (const Vec3& p : v.points) {
            quad << project(p);
            centre = {centre.x + p.x / 4, centre.y + p.y / 4, centre.z + p.z / 4};
        }
        const Vec3 normal = normalized(cross(v.points[3] - v.points[0], v.points[1] - v.points[0]));
        // Brightness follows the angle between the face and the light, and a face turned away from
        // the light gets 0. Unrotated and unraised with hd = 0.5, the front gets about 0.9 * 0.991
        // = 0.89, so the black laid over it below has an opacity of about 0.11.
        const double level = kLightLevel * std::max(0.0, dot(normal, normalized(light - centre)));
        const auto& faces = model_->faces();
        const PackageBoxFace kind = faces ? (*faces)[std::size_t(v.face)] : PackageBoxFace::White;
        // A white face gets an empty image, which the reference keeps alive to the end of this
        // round; only its base colour is then painted.
        const ui::Image& art = kind == PackageBoxFace::Cover   ? model_->coverArt()
                               : kind == PackageBoxFace::Spine ? model_->spineArt()
                                                               : ui::Image();
        QPainterPath path;
        path.addPolygon(quad);
        path.closeSubpath();
        // Painted under the art, so it shows through transparent pixels and remains when there is
        // no art to map.
        painter.fillPath(path, (faces ? ui::Color::white(1.0) : kDefaultMaterial).toQColor());
        if (!art.isNull()) {
            const QImage& pixels = art.pixels();
            QTransform map;
            const QPolygonF source(QRectF(0, 0, pixels.width(), pixels.height()));
            // The source rectangle's corners run in the same order as the face's corners, which
            // keeps the art upright and unmirrored. If no mapping exists, the face keeps its base
            // colour.
            if (QTransform::quadToQuad(
                    QPolygonF(QVector<QPointF>{source[0], source[1], source[2], source[3]}), quad, map)) {
                painter.save();
                // The clip is set before the transform because the path is in view coordinates;
                // set afterwards, it would be mapped as well.
                painter.setClipPath(path);
                painter.setTransform(map, true);
                painter.drawImage(QRectF(0, 0, pixels.width(), pixels.height()), pixels,
                                  QRectF(pixels.rect()));
                painter.restore();
            }
        }
        // Shading comes last, as translucent black over base colour and art alike.
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, float(std::clamp(1.0 - level, 0.0, 1.0))));
    }
    painter.restore();
}

// ---- Controller -----------------------------------------------------------------------------------------

BramelShopItemViewController::~BramelShopItemViewController() {
    if (frameTimer_)
        frameTimer_->invalidate();
}

void BramelShopItemViewController::loadView() {
    auto view = std::make_shared<PackageBoxView>(model_);
    view->setBackgroundColor(ui::Color::clear());
    view->setUserInteractionEnabled(false);
    setView(view);
}

void BramelShopItemViewController::setPackageName(const std::string& name) {
    packageName_ = name;
    // Name and size may arrive in either order; reloadTexture() does nothing until both flags are
    // set.
    isPackageNameSet_ = true;
    reloadTexture();
}

void BramelShopItemViewController::setPackageBoxSize(const StorePackageBoxSize& size) {
    pendingSize_ = size;
    isPackageSizeSet_ = true;
    reloadTexture();
}

void BramelShopItemViewController::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // The new opacity is set at once; the fade belongs to viewDidAppear().
    ui::View::performWithoutAnimation([&] { view()->setAlpha(enabled ? 1.0 : kDisabledAlpha); });
    resetAction();
}

void BramelShopItemViewController::viewDidAppear(bool) {
    // Starts invisible, so that the animation below fades in to the opacity of the present state.
    view()->setAlpha(0.0);
    resetAction();
    const bool enabled = enabled_;
    std::weak_ptr<ui::View> weak = view();
    ui::View::animate(kAppearSeconds, [weak, enabled] {
        if (auto v = weak.lock())
            v->setAlpha(enabled ? 1.0 : kDisabledAlpha);
    });
}

void BramelShopItemViewController::viewDidDisappear(bool) {
    // Only the redraws end here. The model stays in motion, and the next viewDidAppear() starts it
    // again from the beginning with a new timer.
    if (frameTimer_)
        frameTimer_->invalidate();
    frameTimer_.reset();
}

void BramelShopItemViewController::resetAction() {
    // Enabling starts the motion from its first pose, while disabling freezes the box where it is.
    if (enabled_) {
        model_->restart(ui::uiClock().now(), true);
    } else {
        model_->stop(ui::uiClock().now());
    }
    // Has to follow the change to the model, because it decides by isMoving() whether a timer is
    // needed.
    redrawWhileMoving_();
    // A stopped box has no timer, so this request is what shows its final pose.
    if (isViewLoaded())
        view()->setNeedsDisplay();
}

void BramelShopItemViewController::redrawWhileMoving_() {
    // The old timer goes first, so repeated resets leave at most one running.
    if (frameTimer_)
        frameTimer_->invalidate();
    frameTimer_.reset();
    if (!model_->isMoving() || !isViewLoaded())
        return;
    std::weak_ptr<ui::View> weak = view();
    // The timer holds the view weakly and ends itself once the view is gone.
    frameTimer_ = ui::Timer::schedule(kFrameSeconds, true, [weak](ui::Timer& timer) {
        if (auto v = weak.lock()) {
            v->setNeedsDisplay();
        } else {
            timer.invalidate();
        }
    });
}

void BramelShopItemViewController::reloadTexture() {
    if (!isPackageNameSet_ || !isPackageSizeSet_)
        return;
    // An image that comes back null is accepted: apply() then makes all six faces plain white.
    model_->apply(pendingSize_, ui::Image::named(packageName_));
    if (isViewLoaded())
        view()->setNeedsDisplay();
}

} // namespace vesk::morv
